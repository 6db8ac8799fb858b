#pragma once

#include "reply.h"
#include "store.h"
#include "usagelimits.h"

#include <QByteArray>
#include <QString>

// draw.io conversion, the one place the routes reach it. The routes have already checked
// the caller, found the drive file or read the upload.

// POST /api/diagrams/import/drawio and importing a drive file of kind "drawio": a new
// diagram of ownerId per page, answered 201 {"id", "title"} of the first.
Reply importDrawioAsDiagram(Store& store, UsageLimits& limits, const QString& ownerId,
    const QByteArray& drawio, const QString& fileName);
