#pragma once

#include "auth.h"
#include "router.h"
#include "store.h"

#include <QString>

#include <functional>
#include <string>

namespace lumora {

// A route of the account page that needs a signed-in browser: call.userId is the user,
// tokenHash names the session of this browser.
using BrowserHandler = std::function<Reply(const Call& call, const QString& tokenHash)>;

// The account page's sign-in: a cookie holding a bearer token of the same token table as
// the desktop app's, with its own, shorter lifetime. A cross-site page can make the
// browser send the cookie, so every request that changes something must also carry the
// session's CSRF token in the X-CSRF-Token header, which only a page of this origin can
// read (from the session route's answer).
class BrowserSessions {
public:
    static constexpr qint64 kLifetimeSeconds = 12 * 3600;

    // secureCookies: the service is reached over TLS, so the cookie is never sent in the clear.
    BrowserSessions(Store& store, Auth& auth, bool secureCookies);

    // The Set-Cookie value that hands token to the browser, and the one that takes it away.
    std::string sessionCookie(const QString& token) const;
    std::string clearedCookie() const;
    // The CSRF token of the session of tokenHash; empty when the store could not answer.
    QString csrfToken(const QString& tokenHash) const;

    // Wraps handler for a route that needs a signed-in browser: without a valid session
    // cookie the answer is 401, and a request that changes something (any method but GET
    // and HEAD) without the session's CSRF token is refused with 403.
    RouteHandler guarded(BrowserHandler handler) const;

private:
    // The CSRF check of a state-changing request, then handler, for a session known to be valid.
    Reply answerSignedIn(
        const BrowserHandler& handler, const Call& call, const QString& userId, const QString& hash) const;

    Store& m_store;
    Auth& m_auth;
    bool m_secureCookies;
};

// The token the request's session cookie carries; empty when there is none.
QString sessionCookieToken(const HttpRequest& request);

} // namespace lumora
