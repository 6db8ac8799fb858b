#include "keychainstore.h"

#include <QEventLoop>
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

// QtKeychain works asynchronously; the sign-in is needed before the window exists, so wait here.
void runJob(QKeychain::Job& job, const QString& key)
{
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(key);
    bool finished = false;
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    job.start();
    if (!finished)
        loop.exec();
}

} // namespace

QString KeychainStore::readToken(const QString& address)
{
    QKeychain::ReadPasswordJob job(kService);
    runJob(job, keyFor(address));
    return job.error() == QKeychain::NoError ? job.textData() : QString();
}

bool KeychainStore::writeToken(const QString& address, const QString& token)
{
    QKeychain::WritePasswordJob job(kService);
    job.setTextData(token);
    runJob(job, keyFor(address));
    QKeychain::DeletePasswordJob legacy(kService);
    runJob(legacy, kLegacyKey);
    return job.error() == QKeychain::NoError;
}

void KeychainStore::deleteToken(const QString& address)
{
    QKeychain::DeletePasswordJob job(kService);
    runJob(job, keyFor(address));
}
