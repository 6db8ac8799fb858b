#pragma once

#include <QNetworkRequest>
#include <QString>

class QUrl;

// The process-wide sign-in state and service address; never instantiated.
class Session {
public:
    Session() = delete;

    // Bearer token of the signed-in user; empty when signed out. Read afresh for every request,
    // so a change takes effect with the next one.
    static QString token;

    // A request that moves no data for this long is abandoned and counts as failed. Tests
    // shorten it.
    static int transferTimeoutMs;

    // LUMORAOFFICE_API when set, else the address chosen at build time (LUMORA_DEFAULT_API);
    // one trailing "/" removed.
    static QString apiBase();

    // A request for `url` with the bearer header when a token is present and the transfer
    // time-out above.
    static QNetworkRequest authReq(const QUrl& url);
};
