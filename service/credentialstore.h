#pragma once

#include <QString>
#include <functional>

// Where the saved sign-ins are kept between runs, one per service address ("scheme://host:port"):
// the operating system's credential store in the application, a stand-in in tests. The system's
// store answers asynchronously, so every answer comes through a callback, which a store may also
// call before returning.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    // `done` gets the token saved for `address`; empty when none is saved or no credential store
    // can be reached.
    virtual void readToken(const QString& address, std::function<void(const QString& token)> done) = 0;
    // Without a credential store nothing is kept (the sign-in then lasts for this run only).
    virtual void writeToken(const QString& address, const QString& token) = 0;
    virtual void deleteToken(const QString& address) = 0;
};
