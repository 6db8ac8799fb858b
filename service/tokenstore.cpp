/*
 * Keeps the sign-in token in a credential store keyed by Session::serviceAddress(): restore reads
 * it, save writes it and forget deletes it. None of them touches the store when the address is
 * empty. The store is a process-wide KeychainStore until setCredentialStore swaps it, which
 * affects later calls only.
 */
#include "tokenstore.h"

#include "keychainstore.h"
#include "session.h"

#include <QPointer>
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

void TokenStore::restore(QObject* context, std::function<void(const QString&)> done)
{
    removeLegacyToken();
    const QString address = Session::serviceAddress();
    const QPointer<QObject> receiver = context;
    // The QPointer copy lets a reply that arrives after context is destroyed be dropped, so done
    // never runs then.
    const auto answer = [receiver, done](const QString& token) {
        if (receiver)
            QMetaObject::invokeMethod(
                receiver, [done, token] { done(token); }, Qt::QueuedConnection);
    };
    if (address.isEmpty())
        answer(QString());
    else
        credentials()->readToken(address, answer);
}

void TokenStore::save(const QString& token)
{
    const QString address = Session::serviceAddress();
    if (!address.isEmpty())
        credentials()->writeToken(address, token);
}

void TokenStore::forget()
{
    const QString address = Session::serviceAddress();
    if (!address.isEmpty())
        credentials()->deleteToken(address);
    removeLegacyToken();
}
