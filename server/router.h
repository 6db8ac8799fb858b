#pragma once

#include "auth.h"
#include "httprequest.h"
#include "reply.h"
#include "store.h"
#include "usagelimits.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// One request as a route sees it.
struct Call {
    const HttpRequest& request;
    QString userId; // the signed-in user; empty on public routes
    QStringList params; // the path segments the route pattern captured
};

using RouteHandler = std::function<Reply(const Call&)>;

// Matches method and path against the route table, checks the bearer token where the route
// needs one and calls the route. A path no route knows answers 404, a known path asked
// with another method 405.
class Router {
public:
    enum class Access { Public, SignedIn };

    explicit Router(Auth& auth);
    // pattern is a path whose "{name}" parts each match one non-empty segment.
    void add(const QString& method, const QString& pattern, Access access, RouteHandler handler);
    // routeLabel receives the matched pattern and userId the signed-in user, for the log.
    Reply dispatch(const HttpRequest& request, QString* routeLabel, QString* userId) const;

private:
    struct Route {
        QString method;
        QString pattern;
        QRegularExpression path;
        Access access;
        RouteHandler handler;
    };

    Auth& m_auth;
    std::vector<Route> m_routes;
};

// The reply for a store answer other than Ok: 404 with notFound, or 500 when the
// database could not answer.
Reply storeFailure(StoreStatus status, const QString& notFound);
// The reply for a request a limit refuses: 422 for too large a diagram, 507 over the
// storage quota, 429 while the user's other work runs, 500 when the store could not answer.
Reply limitReply(const LimitVerdict& verdict);
// Reads the request body as a JSON object; on failure fills reply with a 400.
bool readJsonBody(const Call& call, QJsonObject* object, Reply* reply);
