#pragma once

#include "credentialstore.h"

#include <QMap>

// Stands in for the operating system's credential store, which test machines do not have.
class FakeCredentials : public CredentialStore {
public:
    void readToken(const QString& address, std::function<void(const QString&)> done) override
    {
        done(available ? saved.value(address) : QString());
    }
    void writeToken(const QString& address, const QString& token) override
    {
        if (available)
            saved.insert(address, token);
    }
    void deleteToken(const QString& address) override { saved.remove(address); }

    // Tokens by service address ("scheme://host:port").
    QMap<QString, QString> saved;
    bool available = true;
};
