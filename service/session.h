#pragma once

#include <QNetworkRequest>
#include <QString>

class QUrl;

// The process-wide sign-in state and service address; never instantiated.
class Session {
public:
    Session() = delete;

    // Bearer token of the signed-in user; empty when signed out. Read afresh for every request,
    // so a change takes effect with the next one. It belongs to the service at apiBase().
    static QString token;

    // The signed-in account's e-mail address, once known (from the sign-in or the service).
    static QString accountEmail;

    // A request that moves no data for this long is abandoned and counts as failed. Tests
    // shorten it.
    static int transferTimeoutMs;

    // LUMORAOFFICE_API when set, else the address chosen at build time (LUMORA_DEFAULT_API);
    // one trailing "/" removed.
    static QString apiBase();
    // apiBase() as "scheme://host:port": the service a saved sign-in belongs to.
    static QString serviceAddress();
    // Why apiBase() can't be used (not https://, and not this computer), or empty.
    static QString addressProblem();

    // "LumoraDraw/<version> (<system>)": the service shows it in the user's list of sign-ins.
    static QString userAgent();

    // A request for `url` with the User-Agent and the transfer time-out, following a redirect
    // only within the same origin, so nothing sent (a token, a password) reaches another host.
    static QNetworkRequest request(const QUrl& url);
    // request(url) with the bearer header when a token is present, added only when `url` is on
    // the service the token belongs to and that service is one LumoraDraw may use.
    static QNetworkRequest authReq(const QUrl& url);
};
