#pragma once

#include <QString>
#include <memory>

class CredentialStore;

// The saved sign-in of the service at Session::serviceAddress(). The token is a secret, so it
// lives in the credential store, one entry per service address, and never in the settings file.
class TokenStore {
public:
    TokenStore() = delete;

    // Replaces the credential store (tests); the default is KeychainStore.
    static void setCredentialStore(std::unique_ptr<CredentialStore> store);

    // The token saved for the current service address, or empty. A "token" an older build left
    // in the settings file is removed unused: nothing says which service issued it.
    static QString restore();
    // Keeps `token` for later runs against the current address; false without a credential store.
    static bool save(const QString& token);
    // Removes the current address's saved token (and any left in the settings file).
    static void forget();
};
