#pragma once

#include "credentialstore.h"

// Stands in for the operating system's credential store, which test machines do not have.
class FakeCredentials : public CredentialStore {
public:
    QString readToken() override { return available ? saved : QString(); }
    bool writeToken(const QString& token) override
    {
        if (available)
            saved = token;
        return available;
    }
    void deleteToken() override { saved.clear(); }

    QString saved;
    bool available = true;
};
