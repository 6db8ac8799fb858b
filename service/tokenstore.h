#pragma once

#include <QString>
#include <functional>
#include <memory>

class CredentialStore;
class QObject;

// The saved sign-in of the service at Session::serviceAddress(). The token is a secret, so it
// lives in the credential store, one entry per service address, and never in the settings file.
class TokenStore {
public:
    TokenStore() = delete;

    // Replaces the credential store (tests); the default is KeychainStore.
    static void setCredentialStore(std::unique_ptr<CredentialStore> store);

    // `done` gets the token saved for the current service address, or empty, in `context` (not
    // at all once `context` has gone). A "token" an older build left in the settings file is
    // removed unused: nothing says which service issued it.
    static void restore(QObject* context, std::function<void(const QString& token)> done);
    // Keeps `token` for later runs against the current address; without a credential store the
    // sign-in lasts for this run only.
    static void save(const QString& token);
    // Removes the current address's saved token (and any left in the settings file).
    static void forget();
};
