#pragma once

#include "store.h"

#include <QByteArray>
#include <QString>

#include <mutex>

namespace lumora {

// Short-lived download addresses for releases. The browser that opens one sends no token,
// so the address itself carries the proof: an expiry and a MAC over app, version and expiry
// under a key every server process on the database shares.
class DownloadLinks {
public:
    DownloadLinks(Store& store, qint64 lifetimeSeconds);

    // "/downloads/{app}/{version}?expires=…&signature=…"; empty when the key is unavailable.
    QString linkFor(const QString& app, const QString& version);
    bool isValid(
        const QString& app, const QString& version, const QString& expires, const QString& signature);

private:
    QByteArray key();

    Store& m_store;
    qint64 m_lifetimeSeconds;
    std::mutex m_mutex;
    QByteArray m_key;
};

} // namespace lumora
