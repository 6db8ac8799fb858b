/*
 * Turns an imported file's pages into diagrams of one owner. The page count and each page's node
 * and edge counts are checked first, and the first failing verdict comes back as Refused. Then
 * every page is created inside a single writeWithinQuota call.
 */
#include "importedpages.h"

#include "diagramdocument.h"

namespace lumora {

namespace {

ImportResult refused(const LimitVerdict& verdict)
{
    ImportResult result;
    result.kind = ImportResult::Kind::Refused;
    result.limit = verdict;
    return result;
}

} // namespace

QString importTitle(const QString& fileName, const QString& extension)
{
    QString t = fileName.trimmed();
    // The extension matches regardless of case: "Plan.VSDX" with ".vsdx" gives "Plan".
    if (t.endsWith(extension, Qt::CaseInsensitive))
        t.chop(extension.size());
    return t.isEmpty() ? QStringLiteral("diagram") : fittedTitle(t);
}

ImportResult createImportedDiagrams(Store& store, UsageLimits& limits, const QString& ownerId,
    const QString& fileTitle, const QList<ImportedPage>& pages)
{
    if (const LimitVerdict count = limits.checkPages(pages.size()); !count.within())
        return refused(count);
    for (const ImportedPage& page : pages)
        if (const LimitVerdict records = limits.checkRecords(page.nodes.size(), page.edges.size());
            !records.within())
            return refused(records);
    // All pages are one write: a failure part way, or pages that together pass the quota,
    // leave none of them.
    ImportResult result;
    result.store = StoreStatus::Failed;
    const LimitVerdict storage = limits.writeWithinQuota(ownerId, [&] {
        for (const ImportedPage& page : pages) {
            const QString title = fittedTitle(
                pages.size() == 1 ? fileTitle : QStringLiteral("%1 - %2").arg(fileTitle, page.name));
            const Stored<StoredDiagram> d = store.createDiagram(ownerId, title, page.nodes, page.edges);
            // The first refused page stops the loop, and its status becomes the lambda's result.
            if (!d.ok())
                return result.store = d.status;
            result.created.append({ d.value.id, d.value.title, d.value.nodeCount, d.value.updatedAt });
        }
        return result.store = StoreStatus::Ok;
    });
    // A quota refusal wins over whatever store status the lambda left.
    if (!storage.within())
        return refused(storage);
    // The summaries gathered before the failure are cleared, since the single write keeps none of
    // them.
    if (result.store != StoreStatus::Ok) {
        result.kind = ImportResult::Kind::NotStored;
        result.created.clear();
    }
    return result;
}

} // namespace lumora
