#include "tokenstore.h"

#include "keychainstore.h"

#include <QSettings>

namespace {

std::unique_ptr<CredentialStore>& credentials()
{
    static std::unique_ptr<CredentialStore> store = std::make_unique<KeychainStore>();
    return store;
}

} // namespace

void TokenStore::setCredentialStore(std::unique_ptr<CredentialStore> store)
{
    credentials() = std::move(store);
}

QString TokenStore::restore()
{
    QSettings settings("LumoraOffice", "Draw");
    const QString legacy = settings.value("token").toString();
    if (settings.contains("token")) {
        // Whether or not the credential store takes it, the secret must not stay in the file;
        // without a store it still serves this run.
        settings.remove("token");
        if (!legacy.isEmpty()) {
            credentials()->writeToken(legacy);
            return legacy;
        }
    }
    return credentials()->readToken();
}

bool TokenStore::save(const QString& token)
{
    return credentials()->writeToken(token);
}

void TokenStore::forget()
{
    credentials()->deleteToken();
    QSettings("LumoraOffice", "Draw").remove("token");
}
