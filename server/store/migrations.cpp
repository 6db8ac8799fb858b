#include "migrations.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <algorithm>

namespace lumora {

namespace {

// Each step is a list of statements; %BLOB% becomes the backend's binary column type and
// %DOCUMENT_BYTES% the diagram's document column as binary.
// Steps are never edited once released: a change to the schema is a new step.
const QList<QStringList> kSteps {
    {
        "CREATE TABLE users (id TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE, name TEXT NOT NULL, "
        "plan_label TEXT NOT NULL, suite_included INTEGER NOT NULL, password_hash TEXT NOT NULL, "
        "created_at BIGINT NOT NULL)",
        "CREATE TABLE tokens (token_hash TEXT PRIMARY KEY, "
        "user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE, expires_at BIGINT NOT NULL)",
        "CREATE INDEX tokens_by_user ON tokens (user_id)",
        "CREATE TABLE login_failures (failure_key TEXT PRIMARY KEY, failures INTEGER NOT NULL, "
        "window_start BIGINT NOT NULL)",
        "CREATE TABLE diagrams (id TEXT PRIMARY KEY, "
        "owner_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE, title TEXT NOT NULL, "
        "document TEXT NOT NULL, node_count INTEGER NOT NULL, revision BIGINT NOT NULL, "
        "created_at BIGINT NOT NULL, updated_at BIGINT NOT NULL)",
        "CREATE INDEX diagrams_by_owner ON diagrams (owner_id, updated_at)",
        "CREATE TABLE drive_files (id TEXT PRIMARY KEY, "
        "owner_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE, title TEXT NOT NULL, "
        "kind TEXT NOT NULL, content %BLOB% NOT NULL, source_diagram_id TEXT, "
        "created_at BIGINT NOT NULL, updated_at BIGINT NOT NULL, UNIQUE (owner_id, source_diagram_id))",
        "CREATE INDEX drive_files_by_owner ON drive_files (owner_id, updated_at)",
        "CREATE TABLE releases (app TEXT NOT NULL, version TEXT NOT NULL, file_name TEXT NOT NULL, "
        "content %BLOB% NOT NULL, published_at BIGINT NOT NULL, PRIMARY KEY (app, version))",
        "CREATE TABLE secrets (name TEXT PRIMARY KEY, secret %BLOB% NOT NULL)",
    },
    {
        // Sessions an operator can list: when each began, when it was last used, by which
        // program. Rows from before this step read as made and used at time 0.
        "ALTER TABLE tokens ADD COLUMN created_at BIGINT NOT NULL DEFAULT 0",
        "ALTER TABLE tokens ADD COLUMN last_used_at BIGINT NOT NULL DEFAULT 0",
        "ALTER TABLE tokens ADD COLUMN client_label TEXT NOT NULL DEFAULT ''",
        "CREATE INDEX tokens_by_expiry ON tokens (expires_at)",
    },
    {
        // What each diagram and drive file takes, for the storage quota. Text counted in
        // characters where it was already stored, in bytes from here on.
        "ALTER TABLE diagrams ADD COLUMN size_bytes BIGINT NOT NULL DEFAULT 0",
        "UPDATE diagrams SET size_bytes = length(document)",
        "ALTER TABLE drive_files ADD COLUMN size_bytes BIGINT NOT NULL DEFAULT 0",
        "UPDATE drive_files SET size_bytes = length(content)",
    },
    {
        // Revision history and trash. Diagrams saved before this step keep their current
        // revision as the first of their history.
        "ALTER TABLE diagrams ADD COLUMN deleted_at BIGINT",
        "CREATE INDEX diagrams_in_trash ON diagrams (deleted_at)",
        "CREATE TABLE revisions (diagram_id TEXT NOT NULL REFERENCES diagrams(id) ON DELETE CASCADE, "
        "revision BIGINT NOT NULL, title TEXT NOT NULL, node_count INTEGER NOT NULL, "
        "saved_at BIGINT NOT NULL, client TEXT NOT NULL, encoding INTEGER NOT NULL, depth INTEGER NOT NULL, "
        "content %BLOB% NOT NULL, "
        "PRIMARY KEY (diagram_id, revision))",
        "CREATE INDEX revisions_by_time ON revisions (saved_at)",
        "INSERT INTO revisions (diagram_id, revision, title, node_count, saved_at, client, encoding, depth, "
        "content) SELECT id, revision, title, node_count, updated_at, '', 0, 0, %DOCUMENT_BYTES% "
        "FROM diagrams",
        "CREATE TABLE leases (name TEXT PRIMARY KEY, holder TEXT NOT NULL, expires_at BIGINT NOT NULL)",
    },
    {
        // Release files in chunks of 1 MiB, so that a download reads one chunk at a time
        // instead of the whole file. Files published before this step are cut up here.
        "CREATE TABLE release_chunks (app TEXT NOT NULL, version TEXT NOT NULL, "
        "chunk_index INTEGER NOT NULL, content %BLOB% NOT NULL, PRIMARY KEY (app, version, chunk_index), "
        "FOREIGN KEY (app, version) REFERENCES releases (app, version) ON DELETE CASCADE)",
        "ALTER TABLE releases ADD COLUMN size_bytes BIGINT NOT NULL DEFAULT 0",
        "UPDATE releases SET size_bytes = length(content)",
        "INSERT INTO release_chunks (app, version, chunk_index, content) "
        "WITH RECURSIVE pieces (app, version, chunk_index) AS ("
        "SELECT app, version, 0 FROM releases WHERE size_bytes > 0 "
        "UNION ALL SELECT p.app, p.version, p.chunk_index + 1 FROM pieces p "
        "JOIN releases r ON r.app = p.app AND r.version = p.version "
        "WHERE (p.chunk_index + 1) * 1048576 < r.size_bytes) "
        "SELECT p.app, p.version, p.chunk_index, substr(r.content, p.chunk_index * 1048576 + 1, 1048576) "
        "FROM pieces p JOIN releases r ON r.app = p.app AND r.version = p.version",
        "ALTER TABLE releases DROP COLUMN content",
    },
    {
        // What the user's diagrams outside the trash and drive files take, kept on the user's
        // row by every write that changes it, so the quota check reads one row instead of
        // summing them all. Filled here from the sums.
        "ALTER TABLE users ADD COLUMN stored_bytes BIGINT NOT NULL DEFAULT 0",
        "UPDATE users SET stored_bytes = (SELECT COALESCE(SUM(size_bytes), 0) FROM diagrams "
        "WHERE owner_id = users.id AND deleted_at IS NULL) + "
        "(SELECT COALESCE(SUM(size_bytes), 0) FROM drive_files WHERE owner_id = users.id)",
    },
    {
        // The count takes in every kept revision record and the diagrams in the trash too,
        // so that saving over and over, or deleting and creating, cannot pass the quota.
        "UPDATE users SET stored_bytes = (SELECT COALESCE(SUM(size_bytes), 0) FROM diagrams "
        "WHERE owner_id = users.id) + "
        "(SELECT COALESCE(SUM(LENGTH(r.content)), 0) FROM revisions r JOIN diagrams d ON d.id = r.diagram_id "
        "WHERE d.owner_id = users.id) + "
        "(SELECT COALESCE(SUM(size_bytes), 0) FROM drive_files WHERE owner_id = users.id)",
    },
    {
        // Where each account signed in from (an IPv4 address, or an IPv6 /64), so that failed
        // attempts by strangers elsewhere cannot lock its holder out there.
        "CREATE TABLE sign_in_places (user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE, "
        "place TEXT NOT NULL, last_at BIGINT NOT NULL, PRIMARY KEY (user_id, place))",
    },
};

bool run(QSqlQuery& query, const QString& sql, QString* error)
{
    if (query.exec(sql))
        return true;
    *error = QStringLiteral("Schema update failed: %1").arg(query.lastError().text());
    return false;
}

bool applySteps(QSqlDatabase db, bool postgres, int targetVersion, QString* error)
{
    QSqlQuery query(db);
    if (!run(query,
            "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_at BIGINT "
            "NOT NULL)",
            error))
        return false;
    for (int version = 1; version <= targetVersion; ++version) {
        if (!run(query, postgres ? "BEGIN" : "BEGIN IMMEDIATE", error))
            return false;
        bool ok = run(
            query, QStringLiteral("SELECT 1 FROM schema_migrations WHERE version = %1").arg(version), error);
        const bool applied = ok && query.next();
        if (ok && !applied) {
            for (QString sql : kSteps.at(version - 1)) {
                sql.replace("%BLOB%", postgres ? "BYTEA" : "BLOB");
                sql.replace(
                    "%DOCUMENT_BYTES%", postgres ? "convert_to(document, 'UTF8')" : "CAST(document AS BLOB)");
                if (!(ok = run(query, sql, error)))
                    break;
            }
            ok = ok
                && run(query,
                    QStringLiteral("INSERT INTO schema_migrations (version, applied_at) VALUES (%1, %2)")
                        .arg(version)
                        .arg(QDateTime::currentMSecsSinceEpoch()),
                    error);
        }
        query.finish();
        if (!ok) {
            QSqlQuery(db).exec("ROLLBACK");
            return false;
        }
        if (!run(query, "COMMIT", error))
            return false;
    }
    return true;
}

} // namespace

int latestSchemaVersion()
{
    return int(kSteps.size());
}

bool migrateSchema(QSqlDatabase db, SqlBackend backend, QString* error, int targetVersion)
{
    if (!db.isOpen()) {
        *error = QStringLiteral("Cannot open the database: %1").arg(db.lastError().text());
        return false;
    }
    const bool postgres = backend == SqlBackend::Postgres;
    // Server processes sharing one PostgreSQL may start together: this lock lets one of them
    // migrate while the others wait and then find every step applied. On SQLite, BEGIN
    // IMMEDIATE below serialises the steps the same way.
    QSqlQuery lock(db);
    if (postgres && !run(lock, "SELECT pg_advisory_lock(72616)", error))
        return false;
    const bool ok = applySteps(db, postgres, std::min(targetVersion, latestSchemaVersion()), error);
    if (postgres)
        lock.exec("SELECT pg_advisory_unlock(72616)");
    return ok;
}

} // namespace lumora
