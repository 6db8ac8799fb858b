#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

namespace lumora {

enum class SqlBackend { Sqlite, Postgres };

// Where the database is and how to reach it. Qt SQL connections may only be used on the
// thread that opened them, so each thread gets its own, opened on first use and kept
// until the connector goes away.
class SqlConnector {
public:
    // database: "postgresql://user:password@host:port/db", "sqlite:PATH", or empty for
    // lumora.db under dataDir.
    static std::unique_ptr<SqlConnector> fromSetting(
        const QString& database, const QString& dataDir, QString* error);
    ~SqlConnector();

    SqlBackend backend() const { return m_backend; }
    // The database as an operator would name it; never includes the password.
    QString description() const;
    // This thread's connection; not open when the database cannot be reached.
    QSqlDatabase connection();
    // After a failed statement: when this thread's connection no longer answers (the
    // database restarted, the network dropped it), opens it anew for the next statement.
    void reopenIfBroken();

private:
    SqlConnector() = default;
    QSqlDatabase openConnection(const QString& name) const;
    void openSession(QSqlDatabase& db) const;

    SqlBackend m_backend = SqlBackend::Sqlite;
    QString m_sqlitePath;
    QString m_host;
    int m_port = 5432;
    QString m_databaseName;
    QString m_user;
    QString m_password;
    QString m_options;
    quint64 m_serial = 0;
    std::mutex m_mutex;
    QStringList m_connectionNames;
};

} // namespace lumora
