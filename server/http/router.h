#pragma once

#include "httprequest.h"
#include "reply.h"
#include "worklanes.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace lumora {

// One request as a route sees it.
struct Call {
    const HttpRequest& request;
    QString userId; // the signed-in user; empty on public routes
    QStringList params; // the path segments the route pattern captured
};

using RouteHandler = std::function<Reply(const Call&)>;

// Signs in a request of a signed-in route by its Authorization header value: true with the
// user, or false with the reply that refuses the request.
using Authenticator = std::function<bool(const QString& authorization, QString* userId, Reply* refusal)>;

// The route a method and path lead to, found before any of the request's body is read.
struct RouteMatch {
    const RouteHandler* handler = nullptr; // null: no route, failure says why
    bool signedIn = false;
    RouteCost cost = RouteCost::Ordinary;
    QString pattern; // for the log
    QStringList params;
    Reply failure; // 404 or 405
};

// Matches method and path against the route table, signs the request in where the route
// needs it and calls the route. A path no route knows answers 404, a known path asked
// with another method 405.
class Router {
public:
    enum class Access { Public, SignedIn };

    explicit Router(Authenticator authenticate);
    // pattern is a path whose "{name}" parts each match one non-empty segment; cost says
    // which work lane the route runs in.
    void add(const QString& method, const QString& pattern, Access access, RouteHandler handler,
        RouteCost cost = RouteCost::Ordinary);
    // Paths under prefix belong to one site that sets headers of its own on every reply:
    // finish gives them to the 404 and 405 of the paths there that no route knows.
    void addSite(const QString& prefix, std::function<Reply(Reply)> finish);

    RouteMatch match(const QString& method, const QString& path) const;
    // The user an Authorization header value signs in for a signed-in route; on failure
    // false with the authenticator's refusal in reply.
    bool authorize(const QString& authorization, QString* userId, Reply* reply) const;
    Reply call(const RouteMatch& match, const HttpRequest& request, const QString& userId) const;

private:
    struct Route {
        QString method;
        QString pattern;
        QRegularExpression path;
        Access access;
        RouteHandler handler;
        RouteCost cost;
    };
    struct Site {
        QString prefix;
        std::function<Reply(Reply)> finish;
    };

    Reply unknownPath(const QString& path, Reply failure) const;

    Authenticator m_authenticate;
    std::vector<Route> m_routes;
    std::vector<Site> m_sites;
};

} // namespace lumora
