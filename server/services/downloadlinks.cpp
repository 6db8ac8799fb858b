/*
 * Signs and checks download addresses. linkFor puts into the query an expiry lifetimeSeconds from
 * now and a signature over app, version and that expiry. isValid parses the expiry, refuses one
 * already past, then checks the signature over the same text. Both get the key from key(), which
 * reads it from the store under the mutex and keeps it once loaded.
 */
#include "downloadlinks.h"

#include "crypto.h"

#include <QDateTime>
#include <QUrl>

namespace lumora {

namespace {

QByteArray signedText(const QString& app, const QString& version, qint64 expires)
{
    return (app + '\n' + version + '\n' + QString::number(expires)).toUtf8();
}

} // namespace

DownloadLinks::DownloadLinks(Store& store, qint64 lifetimeSeconds)
    : m_store(store)
    , m_lifetimeSeconds(lifetimeSeconds)
{ }

QByteArray DownloadLinks::key()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A failed or empty read keeps nothing, so a later call asks the store again.
    if (m_key.isEmpty()) {
        const Stored<QByteArray> stored = m_store.secret(QStringLiteral("download-links"));
        if (stored.ok())
            m_key = stored.value;
    }
    return m_key;
}

QString DownloadLinks::linkFor(const QString& app, const QString& version)
{
    const QByteArray k = key();
    if (k.isEmpty())
        return {};
    const qint64 expires = QDateTime::currentSecsSinceEpoch() + m_lifetimeSeconds;
    return QStringLiteral("/downloads/%1/%2?expires=%3&signature=%4")
        .arg(QString::fromLatin1(QUrl::toPercentEncoding(app)),
            QString::fromLatin1(QUrl::toPercentEncoding(version)))
        .arg(expires)
        .arg(signMessage(k, signedText(app, version, expires)));
}

bool DownloadLinks::isValid(
    const QString& app, const QString& version, const QString& expires, const QString& signature)
{
    bool ok = false;
    const qint64 expiresAt = expires.toLongLong(&ok);
    if (!ok || expiresAt < QDateTime::currentSecsSinceEpoch())
        return false;
    const QByteArray k = key();
    return !k.isEmpty() && verifySignature(k, signedText(app, version, expiresAt), signature);
}

} // namespace lumora
