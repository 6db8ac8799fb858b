/*
 * Turns the parsed pages of an imported file into stored diagrams, checking the page, record and
 * storage limits for all pages before the first write.
 */
#include "importedpages.h"

#include "diagramdocument.h"
#include "router.h"

#include <QJsonObject>

QString importTitle(const QString& fileName, const QString& extension)
{
    QString t = fileName.trimmed();
    // The match ignores case: "Plan.VSDX" with ".vsdx" gives "Plan". A name that is only the
    // extension falls back to "diagram".
    if (t.endsWith(extension, Qt::CaseInsensitive))
        t.chop(extension.size());
    return t.isEmpty() ? QStringLiteral("diagram") : t;
}

Reply createImportedDiagrams(Store& store, UsageLimits& limits, const QString& ownerId,
    const QString& fileTitle, const QList<ImportedPage>& pages)
{
    if (const LimitVerdict count = limits.checkPages(pages.size()); !count.within())
        return limitReply(count);
    qint64 bytes = 0;
    for (const ImportedPage& page : pages) {
        if (const LimitVerdict records = limits.checkRecords(page.nodes.size(), page.edges.size());
            !records.within())
            return limitReply(records);
        // Storage is estimated as the size of each page's native document, summed over all pages.
        bytes += nativeDocument(DiagramBody { {}, page.nodes, page.edges }).size();
    }
    if (const LimitVerdict storage = limits.checkStorage(ownerId, bytes); !storage.within())
        return limitReply(storage);
    // A failure part way removes the diagrams already made.
    QList<Diagram> created;
    for (const ImportedPage& page : pages) {
        const QString title
            = pages.size() == 1 ? fileTitle : QStringLiteral("%1 - %2").arg(fileTitle, page.name);
        const Stored<Diagram> d = store.createDiagram(ownerId, title, page.nodes, page.edges);
        if (!d.ok()) {
            for (const Diagram& done : std::as_const(created))
                store.deleteDiagram(ownerId, done.id);
            return storeFailure(d.status, QStringLiteral("The drawing could not be stored."));
        }
        created.append(d.value);
    }
    // The reply names only the first diagram created.
    return jsonReply(201, QJsonObject { { "id", created.first().id }, { "title", created.first().title } });
}
