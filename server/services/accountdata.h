#pragma once

#include "store.h"

#include <QByteArray>
#include <QString>

namespace lumora {

// The name a drive file is saved under: its title, with the extension of its kind when the
// title does not end in it already.
QString driveFileName(const QString& title, const QString& kind);

// Everything an account keeps, as one zip archive written to archivePath: each diagram under
// diagrams/ as its JSON document and as a Visio drawing, each drive file under drive/ as
// stored. Names are the titles, made safe for any file system and unique. The entries are
// made one at a time and put on disk before the archive is written from there, so an
// account of any size costs the memory of one diagram. Failed when the store could not
// answer or the archive could not be written.
StoreStatus writeAccountArchive(Store& store, const QString& userId, const QString& archivePath);

} // namespace lumora
