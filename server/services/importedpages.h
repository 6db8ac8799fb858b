#pragma once

#include "store.h"
#include "usagelimits.h"

#include <QJsonArray>
#include <QList>
#include <QString>

namespace lumora {

// A page of an imported file (Visio, draw.io), made into a diagram of its own.
struct ImportedPage {
    QString name;
    QJsonArray nodes;
    QJsonArray edges;
};

// What an import made, or why it made nothing.
struct ImportResult {
    enum class Kind {
        Created, // created names every diagram made
        NotThatFormat, // the file is not of the format it was sent as
        TooLarge, // the file unpacks past what an import may hold
        BrokenContent, // a file of the format whose pages cannot be read as diagrams
        Refused, // a limit refused it: limit says which
        NotStored, // the store could not keep the diagrams: store says why
    };
    Kind kind = Kind::Created;
    QString detail; // what is wrong with the file, for the user
    LimitVerdict limit;
    StoreStatus store = StoreStatus::Ok;
    QList<DiagramSummary> created; // in page order
};

// The title for an upload: its file name without its extension ("Floor.vsdx" ->
// "Floor"); "diagram" when nothing is left.
QString importTitle(const QString& fileName, const QString& extension);

// One new diagram of ownerId per page, all or none: titled fileTitle when there is one page,
// "fileTitle - page name" otherwise. A page past the record limit, or pages that together
// pass the storage quota, make none.
ImportResult createImportedDiagrams(Store& store, UsageLimits& limits, const QString& ownerId,
    const QString& fileTitle, const QList<ImportedPage>& pages);

} // namespace lumora
