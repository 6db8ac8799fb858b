#include "accountpageroutes.h"

#include "accountdata.h"
#include "diagramhistory.h"
#include "filebody.h"
#include "revisionroutes.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>

#include <limits>

namespace {

const QString kNoDiagram = QStringLiteral("There is no such diagram.");
const QString kNoRevision = QStringLiteral("There is no such version of this diagram.");
// The newest versions the page lists; older ones stay reachable through the API.
constexpr int kListedRevisions = 100;

// A download's Content-Disposition: the plain filename reduced to characters that cannot
// end or break the header, the full name as UTF-8 in filename*.
std::string attachment(const QString& fileName)
{
    QString plain;
    for (const QChar c : fileName)
        plain += (c.unicode() >= 0x20 && c.unicode() < 0x7f && c != '"' && c != '\\' && c != '/')
            ? c
            : QChar('_');
    return QStringLiteral("attachment; filename=\"%1\"; filename*=UTF-8''%2")
        .arg(plain, QString::fromLatin1(QUrl::toPercentEncoding(fileName)))
        .toStdString();
}

Reply listDiagrams(Store& store, const Call& call)
{
    const Stored<QList<DiagramSummary>> list = store.diagrams(call.userId);
    if (!list.ok())
        return storeFailure(list.status, {});
    QJsonArray rows;
    for (const DiagramSummary& d : list.value)
        rows.append(QJsonObject { { "id", d.id }, { "title", d.title }, { "node_count", d.nodeCount },
            { "updated_at", isoTime(d.updatedAt) } });
    // The page offers each diagram's versions.
    return jsonReply(200, QJsonObject { { "diagrams", rows }, { "history", true } });
}

Reply listRevisions(Store& store, const Call& call)
{
    const QString id = call.params.value(0);
    const Stored<Diagram> diagram = store.diagram(call.userId, id);
    if (!diagram.ok())
        return storeFailure(diagram.status, kNoDiagram);
    const Stored<QList<RevisionInfo>> list
        = store.revisions(call.userId, id, std::numeric_limits<qint64>::max(), kListedRevisions);
    if (!list.ok())
        return storeFailure(list.status, kNoDiagram);
    QJsonArray rows;
    for (const RevisionInfo& info : list.value)
        rows.append(QJsonObject { { "revision", info.revision }, { "title", info.title },
            { "node_count", info.nodeCount }, { "saved_at", isoTime(info.savedAt) },
            { "client", info.client } });
    return jsonReply(200, QJsonObject { { "current", diagram.value.revision }, { "revisions", rows } });
}

Reply listDriveFiles(Store& store, const Call& call)
{
    const Stored<QList<DriveFileSummary>> list = store.driveFiles(call.userId);
    if (!list.ok())
        return storeFailure(list.status, {});
    QJsonArray rows;
    for (const DriveFileSummary& f : list.value)
        rows.append(QJsonObject { { "id", f.id }, { "title", f.title }, { "kind", f.kind },
            { "updated_at", isoTime(f.updatedAt) } });
    return jsonReply(200, QJsonObject { { "files", rows } });
}

Reply downloadDriveFile(Store& store, const Call& call)
{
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
    const ConversionPlace place(limits, call.userId, Conversion::Export);
    if (!place.verdict().within())
        return limitReply(place.verdict());
    // Made on disk and sent from there a piece at a time: an account's data can be far
    // larger than the memory the service can give one request.
    const QTemporaryDir work;
    const QString path = work.filePath(QStringLiteral("data.zip"));
    const StoreStatus status
        = work.isValid() ? writeAccountArchive(store, call.userId, path) : StoreStatus::Failed;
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

void addAccountDataApi(Router& router, Store& store, UsageLimits& limits,
    const std::shared_ptr<DiagramHistory>& history, const BrowserSessions& sessions)
{
    addPageRoute(router, "GET", "/account/api/diagrams",
        sessions.guarded([&store](const Call& call, const QString&) { return listDiagrams(store, call); }));
    addPageRoute(router, "GET", "/account/api/diagrams/{id}/revisions",
        sessions.guarded([&store](const Call& call, const QString&) { return listRevisions(store, call); }));
    addPageRoute(router, "POST", "/account/api/diagrams/{id}/revisions/{n}/restore",
        sessions.guarded([history, &limits](const Call& call, const QString&) {
            return restoreRevision(*history, limits, call, kNoRevision);
        }));
    addPageRoute(router, "GET", "/account/api/drive",
        sessions.guarded([&store](const Call& call, const QString&) { return listDriveFiles(store, call); }));
    addPageRoute(router, "GET", "/account/api/drive/{id}",
        sessions.guarded(
            [&store](const Call& call, const QString&) { return downloadDriveFile(store, call); }));
    addPageRoute(router, "GET", "/account/api/export",
        sessions.guarded([&store, &limits](const Call& call, const QString&) {
            return downloadAllData(store, limits, call);
        }),
        RouteCost::Conversion);
}
