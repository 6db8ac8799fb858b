#include "sqlconnector.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>

#include <atomic>

namespace lumora {

namespace {

std::atomic<quint64> nextSerial { 1 };

// libpq options a database URL may carry; anything else in the query is refused rather
// than passed on, so a setting cannot smuggle in other connection parameters.
const QStringList kPostgresOptions { "sslmode", "sslrootcert", "connect_timeout", "application_name" };

bool parsePostgresUrl(const QUrl& url, QString* host, int* port, QString* db, QString* user,
    QString* password, QString* options, QString* error)
{
    *host = url.host();
    *port = url.port(5432);
    *db = url.path().mid(1);
    *user = url.userName(QUrl::FullyDecoded);
    *password = url.password(QUrl::FullyDecoded);
    if (host->isEmpty() || db->isEmpty() || db->contains('/')) {
        *error = QStringLiteral("The PostgreSQL URL needs a host and a database name, as in "
                                "postgresql://user:password@host:5432/lumora.");
        return false;
    }
    QStringList parts { QStringLiteral("connect_timeout=10") };
    for (const auto& item : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        if (!kPostgresOptions.contains(item.first)
            || item.second.contains(QRegularExpression("[\\s;'\\\\]"))) {
            *error = QStringLiteral("The PostgreSQL URL option \"%1\" is not supported.").arg(item.first);
            return false;
        }
        if (item.first == QLatin1String("connect_timeout"))
            parts.removeFirst();
        parts << item.first + '=' + item.second;
    }
    *options = parts.join(';');
    return true;
}

constexpr QFileDevice::Permissions kOwnerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kOwnerOnlyFolder = kOwnerOnlyFile | QFileDevice::ExeOwner;

// The database holds every diagram, password hash and signing key: only the service's own
// account may read it, whatever umask it was started with. SQLite gives its -wal and -shm
// files the mode of the database file when it makes them; older ones are tightened here.
bool makeDatabaseFilesPrivate(const QString& path)
{
    QFile database(path);
    if (!database.exists() && !database.open(QIODevice::WriteOnly))
        return false;
    database.close();
    if (!database.setPermissions(kOwnerOnlyFile))
        return false;
    for (const char* suffix : { "-wal", "-shm", "-journal" }) {
        QFile companion(path + QLatin1String(suffix));
        if (companion.exists() && !companion.setPermissions(kOwnerOnlyFile))
            return false;
    }
    return true;
}

} // namespace

std::unique_ptr<SqlConnector> SqlConnector::fromSetting(
    const QString& database, const QString& dataDir, QString* error)
{
    std::unique_ptr<SqlConnector> connector(new SqlConnector);
    connector->m_serial = nextSerial++;
    if (database.startsWith(QLatin1String("postgresql://"))
        || database.startsWith(QLatin1String("postgres://"))) {
        connector->m_backend = SqlBackend::Postgres;
        const QUrl url(database, QUrl::StrictMode);
        if (!url.isValid()) {
            *error = QStringLiteral("The PostgreSQL URL is not a valid URL.");
            return nullptr;
        }
        if (!parsePostgresUrl(url, &connector->m_host, &connector->m_port, &connector->m_databaseName,
                &connector->m_user, &connector->m_password, &connector->m_options, error))
            return nullptr;
        return connector;
    }
    if (!database.isEmpty() && !database.startsWith(QLatin1String("sqlite:"))) {
        *error = QStringLiteral("The database setting must start with postgresql:// or sqlite:.");
        return nullptr;
    }
    QString path = database.mid(int(qstrlen("sqlite:")));
    if (path.startsWith(QLatin1String("//")))
        path = path.mid(2);
    // The data folder is the service's own and is closed to others; a folder named with
    // the database file may be shared (a home folder), and keeps its mode.
    const bool inDataDir = path.isEmpty();
    if (inDataDir)
        path = QDir(dataDir).filePath(QStringLiteral("lumora.db"));
    if (!QDir().mkpath(QFileInfo(path).absolutePath())
        || (inDataDir && !QFile::setPermissions(dataDir, kOwnerOnlyFolder))) {
        *error = QStringLiteral("Cannot create the folder of the database file %1.").arg(path);
        return nullptr;
    }
    if (!makeDatabaseFilesPrivate(path)) {
        *error = QStringLiteral("Cannot make the database file %1 readable by this account only.").arg(path);
        return nullptr;
    }
    connector->m_sqlitePath = QFileInfo(path).absoluteFilePath();
    return connector;
}

SqlConnector::~SqlConnector()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const QString& name : std::as_const(m_connectionNames))
        QSqlDatabase::removeDatabase(name);
}

QString SqlConnector::description() const
{
    if (m_backend == SqlBackend::Sqlite)
        return QStringLiteral("SQLite %1").arg(m_sqlitePath);
    return QStringLiteral("PostgreSQL %1:%2/%3").arg(m_host).arg(m_port).arg(m_databaseName);
}

QSqlDatabase SqlConnector::connection()
{
    // Keyed by connector so that two stores in one process never share a connection.
    thread_local QHash<quint64, QString> names;
    QString& name = names[m_serial];
    if (name.isEmpty()) {
        static std::atomic<quint64> nextConnection { 1 };
        name = QStringLiteral("lumora-%1-%2").arg(m_serial).arg(nextConnection++);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_connectionNames << name;
        }
        return openConnection(name);
    }
    QSqlDatabase db = QSqlDatabase::database(name, false);
    if (!db.isOpen())
        openSession(db);
    return db;
}

void SqlConnector::reopenIfBroken()
{
    QSqlDatabase db = connection();
    if (QSqlQuery(db).exec(QStringLiteral("SELECT 1")))
        return;
    db.close();
    openSession(db);
}

QSqlDatabase SqlConnector::openConnection(const QString& name) const
{
    if (m_backend == SqlBackend::Postgres) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(m_host);
        db.setPort(m_port);
        db.setDatabaseName(m_databaseName);
        db.setUserName(m_user);
        db.setPassword(m_password);
        db.setConnectOptions(m_options);
        openSession(db);
        return db;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(m_sqlitePath);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=15000"));
    openSession(db);
    return db;
}

void SqlConnector::openSession(QSqlDatabase& db) const
{
    if (!db.open())
        return;
    QSqlQuery setting(db);
    if (m_backend == SqlBackend::Postgres) {
        setting.exec(QStringLiteral("SET client_min_messages TO warning"));
        return;
    }
    // WAL lets readers go on while one writer commits; FULL syncs the log at every
    // commit, so an acknowledged save survives a crash or power cut.
    setting.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    setting.exec(QStringLiteral("PRAGMA synchronous=FULL"));
    setting.exec(QStringLiteral("PRAGMA foreign_keys=ON"));
}

} // namespace lumora
