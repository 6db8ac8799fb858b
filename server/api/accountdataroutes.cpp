/*
 * Registers the account page's data routes: diagram and revision lists, revision restore, drive
 * listing and download, and a full data export. Each route sits behind a browser-session guard.
 * Drive files and the export go out as attachments, and the export is built as a zip on disk and
 * then streamed.
 */
#include "accountpageroutes.h"

#include "accountdata.h"
#include "diagramhistory.h"
#include "filebody.h"
#include "replies.h"
#include "revisionroutes.h"
#include "routes.h"

#include <QTemporaryDir>

namespace lumora {

namespace {

const QString kNoRevision = QStringLiteral("There is no such version of this diagram.");

Reply downloadDriveFile(Store& store, const Call& call)
{
    // The file is fetched with the caller's user id and the first path parameter, which is the
    // route's {id}.
    const Stored<DriveFile> file = store.driveFile(call.userId, call.params.value(0));
    if (!file.ok())
        return storeFailure(file.status, QStringLiteral("There is no such file in your drive."));
    Reply reply;
    reply.body = file.value.content;
    // Served as bytes to save, never as a page of this origin.
    reply.contentType = "application/octet-stream";
    reply.headers.emplace_back(
        "Content-Disposition", attachment(driveFileName(file.value.title, file.value.kind)));
    return reply;
}

Reply downloadAllData(Store& store, UsageLimits& limits, const Call& call)
{
    // The export place is checked before anything is written. Outside the limits, limitReply's
    // answer goes back and no archive is built.
    const ConversionPlace place(limits, call.userId, Conversion::Export);
    if (!place.verdict().within())
        return limitReply(place.verdict());
    // Made on disk and sent from there a piece at a time: an account's data can be far
    // larger than the memory the service can give one request.
    const QTemporaryDir work;
    const QString path = work.filePath(QStringLiteral("data.zip"));
    const StoreStatus status
        = work.isValid() ? writeAccountArchive(store, call.userId, path) : StoreStatus::Failed;
    // An archive exists only when writing succeeded. If writing succeeded but FileBody::take gives
    // nothing, the reply reports Failed rather than Ok; otherwise it carries the writer's own
    // failure status.
    std::shared_ptr<FileBody> archive = status == StoreStatus::Ok ? FileBody::take(path) : nullptr;
    if (!archive)
        return storeFailure(status == StoreStatus::Ok ? StoreStatus::Failed : status, {});
    Reply reply;
    reply.streamedBody = std::move(archive);
    reply.contentType = "application/zip";
    reply.headers.emplace_back("Content-Disposition", attachment(QStringLiteral("LumoraDraw data.zip")));
    return reply;
}

} // namespace

// store and limits are captured by reference, so both must outlive the router. history is held
// through its shared pointer.
void addAccountDataApi(Router& router, Store& store, UsageLimits& limits,
    const std::shared_ptr<DiagramHistory>& history, const BrowserSessions& sessions)
{
    addPageRoute(
        router, "GET", "/account/api/diagrams", sessions.guarded([&store](const Call& call, const QString&) {
            return listDiagrams(store, call, ListFor::AccountPage);
        }));
    addPageRoute(router, "GET", "/account/api/diagrams/{id}/revisions",
        sessions.guarded([&store](const Call& call, const QString&) {
            return listRevisions(store, call, ListFor::AccountPage);
        }));
    addPageRoute(router, "POST", "/account/api/diagrams/{id}/revisions/{n}/restore",
        sessions.guarded([history, &limits](const Call& call, const QString&) {
            // kNoRevision is the message handed to restoreRevision for this route.
            return restoreRevision(*history, limits, call, kNoRevision);
        }));
    addPageRoute(router, "GET", "/account/api/drive",
        sessions.guarded([&store](const Call& call, const QString&) { return listDriveFiles(store, call); }));
    addPageRoute(router, "GET", "/account/api/drive/{id}",
        sessions.guarded(
            [&store](const Call& call, const QString&) { return downloadDriveFile(store, call); }));
    // Only the export is marked with a conversion cost, which matches the export place taken in
    // downloadAllData.
    addPageRoute(router, "GET", "/account/api/export",
        sessions.guarded([&store, &limits](const Call& call, const QString&) {
            return downloadAllData(store, limits, call);
        }),
        RouteCost::Conversion);
}

} // namespace lumora
