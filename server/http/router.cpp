#include "router.h"

#include "diagramdocument.h"

Router::Router(Auth& auth)
    : m_auth(auth)
{ }

void Router::add(
    const QString& method, const QString& pattern, Access access, RouteHandler handler, RouteCost cost)
{
    QString expression = QRegularExpression::escape(pattern);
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
        if (path == site.prefix || path.startsWith(site.prefix + '/'))
            return site.finish(std::move(failure));
    }
    return failure;
}

RouteMatch Router::match(const QString& method, const QString& path) const
{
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
        return { &route.handler, route.access == Access::SignedIn, route.cost, route.pattern,
            found.capturedTexts().mid(1), {} };
    }
    RouteMatch none;
    if (allowed.isEmpty()) {
        none.failure
            = unknownPath(path, errorReply(404, QStringLiteral("There is no such address on this service.")));
        return none;
    }
    allowed.removeDuplicates();
    none.failure = errorReply(
        405, QStringLiteral("%1 is not supported here; use %2.").arg(asked, allowed.join(" or ")));
    none.failure.headers.emplace_back("Allow", allowed.join(", ").toStdString());
    none.failure = unknownPath(path, std::move(none.failure));
    return none;
}

bool Router::authorize(const QString& authorization, QString* userId, Reply* reply) const
{
    const Stored<QString> user = m_auth.userFor(authorization);
    if (user.ok()) {
        *userId = user.value;
        return true;
    }
    *reply = user.status == StoreStatus::Failed
        ? errorReply(503, QStringLiteral("The service is unavailable right now. Please try again shortly."))
        : errorReply(401, QStringLiteral("Please sign in: the request carries no valid access token."));
    return false;
}

Reply Router::call(const RouteMatch& match, const HttpRequest& request, const QString& userId) const
{
    return (*match.handler)(Call { request, userId, match.params });
}

Reply storeFailure(StoreStatus status, const QString& notFound)
{
    if (status == StoreStatus::NotFound)
        return errorReply(404, notFound);
    return errorReply(500, QStringLiteral("The server could not complete the request. Please try again."));
}

Reply limitReply(const LimitVerdict& verdict)
{
    switch (verdict.kind) {
    case LimitVerdict::Kind::TooLarge:
        return errorReply(422, verdict.detail);
    case LimitVerdict::Kind::OverQuota:
        return errorReply(507, verdict.detail);
    case LimitVerdict::Kind::Busy: {
        Reply reply = errorReply(429, verdict.detail);
        reply.headers.emplace_back("Retry-After", "5");
        return reply;
    }
    case LimitVerdict::Kind::Within:
    case LimitVerdict::Kind::Unavailable:
        break;
    }
    return storeFailure(StoreStatus::Failed, {});
}

bool readJsonBody(const Call& call, QJsonObject* object, Reply* reply)
{
    const QString error = parseRequestObject(call.request.body(), object);
    if (error.isEmpty())
        return true;
    *reply = errorReply(400, error);
    return false;
}
