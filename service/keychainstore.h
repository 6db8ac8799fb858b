#pragma once

#include "credentialstore.h"

// The tokens in the operating system's credential store (Windows Credential Manager, macOS
// Keychain, Secret Service) through QtKeychain, one entry per service address; never in a
// plain-text fallback.
class KeychainStore : public CredentialStore {
public:
    void readToken(const QString& address, std::function<void(const QString& token)> done) override;
    void writeToken(const QString& address, const QString& token) override;
    void deleteToken(const QString& address) override;
};
