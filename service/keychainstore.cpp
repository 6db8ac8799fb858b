#include "keychainstore.h"

#include <qt6keychain/keychain.h>

namespace {

const QString kService = QStringLiteral("LumoraOffice Draw");

// Builds before sign-ins were kept per address used one entry for whatever address was set;
// a token of unknown origin must not be sent anywhere, so that entry is removed at the
// next sign-in and never read.
const QString kLegacyKey = QStringLiteral("token");

QString keyFor(const QString& address)
{
    return QStringLiteral("token@") + address;
}

// Starts the job; it answers through `finished` and deletes itself afterwards.
template<typename Job> void start(Job* job, const QString& key, std::function<void(Job&)> finished = {})
{
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    if (finished)
        QObject::connect(job, &QKeychain::Job::finished, [job, finished] { finished(*job); });
    job->start();
}

} // namespace

void KeychainStore::readToken(const QString& address, std::function<void(const QString&)> done)
{
    start<QKeychain::ReadPasswordJob>(
        new QKeychain::ReadPasswordJob(kService), keyFor(address), [done](QKeychain::ReadPasswordJob& job) {
            done(job.error() == QKeychain::NoError ? job.textData() : QString());
        });
}

void KeychainStore::writeToken(const QString& address, const QString& token)
{
    auto* job = new QKeychain::WritePasswordJob(kService);
    job->setTextData(token);
    start(job, keyFor(address));
    start(new QKeychain::DeletePasswordJob(kService), kLegacyKey);
}

void KeychainStore::deleteToken(const QString& address)
{
    start(new QKeychain::DeletePasswordJob(kService), keyFor(address));
}
