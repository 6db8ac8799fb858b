#pragma once

#include <QString>
#include <memory>

class CredentialStore;

// The saved sign-in. The token is a secret, so it lives in the credential store and never in
// the settings file; the settings file only ever held it in older builds.
class TokenStore {
public:
    TokenStore() = delete;

    // Replaces the credential store (tests); the default is KeychainStore.
    static void setCredentialStore(std::unique_ptr<CredentialStore> store);

    // The saved token, or empty. A "token" an older build left in the settings file is moved
    // into the credential store and removed from the file.
    static QString restore();
    // Keeps `token` for later runs; false when no credential store is available.
    static bool save(const QString& token);
    // Removes the saved token from the credential store and the settings file.
    static void forget();
};
