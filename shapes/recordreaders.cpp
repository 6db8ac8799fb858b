/*
 * Each reader looks the key up once and converts only on an exact JSON type match, so a number
 * stored as text such as "3", or a null, gives the fallback.
 */
#include "recordreaders.h"

#include <QJsonValue>

double readNumber(const QJsonObject& record, const QString& key, double fallback)
{
    const QJsonValue v = record.value(key);
    return v.isDouble() ? v.toDouble() : fallback;
}

QString readString(const QJsonObject& record, const QString& key, const QString& fallback)
{
    const QJsonValue v = record.value(key);
    return v.isString() ? v.toString() : fallback;
}

bool readBool(const QJsonObject& record, const QString& key, bool fallback)
{
    const QJsonValue v = record.value(key);
    return v.isBool() ? v.toBool() : fallback;
}
