/*
 * Implements the account page's cookie sessions on top of the bearer tokens Auth already checks.
 * sessionCookie and clearedCookie build the Set-Cookie values. csrfToken derives a per-session
 * token by signing its hash with a stored secret. guarded turns a BrowserHandler into a
 * RouteHandler that resolves the cookie to a user and, through answerSignedIn, checks that token
 * on state-changing methods before running the handler.
 */
#include "browsersessions.h"

#include "crypto.h"
#include "replies.h"

namespace lumora {

namespace {

const char kCookieName[] = "lumora_session";

bool changesState(const QString& method)
{
    // Only GET and HEAD are exempt; every other method, OPTIONS included, must carry the CSRF
    // token.
    return method != QLatin1String("GET") && method != QLatin1String("HEAD");
}

} // namespace

QString sessionCookieToken(const HttpRequest& request)
{
    const QString prefix = QLatin1String(kCookieName) + '=';
    // Both ';' and ',' separate cookies, and the first match wins: "a=1; lumora_session=abc" gives
    // "abc". A missing header gives one empty part, which matches nothing.
    for (const QString& part : request.header("Cookie").split(QRegularExpression("[;,]"))) {
        const QString cookie = part.trimmed();
        if (cookie.startsWith(prefix))
            return cookie.mid(prefix.size());
    }
    return {};
}

BrowserSessions::BrowserSessions(Store& store, Auth& auth, bool secureCookies)
    : m_store(store)
    , m_auth(auth)
    , m_secureCookies(secureCookies)
{ }

std::string BrowserSessions::sessionCookie(const QString& token) const
{
    // Path=/account keeps the cookie off the desktop API. Max-Age is kLifetimeSeconds (43200
    // seconds), and Secure is added only when serving TLS.
    return QStringLiteral("%1=%2; Path=/account; Max-Age=%3; HttpOnly; SameSite=Strict%4")
        .arg(QLatin1String(kCookieName), token)
        .arg(kLifetimeSeconds)
        .arg(m_secureCookies ? QStringLiteral("; Secure") : QString())
        .toStdString();
}

std::string BrowserSessions::clearedCookie() const
{
    // Same name, path and attributes as sessionCookie with Max-Age=0, so the browser deletes the
    // cookie rather than keeping a second one.
    return QStringLiteral("%1=; Path=/account; Max-Age=0; HttpOnly; SameSite=Strict%2")
        .arg(QLatin1String(kCookieName), m_secureCookies ? QStringLiteral("; Secure") : QString())
        .toStdString();
}

QString BrowserSessions::csrfToken(const QString& tokenHash) const
{
    // Derived from the session rather than stored: every server process on the database
    // computes the same one, and it ends with the session.
    const Stored<QByteArray> key = m_store.secret(QStringLiteral("csrf"));
    if (!key.ok())
        return {};
    // The "csrf:" prefix keeps this message apart from other uses of the key; answerSignedIn
    // verifies against the same message.
    return signMessage(key.value, "csrf:" + tokenHash.toUtf8());
}

RouteHandler BrowserSessions::guarded(BrowserHandler handler) const
{
    // A copy travels with the route: it only refers to the store and the authority.
    return [self = *this, handler = std::move(handler)](const Call& call) {
        const QString token = sessionCookieToken(call.request);
        // With no cookie, Auth is not asked at all. A cookie token goes through the same bearer
        // check as the desktop app's Authorization header.
        const Stored<QString> user = token.isEmpty() ? Stored<QString> { StoreStatus::NotFound, {} }
                                                     : self.m_auth.userFor(QStringLiteral("Bearer ") + token);
        // A store failure is answered 503 and leaves the cookie alone, so a passing outage does
        // not sign the browser out.
        if (user.status == StoreStatus::Failed)
            return errorReply(
                503, QStringLiteral("The service is unavailable right now. Please try again shortly."));
        if (!user.ok()) {
            Reply reply = errorReply(401, QStringLiteral("Please sign in again: your session has ended."));
            // The cookie is cleared only when one was sent and proved invalid.
            if (!token.isEmpty())
                reply.headers.emplace_back("Set-Cookie", self.clearedCookie());
            return reply;
        }
        // From here on the user is known, and the access log names them as for a bearer token.
        Reply reply = self.answerSignedIn(handler, call, user.value, tokenHash(token));
        reply.userId = user.value;
        return reply;
    };
}

Reply BrowserSessions::answerSignedIn(
    const BrowserHandler& handler, const Call& call, const QString& userId, const QString& hash) const
{
    if (changesState(call.request.method())) {
        // The key is looked up on each state-changing request; if it cannot be read, the request
        // fails instead of skipping the check.
        const Stored<QByteArray> key = m_store.secret(QStringLiteral("csrf"));
        if (!key.ok())
            return storeFailure(key.status, {});
        // A missing header or one signed for another session fails verification with 403.
        if (!verifySignature(key.value, "csrf:" + hash.toUtf8(), call.request.header("X-CSRF-Token")))
            return errorReply(403,
                QStringLiteral("This request did not come from the account page. Please reload the page "
                               "and try again."));
    }
    // The handler receives a Call whose userId is the cookie's user, with the request and path
    // parameters unchanged.
    return handler(Call { call.request, userId, call.params }, hash);
}

} // namespace lumora
