#include "keychainstore.h"

#include <QEventLoop>
#include <qt6keychain/keychain.h>

namespace {

const QString kService = QStringLiteral("LumoraOffice Draw");
const QString kKey = QStringLiteral("token");

// QtKeychain works asynchronously; the sign-in is needed before the window exists, so wait here.
void runJob(QKeychain::Job& job)
{
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(kKey);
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

QString KeychainStore::readToken()
{
    QKeychain::ReadPasswordJob job(kService);
    runJob(job);
    return job.error() == QKeychain::NoError ? job.textData() : QString();
}

bool KeychainStore::writeToken(const QString& token)
{
    QKeychain::WritePasswordJob job(kService);
    job.setTextData(token);
    runJob(job);
    return job.error() == QKeychain::NoError;
}

void KeychainStore::deleteToken()
{
    QKeychain::DeletePasswordJob job(kService);
    runJob(job);
}
