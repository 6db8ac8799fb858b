/*
 * Keeps the route table as regular expressions built from path patterns. Each request goes to the
 * first route, in the order added, whose path and method both match. Signed-in routes resolve the
 * Authorization header to a user before the handler runs. The free functions map store and limit
 * outcomes, and JSON parse errors, to error replies.
 */
#include "router.h"

#include "diagramdocument.h"

Router::Router(Auth& auth)
    : m_auth(auth)
{ }

void Router::add(const QString& method, const QString& pattern, Access access, RouteHandler handler)
{
    // escape turns the braces into \{ and \}, which the replacement then finds, so
    // "/diagrams/{id}" matches any one segment in place of {id}. Names with characters outside a-z
    // and _ stay literal.
    QString expression = QRegularExpression::escape(pattern);
    expression.replace(QRegularExpression("\\\\\\{[a-z_]+\\\\\\}"), "([^/]+)");
    m_routes.push_back(Route { method, pattern,
        QRegularExpression(QRegularExpression::anchoredPattern(expression)), access, std::move(handler) });
}

Reply Router::dispatch(const HttpRequest& request, QString* routeLabel, QString* userId) const
{
    const QString& path = request.path();
    const QString method
        = request.method() == QLatin1String("HEAD") ? QStringLiteral("GET") : request.method();
    QStringList allowed;
    for (const Route& route : m_routes) {
        const QRegularExpressionMatch match = route.path.match(path);
        if (!match.hasMatch())
            continue;
        // The path matched, so the method is kept for Allow and the scan goes on, because a later
        // route may match both.
        if (route.method != method) {
            allowed << route.method;
            continue;
        }
        *routeLabel = route.pattern;
        Call call { request, {}, match.capturedTexts().mid(1) };
        if (route.access == Access::SignedIn) {
            const Stored<QString> user = m_auth.userFor(request.header("Authorization"));
            // A store failure answers 503 rather than 401, so an unreadable token store is not
            // reported as a bad token.
            if (user.status == StoreStatus::Failed)
                return errorReply(
                    503, QStringLiteral("The service is unavailable right now. Please try again shortly."));
            if (!user.ok())
                return errorReply(
                    401, QStringLiteral("Please sign in: the request carries no valid access token."));
            call.userId = user.value;
            *userId = user.value;
        }
        return route.handler(call);
    }
    if (allowed.isEmpty())
        return errorReply(404, QStringLiteral("There is no such address on this service."));
    allowed.removeDuplicates();
    Reply reply = errorReply(
        405, QStringLiteral("%1 is not supported here; use %2.").arg(method, allowed.join(" or ")));
    reply.headers.emplace_back("Allow", allowed.join(", ").toStdString());
    return reply;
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
    case LimitVerdict::Kind::Busy:
        return errorReply(429, verdict.detail);
    case LimitVerdict::Kind::Within:
    case LimitVerdict::Kind::Unavailable:
        break;
    }
    // Within and Unavailable both end as the 500 failure.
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
