#pragma once

#include "credentialstore.h"

#include <QMap>

// Stands in for the operating system's credential store, which test machines do not have.
class FakeCredentials : public CredentialStore {
public:
    QString readToken(const QString& address) override
    {
        return available ? saved.value(address) : QString();
    }
    bool writeToken(const QString& address, const QString& token) override
    {
        if (available)
            saved.insert(address, token);
        return available;
    }
    void deleteToken(const QString& address) override { saved.remove(address); }

    // Tokens by service address ("scheme://host:port").
    QMap<QString, QString> saved;
    bool available = true;
};
