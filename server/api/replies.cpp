/*
 * Maps service results onto HTTP replies and builds a few shared reply pieces. storeFailure is the
 * fallback the other mappers end in: limitReply and importReply hand it the outcomes with no
 * status of their own, so a database failure reads as the same 500 text there. The file also holds
 * the Content-Disposition builder, the JSON body reader and the bearer-token authenticator the
 * router uses for signed-in routes.
 */
#include "replies.h"

#include "diagramdocument.h"

#include <QJsonArray>
#include <QUrl>

namespace lumora {

// Any status but NotFound, Conflict or Failed alike, becomes the generic 500.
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
    // Within and Unavailable are not refusals this switch can describe, so both fall through to
    // the generic 500.
    case LimitVerdict::Kind::Within:
    case LimitVerdict::Kind::Unavailable:
        break;
    }
    return storeFailure(StoreStatus::Failed, {});
}

int refusalStatus(LoginOutcome::Kind kind)
{
    // Accepted and Unavailable both leave the switch and end as 503.
    switch (kind) {
    case LoginOutcome::Kind::Incorrect:
        return 401;
    case LoginOutcome::Kind::Throttled:
        return 429;
    case LoginOutcome::Kind::Accepted:
    case LoginOutcome::Kind::Unavailable:
        break;
    }
    return 503;
}

Reply importReply(const ImportResult& result)
{
    switch (result.kind) {
    case ImportResult::Kind::Created:
        break;
    case ImportResult::Kind::NotThatFormat:
        return errorReply(400, result.detail);
    case ImportResult::Kind::TooLarge:
        return errorReply(413, result.detail);
    case ImportResult::Kind::BrokenContent:
        return errorReply(422, result.detail);
    case ImportResult::Kind::Refused:
        return limitReply(result.limit);
    case ImportResult::Kind::NotStored:
        return storeFailure(result.store, QStringLiteral("The drawing could not be stored."));
    }
    // The first page's diagram stays named at the top, as the one a client opens.
    QJsonArray diagrams;
    for (const DiagramSummary& d : result.created)
        diagrams.append(QJsonObject { { "id", d.id }, { "title", d.title } });
    const DiagramSummary& first = result.created.first();
    return jsonReply(
        201, QJsonObject { { "id", first.id }, { "title", first.title }, { "diagrams", diagrams } });
}

// Each character outside printable ASCII, and each quote, backslash or slash, becomes '_' in the
// plain name: "Plan/ä.vsdx" gives filename="Plan__.vsdx", while filename* carries the
// percent-encoded UTF-8 of the whole name.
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

// An empty error string from parseRequestObject means success, and reply is left untouched then.
bool readJsonBody(const Call& call, QJsonObject* object, Reply* reply)
{
    const QString error = parseRequestObject(call.request.body(), object);
    if (error.isEmpty())
        return true;
    *reply = errorReply(400, error);
    return false;
}

Authenticator bearerSignIn(Auth& auth)
{
    // auth is captured by reference, so it must outlive every route that uses this authenticator.
    // Only StoreStatus::Failed gives 503; any other non-Ok status counts as a missing or invalid
    // token and gives 401.
    return [&auth](const QString& authorization, QString* userId, Reply* refusal) {
        const Stored<QString> user = auth.userFor(authorization);
        if (user.ok()) {
            *userId = user.value;
            return true;
        }
        *refusal = user.status == StoreStatus::Failed
            ? errorReply(
                503, QStringLiteral("The service is unavailable right now. Please try again shortly."))
            : errorReply(401, QStringLiteral("Please sign in: the request carries no valid access token."));
        return false;
    };
}

} // namespace lumora
