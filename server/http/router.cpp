#include "router.h"

#include "diagramdocument.h"

Router::Router(Auth& auth)
    : m_auth(auth)
{ }

void Router::add(const QString& method, const QString& pattern, Access access, RouteHandler handler)
{
    QString expression = QRegularExpression::escape(pattern);
    expression.replace(QRegularExpression("\\\\\\{[a-z_]+\\\\\\}"), "([^/]+)");
    m_routes.push_back(Route { method, pattern,
        QRegularExpression(QRegularExpression::anchoredPattern(expression)), access, std::move(handler) });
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
        return { &route.handler, route.access == Access::SignedIn, route.pattern,
            found.capturedTexts().mid(1), {} };
    }
    RouteMatch none;
    if (allowed.isEmpty()) {
        none.failure = errorReply(404, QStringLiteral("There is no such address on this service."));
        return none;
    }
    allowed.removeDuplicates();
    none.failure = errorReply(
        405, QStringLiteral("%1 is not supported here; use %2.").arg(asked, allowed.join(" or ")));
    none.failure.headers.emplace_back("Allow", allowed.join(", ").toStdString());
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
    case LimitVerdict::Kind::Busy:
        return errorReply(429, verdict.detail);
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
