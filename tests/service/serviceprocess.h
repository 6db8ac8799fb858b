#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// The real lumora-server executable, serving a fresh SQLite database on 127.0.0.1 at a port
// the system picks. Its admin commands set up accounts, drive files and releases.
class ServiceProcess {
public:
    ServiceProcess();
    ~ServiceProcess();

    // Starts serving (on the same port again after kill()); false with the output in error().
    bool start();
    // Ends the server at once, as a crash would.
    void kill();
    QString url() const;
    QString error() const { return lastError; }

    bool addUser(
        const QString& email, const QString& name, const QString& password, const QStringList& extra = {});
    bool publishRelease(const QString& app, const QString& version);
    // A token for the account, through the real sign-in route.
    QString signIn(const QString& email, const QString& password);

private:
    bool admin(const QStringList& arguments, const QByteArray& input = {});

    QTemporaryDir dataDir;
    QProcess server;
    int port = 0;
    QString lastError;
};
