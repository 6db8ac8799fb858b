#include "tokenstore.h"

#include "keychainstore.h"
#include "session.h"

#include <QSettings>

namespace {

std::unique_ptr<CredentialStore>& credentials()
{
    static std::unique_ptr<CredentialStore> store = std::make_unique<KeychainStore>();
    return store;
}

void removeLegacyToken()
{
    QSettings("LumoraOffice", "Draw").remove("token");
}

} // namespace

void TokenStore::setCredentialStore(std::unique_ptr<CredentialStore> store)
{
    credentials() = std::move(store);
}

QString TokenStore::restore()
{
    removeLegacyToken();
    const QString address = Session::serviceAddress();
    return address.isEmpty() ? QString() : credentials()->readToken(address);
}

bool TokenStore::save(const QString& token)
{
    const QString address = Session::serviceAddress();
    return !address.isEmpty() && credentials()->writeToken(address, token);
}

void TokenStore::forget()
{
    const QString address = Session::serviceAddress();
    if (!address.isEmpty())
        credentials()->deleteToken(address);
    removeLegacyToken();
}
