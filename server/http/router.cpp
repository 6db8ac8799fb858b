/*
 * Keeps routes in the order they were added, each pattern turned into an anchored regular
 * expression. match scans them in that order, so the first route matching both path and method
 * wins; routes matching only the path collect their methods for a 405, and no match at all gives a
 * 404. Either failure passes through the first site whose prefix covers the path.
 */
#include "router.h"

namespace lumora {

Router::Router(Authenticator authenticate)
    : m_authenticate(std::move(authenticate))
{ }

void Router::add(
    const QString& method, const QString& pattern, Access access, RouteHandler handler, RouteCost cost)
{
    QString expression = QRegularExpression::escape(pattern);
    // After escaping, each "{name}" becomes a group of one non-empty segment: "/files/{id}"
    // matches "/files/7" capturing "7", but not "/files/7/x". Names with capitals or digits stay
    // literal text.
    expression.replace(QRegularExpression("\\\\\\{[a-z_]+\\\\\\}"), "([^/]+)");
    m_routes.push_back(
        Route { method, pattern, QRegularExpression(QRegularExpression::anchoredPattern(expression)), access,
            std::move(handler), cost });
}

void Router::addSite(const QString& prefix, std::function<Reply(Reply)> finish)
{
    m_sites.push_back(Site { prefix, std::move(finish) });
}

Reply Router::unknownPath(const QString& path, Reply failure) const
{
    for (const Site& site : m_sites) {
        // The prefix must be the whole path or end at a slash: "/app" takes "/app" and "/app/x"
        // but not "/apps".
        if (path == site.prefix || path.startsWith(site.prefix + '/'))
            return site.finish(std::move(failure));
    }
    return failure;
}

RouteMatch Router::match(const QString& method, const QString& path) const
{
    // HEAD is matched as GET, so every GET route also answers HEAD.
    const QString asked = method == QLatin1String("HEAD") ? QStringLiteral("GET") : method;
    QStringList allowed;
    for (const Route& route : m_routes) {
        const QRegularExpressionMatch found = route.path.match(path);
        if (!found.hasMatch())
            continue;
        if (route.method != asked) {
            allowed << route.method;
            continue;
        }
        // handler points into m_routes, so it stays valid only while no route is added.
        return { &route.handler, route.access == Access::SignedIn, route.cost, route.pattern,
            found.capturedTexts().mid(1), {} };
    }
    RouteMatch none;
    if (allowed.isEmpty()) {
        none.failure
            = unknownPath(path, errorReply(404, QStringLiteral("There is no such address on this service.")));
        return none;
    }
    // Several routes for one method list it once: GET, GET and DELETE give "use GET or DELETE" and
    // Allow: GET, DELETE.
    allowed.removeDuplicates();
    none.failure = errorReply(
        405, QStringLiteral("%1 is not supported here; use %2.").arg(asked, allowed.join(" or ")));
    none.failure.headers.emplace_back("Allow", allowed.join(", ").toStdString());
    none.failure = unknownPath(path, std::move(none.failure));
    return none;
}

bool Router::authorize(const QString& authorization, QString* userId, Reply* reply) const
{
    return m_authenticate(authorization, userId, reply);
}

Reply Router::call(const RouteMatch& match, const HttpRequest& request, const QString& userId) const
{
    return (*match.handler)(Call { request, userId, match.params });
}

} // namespace lumora
