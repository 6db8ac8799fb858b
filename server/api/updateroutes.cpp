/*
 * Serves app updates: the newest version of an app, a signed download link for it, and the
 * download itself. A signed-in client first asks for a link, DownloadLinks makes one for the
 * latest release, and the public download route checks that link before streaming the release from
 * the store chunk by chunk through ReleaseBody. Refusals go through storeFailure, so a missing
 * release is 404 and a store failure 500.
 */
#include "releasebody.h"
#include "replies.h"
#include "routes.h"

#include <QJsonObject>

namespace lumora {

namespace {

QString noRelease(const QString& app)
{
    return QStringLiteral("No release of \"%1\" has been published.").arg(app);
}

Reply latestVersion(Store& store, const Call& call)
{
    const QString client = call.request.query("client");
    const QString app = call.request.query("app");
    // Only client "qt" is served, and it is checked before app, so a wrong client is reported even
    // when app is also missing.
    if (client != QLatin1String("qt"))
        return errorReply(400, QStringLiteral("The parameter \"client\" must be \"qt\"."));
    if (app.isEmpty())
        return errorReply(400, QStringLiteral("The parameter \"app\" must name an application."));
    const Stored<Release> release = store.latestRelease(app);
    if (!release.ok())
        return storeFailure(release.status, noRelease(app));
    return jsonReply(200, QJsonObject { { "version", release.value.version } });
}

Reply downloadLink(Store& store, DownloadLinks& links, const Call& call)
{
    const QString app = call.params.value(0);
    const Stored<Release> release = store.latestRelease(app);
    if (!release.ok())
        return storeFailure(release.status, noRelease(app));
    const QString url = links.linkFor(app, release.value.version);
    // An empty url from linkFor is answered as a server failure, 500.
    if (url.isEmpty())
        return storeFailure(StoreStatus::Failed, {});
    return jsonReply(200, QJsonObject { { "url", url } });
}

Reply download(Store& store, DownloadLinks& links, const Call& call)
{
    const QString app = call.params.value(0);
    const QString version = call.params.value(1);
    // This route is public, so the expires and signature query values are its only check, made
    // before the store is asked.
    if (!links.isValid(app, version, call.request.query("expires"), call.request.query("signature")))
        return errorReply(403,
            QStringLiteral(
                "This download link is not valid or has expired. Start the download again from the app."));
    const Stored<Release> release = store.release(app, version);
    if (!release.ok())
        return storeFailure(release.status, noRelease(app));
    Reply reply;
    // The body is streamed rather than built in memory; ReleaseBody stops the reply when a chunk
    // is missing, empty or would pass release.size.
    reply.streamedBody = std::make_shared<ReleaseBody>(store, release.value);
    reply.contentType = "application/octet-stream";
    reply.headers.emplace_back("Content-Disposition",
        QStringLiteral("attachment; filename=\"%1\"").arg(release.value.fileName).toStdString());
    return reply;
}

} // namespace

void addUpdateRoutes(Router& router, Store& store, DownloadLinks& links)
{
    using Access = Router::Access;
    router.add("GET", "/api/updates", Access::SignedIn,
        [&store](const Call& call) { return latestVersion(store, call); });
    router.add("POST", "/api/download/qt/{app}", Access::SignedIn,
        [&store, &links](const Call& call) { return downloadLink(store, links, call); });
    router.add("GET", "/downloads/{app}/{version}", Access::Public,
        [&store, &links](const Call& call) { return download(store, links, call); });
}

} // namespace lumora
