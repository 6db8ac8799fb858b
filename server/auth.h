#pragma once

#include "store.h"

#include <QString>

struct AuthSettings {
    qint64 tokenLifetimeSeconds = 30 * 24 * 3600;
    int maxFailuresPerEmail = 5;
    int maxFailuresPerAddress = 20;
    qint64 failureWindowSeconds = 15 * 60;
};

struct LoginOutcome {
    int status = 500;
    QString token; // set on success only
    QString detail; // set on failure only
};

// Sign-in and bearer tokens. Failed attempts are counted in the store, so every server
// process on one database throttles the same guesser.
class Auth {
public:
    Auth(Store& store, const AuthSettings& settings);

    LoginOutcome login(const QString& email, const QString& password, const QString& clientAddress);
    // The user an "Authorization" header value signs in; empty when it carries no valid,
    // unexpired bearer token. Failed status when the store could not answer.
    Stored<QString> userFor(const QString& authorization);
    // A new token for userId, valid for the configured lifetime.
    QString issueToken(const QString& userId);

    const AuthSettings& settings() const { return m_settings; }

private:
    Store& m_store;
    AuthSettings m_settings;
};

// E-mail addresses are matched without surrounding blanks and without regard to case.
QString normalizedEmail(const QString& email);
