/*
 * Serves the signed-in user's drive: listing its files, copying a diagram into it, and importing a
 * drive file back as a new diagram. An import picks its path by the file's kind: vsdx and drawio
 * go to their converters, a native document is parsed and stored directly, and anything else is
 * refused with 422. Each store write runs inside the usage limits' quota check, whose verdict is
 * tested before the store's own status. addDriveRoutes registers the three routes, the import one
 * at conversion cost.
 */
#include "routes.h"

#include "conversions.h"
#include "diagramdocument.h"
#include "recordreaders.h"
#include "replies.h"

#include <QJsonArray>
#include <QJsonObject>

namespace lumora {

namespace {

// Shared not-found text, also passed where the store answer can be other than NotFound;
// storeFailure shows it only for NotFound.
const QString kNoFile = QStringLiteral("There is no such file in your drive.");

Reply saveToDrive(Store& store, UsageLimits& limits, const Call& call)
{
    Stored<DriveFile> file;
    // The save runs inside writeWithinQuota, which receives the store status; file is assigned
    // inside the lambda so its value is still there for the reply. The verdict is checked before
    // file, so a quota refusal answers through limitReply whatever file holds.
    const LimitVerdict storage = limits.writeWithinQuota(call.userId,
        [&] { return (file = store.saveDiagramToDrive(call.userId, call.params.value(0))).status; });
    if (!storage.within())
        return limitReply(storage);
    if (!file.ok())
        return storeFailure(file.status, QStringLiteral("There is no such diagram."));
    return jsonReply(200, QJsonObject { { "file_id", file.value.id }, { "title", file.value.title } });
}

Reply importFromDrive(Store& store, UsageLimits& limits, const Call& call)
{
    // The conversion place is held until the function returns; a refused place stops the import
    // before the body is even read.
    const ConversionPlace place(limits, call.userId, Conversion::Import);
    if (!place.verdict().within())
        return limitReply(place.verdict());
    QJsonObject body;
    Reply reply;
    if (!readJsonBody(call, &body, &reply))
        return reply;
    const QString fileId = readString(body, "file_id");
    if (fileId.isEmpty())
        return errorReply(400, QStringLiteral("The member \"file_id\" must be a non-empty string."));
    const Stored<DriveFile> file = store.driveFile(call.userId, fileId);
    if (!file.ok())
        return storeFailure(file.status, kNoFile);
    if (file.value.kind == QLatin1String("vsdx"))
        return importReply(importVsdx(store, limits, call.userId, file.value.content, file.value.title));
    if (file.value.kind == QLatin1String("drawio"))
        return importReply(importDrawio(store, limits, call.userId, file.value.content, file.value.title));
    DiagramBody document;
    // Only kind "native" with a readable document goes on; a native file that fails to parse gets
    // the same 422 as an unknown kind.
    if (file.value.kind != QLatin1String("native") || !readNativeDocument(file.value.content, &document))
        return errorReply(422,
            QStringLiteral("The drive file \"%1\" is not a diagram that can be imported.")
                .arg(file.value.title));
    // Record counts are checked before any write, so a document with too many nodes or edges is
    // refused through limitReply without touching the quota.
    if (const LimitVerdict records = limits.checkRecords(document.nodes.size(), document.edges.size());
        !records.within())
        return limitReply(records);
    // The document's own title wins; an untitled document takes the drive file's title, and
    // fittedTitle shapes either.
    const QString title = fittedTitle(document.title.isEmpty() ? file.value.title : document.title);
    Stored<StoredDiagram> created;
    const LimitVerdict storage = limits.writeWithinQuota(call.userId, [&] {
        return (created = store.createDiagram(call.userId, title, document.nodes, document.edges)).status;
    });
    if (!storage.within())
        return limitReply(storage);
    if (!created.ok())
        return storeFailure(created.status, kNoFile);
    // Answered as an import of a file with pages: this one has one.
    const QJsonObject diagram { { "id", created.value.id }, { "title", created.value.title } };
    // The answer repeats the diagram at the top and as the only entry of "diagrams", the same
    // shape importReply gives a multi-page import.
    QJsonObject answer = diagram;
    answer.insert("diagrams", QJsonArray { diagram });
    return jsonReply(201, answer);
}

} // namespace

// Summaries go out in the order the store gives them, with updatedAt as ISO text; an empty drive
// answers 200 with an empty "files" array.
Reply listDriveFiles(Store& store, const Call& call)
{
    const Stored<QList<DriveFileSummary>> list = store.driveFiles(call.userId);
    if (!list.ok())
        return storeFailure(list.status, kNoFile);
    QJsonArray files;
    for (const DriveFileSummary& f : list.value)
        files.append(QJsonObject { { "id", f.id }, { "title", f.title }, { "kind", f.kind },
            { "updated_at", isoTime(f.updatedAt) } });
    return jsonReply(200, QJsonObject { { "files", files } });
}

void addDriveRoutes(Router& router, Store& store, UsageLimits& limits)
{
    using Access = Router::Access;
    router.add("GET", "/api/diagrams/drive/files", Access::SignedIn,
        [&store](const Call& call) { return listDriveFiles(store, call); });
    router.add("POST", "/api/diagrams/drive/save/{id}", Access::SignedIn,
        [&store, &limits](const Call& call) { return saveToDrive(store, limits, call); });
    // Only the import is registered with RouteCost::Conversion; listing and saving use the
    // router's default cost.
    router.add(
        "POST", "/api/diagrams/drive/import", Access::SignedIn,
        [&store, &limits](const Call& call) { return importFromDrive(store, limits, call); },
        RouteCost::Conversion);
}

} // namespace lumora
