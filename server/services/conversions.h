#pragma once

#include "importedpages.h"
#include "store.h"
#include "usagelimits.h"

#include <QByteArray>
#include <QString>

namespace lumora {

// Visio (.vsdx) and draw.io conversion, the one place the server reaches the converters.
// The callers have already checked the user, found the diagram or drive file and read the
// upload.

// A new diagram of ownerId per page of a Visio drawing, as createImportedDiagrams makes them.
ImportResult importVsdx(Store& store, UsageLimits& limits, const QString& ownerId, const QByteArray& vsdx,
    const QString& fileName);
// A new diagram of ownerId per page of a draw.io file, as createImportedDiagrams makes them.
ImportResult importDrawio(Store& store, UsageLimits& limits, const QString& ownerId, const QByteArray& drawio,
    const QString& fileName);
// The diagram as a Visio drawing; empty when it cannot be converted.
QByteArray vsdxOfDiagram(const StoredDiagram& diagram);

} // namespace lumora
