/*
 * Serves the account page's three static files from the application's resources and registers its
 * JSON API. addAccountPageRoutes passes withPageHeaders to the router for the /account site, adds
 * one quick GET route per kPageFiles entry, and then gives one BrowserSessions, built from the
 * store, auth and the TLS flag, to addAccountPageApi.
 */
#include "accountpage.h"

#include "accountpageroutes.h"
#include "browsersessions.h"

#include <QFile>

namespace lumora {

namespace {

struct PageFile {
    const char* path;
    const char* resource;
    const char* contentType;
};

const PageFile kPageFiles[] = {
    { "/account", ":/web/account.html", "text/html; charset=utf-8" },
    { "/account/account.css", ":/web/account.css", "text/css; charset=utf-8" },
    { "/account/account.js", ":/web/account.js", "text/javascript; charset=utf-8" },
};

// The resource is read in full on every request. A resource that fails to open gives a 500 error
// reply rather than an empty page.
Reply pageFile(const PageFile& file)
{
    QFile resource(QLatin1String(file.resource));
    if (!resource.open(QIODevice::ReadOnly))
        return errorReply(500, QStringLiteral("The account page is missing from this server."));
    Reply reply;
    reply.body = resource.readAll();
    reply.contentType = file.contentType;
    return reply;
}

} // namespace

Reply withPageHeaders(Reply reply)
{
    // Only the page's own files may run or style it, nothing may frame it (clickjacking),
    // and no address of it leaks to other sites.
    reply.headers.emplace_back("Content-Security-Policy",
        "default-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'self'");
    reply.headers.emplace_back("X-Content-Type-Options", "nosniff");
    reply.headers.emplace_back("Referrer-Policy", "no-referrer");
    // This repeats frame-ancestors 'none' for browsers that honour only the older header.
    reply.headers.emplace_back("X-Frame-Options", "DENY");
    // no-store keeps browsers and proxies from keeping a copy of a page that shows account data.
    reply.headers.emplace_back("Cache-Control", "no-store");
    return reply;
}

void addAccountPageRoutes(Router& router, Store& store, Auth& auth, UsageLimits& limits,
    const std::shared_ptr<DiagramHistory>& history, bool tls)
{
    const BrowserSessions sessions(store, auth, tls);
    router.addSite(QStringLiteral("/account"), withPageHeaders);
    for (const PageFile& file : kPageFiles)
        addPageRoute(
            router, "GET", file.path, [&file](const Call&) { return pageFile(file); }, RouteCost::Quick);
    addAccountPageApi(router, store, auth, limits, history, sessions);
}

} // namespace lumora
