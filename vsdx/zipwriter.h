#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

// A ZIP archive (deflate) of the given files, in memory; empty when libzip fails.
QByteArray zipArchive(const QList<std::pair<QString, QByteArray>>& files);
