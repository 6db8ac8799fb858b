#pragma once

#include "reply.h"
#include "store.h"
#include "usagelimits.h"

#include <QJsonArray>
#include <QList>
#include <QString>

// A page of an imported file (Visio, draw.io), made into a diagram of its own.
struct ImportedPage {
    QString name;
    QJsonArray nodes;
    QJsonArray edges;
};

// The title for an upload: its file name without its extension ("Floor.vsdx" ->
// "Floor"); "diagram" when nothing is left.
QString importTitle(const QString& fileName, const QString& extension);

// One new diagram of ownerId per page, all or none: titled fileTitle when there is one page,
// "fileTitle - page name" otherwise. Answered 201 {"id", "title"} of the first with
// "diagrams": [{"id", "title"}, ...] naming every one made, in page order. A page past
// the record limit, or pages that together pass the storage quota, make none.
Reply createImportedDiagrams(Store& store, UsageLimits& limits, const QString& ownerId,
    const QString& fileTitle, const QList<ImportedPage>& pages);
