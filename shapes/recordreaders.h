#pragma once

#include <QJsonObject>
#include <QString>

// Typed reads of diagram records. A key that is absent or holds another JSON type
// reads as the fallback, so records from any source can be read without checks
// and keys no code knows stay untouched in the object.
double readNumber(const QJsonObject& record, const QString& key, double fallback);
QString readString(const QJsonObject& record, const QString& key, const QString& fallback = QString());
bool readBool(const QJsonObject& record, const QString& key, bool fallback);
