#include "importedpages.h"

#include "diagramdocument.h"
#include "router.h"

#include <QJsonObject>

QString importTitle(const QString& fileName, const QString& extension)
{
    QString t = fileName.trimmed();
    if (t.endsWith(extension, Qt::CaseInsensitive))
        t.chop(extension.size());
    return t.isEmpty() ? QStringLiteral("diagram") : fittedTitle(t);
}

Reply createImportedDiagrams(Store& store, UsageLimits& limits, const QString& ownerId,
    const QString& fileTitle, const QList<ImportedPage>& pages)
{
    if (const LimitVerdict count = limits.checkPages(pages.size()); !count.within())
        return limitReply(count);
    for (const ImportedPage& page : pages)
        if (const LimitVerdict records = limits.checkRecords(page.nodes.size(), page.edges.size());
            !records.within())
            return limitReply(records);
    // All pages are one write: a failure part way, or pages that together pass the quota,
    // leave none of them.
    QList<Diagram> created;
    StoreStatus status = StoreStatus::Failed;
    const LimitVerdict storage = limits.writeWithinQuota(ownerId, [&] {
        for (const ImportedPage& page : pages) {
            const QString title = fittedTitle(
                pages.size() == 1 ? fileTitle : QStringLiteral("%1 - %2").arg(fileTitle, page.name));
            const Stored<Diagram> d = store.createDiagram(ownerId, title, page.nodes, page.edges);
            if (!d.ok())
                return status = d.status;
            created.append(d.value);
        }
        return status = StoreStatus::Ok;
    });
    if (!storage.within())
        return limitReply(storage);
    if (status != StoreStatus::Ok)
        return storeFailure(status, QStringLiteral("The drawing could not be stored."));
    // The first page's diagram stays named at the top, as the one a client opens.
    QJsonArray diagrams;
    for (const Diagram& d : created)
        diagrams.append(QJsonObject { { "id", d.id }, { "title", d.title } });
    return jsonReply(201,
        QJsonObject {
            { "id", created.first().id }, { "title", created.first().title }, { "diagrams", diagrams } });
}
