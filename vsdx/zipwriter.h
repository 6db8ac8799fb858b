#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

// A ZIP archive (deflate) of the given files, in memory; empty when libzip fails.
QByteArray zipArchive(const QList<std::pair<QString, QByteArray>>& files);
// A ZIP archive (deflate) written to archivePath of files on disk, each given by its name in
// the archive and its path; each is read as the archive is written, a piece at a time, so
// the archive's size costs no memory. False when libzip fails.
bool zipFiles(const QString& archivePath, const QList<std::pair<QString, QString>>& files);
