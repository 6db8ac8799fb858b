#pragma once

#include "store.h"

#include <QString>

namespace lumora {

struct AuthSettings {
    qint64 tokenLifetimeSeconds = 30 * 24 * 3600;
    // Failed sign-ins that count within one window: for one account from one client address
    // (a guesser), for one address across accounts (a sprayer), and for one account from
    // every address it was not signed in from before together (a guesser with many
    // addresses). An address is an IPv4 address or an IPv6 /64. Failures from strangers'
    // addresses never count against the places the account's holder signed in from, so
    // they cannot lock the holder out there.
    int maxFailuresPerEmailAndAddress = 5;
    int maxFailuresPerAddress = 20;
    int maxFailuresPerEmail = 100;
    qint64 failureWindowSeconds = 15 * 60;
    // How long an address the account signed in from stays its holder's place.
    qint64 familiarPlaceSeconds = 90 * 24 * 3600;
};

// How a sign-in or a password check ended.
struct LoginOutcome {
    enum class Kind {
        Accepted,
        Incorrect, // no account has this e-mail address and password
        Throttled, // too many failed attempts came before: none is checked for a while
        Unavailable, // the store could not answer
    };
    Kind kind = Kind::Unavailable;
    QString token; // set by a sign-in that is accepted
    QString detail; // what went wrong, for the user; set on failure only
    QString userId; // set when accepted

    bool accepted() const { return kind == Kind::Accepted; }
};

// Sign-in and bearer tokens. Attempts are counted in the store, so every server process on
// one database throttles the same guesser.
class Auth {
public:
    Auth(Store& store, const AuthSettings& settings);

    // clientLabel names the program signing in (its User-Agent), for the session list. The
    // session lasts lifetimeSeconds, or the configured token lifetime when that is 0.
    LoginOutcome login(const QString& email, const QString& password, const QString& clientAddress,
        const QString& clientLabel, qint64 lifetimeSeconds = 0);
    // Whether password is the account's, under the same throttle as a sign-in but without
    // starting a session: for confirming a change the account holder asks for.
    LoginOutcome checkCredentials(
        const QString& email, const QString& password, const QString& clientAddress);
    // The user an "Authorization" header value signs in; empty when it carries no valid,
    // unexpired bearer token. Failed status when the store could not answer.
    Stored<QString> userFor(const QString& authorization);
    // Ends the session of the bearer token in an "Authorization" header value.
    StoreStatus signOut(const QString& authorization);
    // Forgets the failed sign-ins counted for an account's e-mail address, from every client
    // address: once the account is deleted they would only keep the address in storage.
    StoreStatus forgetFailures(const QString& email);
    // A new token for userId, valid for lifetimeSeconds (0: the configured lifetime).
    QString issueToken(const QString& userId, const QString& clientLabel, qint64 lifetimeSeconds = 0);

    const AuthSettings& settings() const { return m_settings; }

private:
    Store& m_store;
    AuthSettings m_settings;
};

// E-mail addresses are matched without surrounding blanks and without regard to case.
QString normalizedEmail(const QString& email);
// Why a new password cannot be used, as a sentence; empty when it can.
QString passwordProblem(const QString& password);

} // namespace lumora
