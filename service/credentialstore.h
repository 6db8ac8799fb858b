#pragma once

#include <QString>

// Where the saved sign-ins are kept between runs, one per service address ("scheme://host:port"):
// the operating system's credential store in the application, a stand-in in tests.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    // The token saved for `address`; empty when none is saved or no credential store can be reached.
    virtual QString readToken(const QString& address) = 0;
    // False when no credential store is available (the sign-in then lasts for this run only).
    virtual bool writeToken(const QString& address, const QString& token) = 0;
    virtual void deleteToken(const QString& address) = 0;
};
