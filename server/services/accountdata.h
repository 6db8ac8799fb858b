#pragma once

#include "store.h"

#include <QByteArray>
#include <QString>

// The name a drive file is saved under: its title, with the extension of its kind when the
// title does not end in it already.
QString driveFileName(const QString& title, const QString& kind);

// Everything an account keeps, as one zip archive: each diagram under diagrams/ as its JSON
// document and as a Visio drawing, each drive file under drive/ as stored. Names are the
// titles, made safe for any file system and unique. Failed when the store could not answer.
Stored<QByteArray> accountArchive(Store& store, const QString& userId);
