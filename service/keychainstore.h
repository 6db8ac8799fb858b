#pragma once

#include "credentialstore.h"

// The token in the operating system's credential store (Windows Credential Manager, macOS
// Keychain, Secret Service) through QtKeychain; never in a plain-text fallback.
class KeychainStore : public CredentialStore {
public:
    QString readToken() override;
    bool writeToken(const QString& token) override;
    void deleteToken() override;
};
