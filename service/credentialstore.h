#pragma once

#include <QString>

// Where the saved sign-in is kept between runs: the operating system's credential store in the
// application, a stand-in in tests.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    // The saved token; empty when none is saved or no credential store can be reached.
    virtual QString readToken() = 0;
    // False when no credential store is available (the sign-in then lasts for this run only).
    virtual bool writeToken(const QString& token) = 0;
    virtual void deleteToken() = 0;
};
