#pragma once

#include "reply.h"
#include "store.h"
#include "usagelimits.h"

#include <QByteArray>
#include <QString>

// Visio (.vsdx) conversion, the one place the routes reach it. The routes have already
// checked the caller, found the diagram or drive file and read the upload.

// GET /api/diagrams/{id}/export.vsdx: the diagram as a .vsdx file.
Reply exportDiagramAsVsdx(const Diagram& diagram);

// POST /api/diagrams/import/vsdx and importing a drive file of kind "vsdx": a new diagram
// of ownerId per page (store.createDiagram), answered 201 {"id", "title"} of the first. A page
// past the record limit, or pages that together pass the storage quota, make none.
Reply importVsdxAsDiagram(Store& store, UsageLimits& limits, const QString& ownerId, const QByteArray& vsdx,
    const QString& fileName);
