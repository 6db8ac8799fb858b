#include "sqlstore.h"

#include "crypto.h"
#include "diagramdocument.h"
#include "revisioncodec.h"

#include <QIODevice>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlRecord>

#include <cstdio>

namespace lumora {

namespace {

const QStringList kUniqueViolationCodes { "23505", "2067", "1555", "19" };

// Qt SQL binds a null string as NULL; text columns and comparisons want an empty one.
QString nonNull(const QString& text)
{
    return text.isNull() ? QString("") : text;
}

UserRecord userFrom(const QSqlQuery& q)
{
    return UserRecord { q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
        q.value(3).toString(), q.value(4).toInt() != 0, q.value(5).toString() };
}

StoredDiagram diagramFrom(const QSqlQuery& q)
{
    StoredDiagram d;
    d.id = q.value(0).toString();
    d.title = q.value(1).toString();
    readStoredDocument(q.value(2).toByteArray(), &d.nodes, &d.edges);
    d.nodeCount = q.value(3).toInt();
    d.revision = q.value(4).toLongLong();
    d.updatedAt = q.value(5).toLongLong();
    return d;
}

Release releaseFrom(const QSqlQuery& q)
{
    return Release { q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
        q.value(3).toLongLong(), q.value(4).toLongLong() };
}

} // namespace

StoreStatus SqlStore::statusOf(bool ok, bool found)
{
    return !ok ? StoreStatus::Failed : found ? StoreStatus::Ok : StoreStatus::NotFound;
}

QString SqlStore::exact(const char* column) const
{
    const QString name = QLatin1String(column);
    return m_connector->backend() == SqlBackend::Sqlite ? "CAST(" + name + " AS BLOB)" : name;
}

QVariant SqlStore::text(const QString& value) const
{
    if (m_connector->backend() == SqlBackend::Postgres)
        return nonNull(value);
    return utf8Text(value.toUtf8());
}

QVariant SqlStore::utf8Text(const QByteArray& value) const
{
    if (m_connector->backend() == SqlBackend::Postgres)
        return QString::fromUtf8(value);
    // A null array would be bound as NULL.
    return value.isNull() ? QByteArray("") : value;
}

SqlStore::SqlStore(std::unique_ptr<SqlConnector> connector)
    : m_connector(std::move(connector))
{ }

QSqlQuery SqlStore::newQuery()
{
    return QSqlQuery(m_connector->connection());
}

bool SqlStore::run(QSqlQuery& query, const QString& sql, const QVariantList& values)
{
    if (!query.prepare(sql)) {
        std::fprintf(
            stderr, "database: cannot prepare a statement: %s\n", qPrintable(query.lastError().text()));
        m_connector->reopenIfBroken();
        return false;
    }
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values.at(i));
    if (query.exec())
        return true;
    if (!kUniqueViolationCodes.contains(query.lastError().nativeErrorCode())) {
        std::fprintf(stderr, "database: %s\n", qPrintable(query.lastError().text()));
        m_connector->reopenIfBroken();
    }
    return false;
}

StoreStatus SqlStore::addUser(const UserRecord& user)
{
    QSqlQuery q = newQuery();
    if (run(q,
            "INSERT INTO users (id, email, name, plan_label, suite_included, password_hash, created_at) "
            "VALUES (?, CAST(? AS TEXT), CAST(? AS TEXT), ?, ?, ?, ?)",
            { user.id, text(user.email), text(user.name), user.planLabel, user.suiteIncluded ? 1 : 0,
                user.passwordHash, nowMicros() }))
        return StoreStatus::Ok;
    return kUniqueViolationCodes.contains(q.lastError().nativeErrorCode()) ? StoreStatus::Duplicate
                                                                           : StoreStatus::Failed;
}

Stored<UserRecord> SqlStore::oneUser(const QString& where, const QString& value)
{
    QSqlQuery q = newQuery();
    const bool ok = run(q,
        "SELECT id, " + exact("email") + ", " + exact("name")
            + ", plan_label, suite_included, password_hash FROM users WHERE " + where + " = CAST(? AS TEXT)",
        { text(value) });
    const bool found = ok && q.next();
    return { statusOf(ok, found), found ? userFrom(q) : UserRecord {} };
}

Stored<UserRecord> SqlStore::userByEmail(const QString& email)
{
    return oneUser("email", email);
}

Stored<UserRecord> SqlStore::userById(const QString& id)
{
    return oneUser("id", id);
}

Stored<QList<UserRecord>> SqlStore::users()
{
    QSqlQuery q = newQuery();
    Stored<QList<UserRecord>> result;
    if (!run(q,
            "SELECT id, " + exact("email") + ", " + exact("name")
                + ", plan_label, suite_included, password_hash FROM users ORDER BY email"))
        return result;
    while (q.next())
        result.value << userFrom(q);
    result.status = StoreStatus::Ok;
    return result;
}

StoreStatus SqlStore::setPasswordHash(const QString& userId, const QString& hash)
{
    QSqlQuery q = newQuery();
    const bool ok = run(q, "UPDATE users SET password_hash = ? WHERE id = ?", { hash, userId });
    return statusOf(ok, ok && q.numRowsAffected() > 0);
}

StoreStatus SqlStore::setUserName(const QString& userId, const QString& name)
{
    QSqlQuery q = newQuery();
    const bool ok = run(q, "UPDATE users SET name = CAST(? AS TEXT) WHERE id = ?", { text(name), userId });
    return statusOf(ok, ok && q.numRowsAffected() > 0);
}

StoreStatus SqlStore::deleteUser(const QString& userId)
{
    // Every table that holds a user's rows refers to users with ON DELETE CASCADE.
    QSqlQuery q = newQuery();
    const bool ok = run(q, "DELETE FROM users WHERE id = ?", { userId });
    return statusOf(ok, ok && q.numRowsAffected() > 0);
}

StoreStatus SqlStore::addToken(const QString& tokenHash, const QString& userId, const SignInSession& session)
{
    QSqlQuery q = newQuery();
    return statusOf(run(q,
                        "INSERT INTO tokens (token_hash, user_id, expires_at, created_at, last_used_at, "
                        "client_label) VALUES (?, ?, ?, ?, ?, CAST(? AS TEXT))",
                        { tokenHash, userId, session.expiresAt, session.createdAt, session.lastUsedAt,
                            text(session.clientLabel) }),
        true);
}

Stored<QString> SqlStore::userForToken(const QString& tokenHash, qint64 now, qint64 lastUseResolution)
{
    QSqlQuery q = newQuery();
    const bool ok = run(q, "SELECT user_id, last_used_at FROM tokens WHERE token_hash = ? AND expires_at > ?",
        { tokenHash, now });
    const bool found = ok && q.next();
    if (!found)
        return { statusOf(ok, false), {} };
    const QString userId = q.value(0).toString();
    if (now - q.value(1).toLongLong() >= lastUseResolution)
        run(q, "UPDATE tokens SET last_used_at = ? WHERE token_hash = ?", { now, tokenHash });
    return { StoreStatus::Ok, userId };
}

StoreStatus SqlStore::revokeToken(const QString& tokenHash)
{
    QSqlQuery q = newQuery();
    const bool ok = run(q, "DELETE FROM tokens WHERE token_hash = ?", { tokenHash });
    return statusOf(ok, ok && q.numRowsAffected() > 0);
}

Stored<QList<SignInSession>> SqlStore::sessions(const QString& userId, qint64 now)
{
    QSqlQuery q = newQuery();
    Stored<QList<SignInSession>> result;
    if (!run(q,
            "SELECT created_at, last_used_at, expires_at, " + exact("client_label")
                + ", token_hash FROM tokens WHERE user_id = ? AND expires_at > ? "
                  "ORDER BY last_used_at DESC, created_at DESC",
            { userId, now }))
        return result;
    while (q.next())
        result.value << SignInSession { q.value(0).toLongLong(), q.value(1).toLongLong(),
            q.value(2).toLongLong(), q.value(3).toString(), q.value(4).toString() };
    result.status = StoreStatus::Ok;
    return result;
}

StoreStatus SqlStore::purgeExpired(qint64 now, qint64 windowStart)
{
    QSqlQuery q = newQuery();
    return statusOf(run(q, "DELETE FROM tokens WHERE expires_at <= ?", { now })
            && run(q, "DELETE FROM login_failures WHERE window_start < ?", { windowStart }),
        true);
}

StoreStatus SqlStore::revokeTokens(const QString& userId)
{
    QSqlQuery q = newQuery();
    return statusOf(run(q, "DELETE FROM tokens WHERE user_id = ?", { userId }), true);
}

StoreStatus SqlStore::revokeOtherTokens(const QString& userId, const QString& keptTokenHash)
{
    QSqlQuery q = newQuery();
    return statusOf(
        run(q, "DELETE FROM tokens WHERE user_id = ? AND token_hash <> ?", { userId, keptTokenHash }), true);
}

Stored<int> SqlStore::countLoginAttempt(const QString& key, qint64 now, qint64 windowStart)
{
    QSqlQuery q = newQuery();
    const bool ok = run(q,
        "INSERT INTO login_failures (failure_key, failures, window_start) VALUES (?, 1, ?) "
        "ON CONFLICT (failure_key) DO UPDATE SET "
        "failures = CASE WHEN login_failures.window_start < ? THEN 1 ELSE login_failures.failures + 1 END, "
        "window_start = CASE WHEN login_failures.window_start < ? THEN ? ELSE login_failures.window_start "
        "END "
        "RETURNING failures",
        { key, now, windowStart, windowStart, now });
    const bool found = ok && q.next();
    return { statusOf(ok, found), found ? q.value(0).toInt() : 0 };
}

StoreStatus SqlStore::uncountLoginAttempt(const QString& key)
{
    QSqlQuery q = newQuery();
    return statusOf(
        run(q, "UPDATE login_failures SET failures = failures - 1 WHERE failure_key = ? AND failures > 0",
            { key }),
        true);
}

StoreStatus SqlStore::clearLoginFailures(const QString& key)
{
    QSqlQuery q = newQuery();
    return statusOf(run(q, "DELETE FROM login_failures WHERE failure_key = ?", { key }), true);
}

StoreStatus SqlStore::clearLoginFailuresStartingWith(const QString& prefix)
{
    // Compared as a substring, not with LIKE: an e-mail address may hold % and _. Both
    // databases count the substring's length in characters.
    QSqlQuery q = newQuery();
    return statusOf(run(q, "DELETE FROM login_failures WHERE substr(failure_key, 1, ?) = ?",
                        { int(prefix.toUcs4().size()), prefix }),
        true);
}

Stored<bool> SqlStore::signedInFrom(const QString& userId, const QString& place, qint64 since)
{
    QSqlQuery q = newQuery();
    const bool ok = run(q, "SELECT 1 FROM sign_in_places WHERE user_id = ? AND place = ? AND last_at >= ?",
        { userId, place, since });
    return { statusOf(ok, true), ok && q.next() };
}

StoreStatus SqlStore::rememberSignInPlace(
    const QString& userId, const QString& place, qint64 now, qint64 forgetBefore)
{
    QSqlQuery q = newQuery();
    return statusOf(run(q,
                        "INSERT INTO sign_in_places (user_id, place, last_at) VALUES (?, ?, ?) "
                        "ON CONFLICT (user_id, place) DO UPDATE SET last_at = excluded.last_at",
                        { userId, place, now })
            && run(
                q, "DELETE FROM sign_in_places WHERE user_id = ? AND last_at < ?", { userId, forgetBefore }),
        true);
}

Stored<QList<DiagramSummary>> SqlStore::diagrams(const QString& ownerId)
{
    QSqlQuery q = newQuery();
    q.setForwardOnly(true);
    Stored<QList<DiagramSummary>> result;
    if (!run(q,
            "SELECT id, " + exact("title")
                + ", node_count, updated_at FROM diagrams "
                  "WHERE owner_id = ? AND deleted_at IS NULL ORDER BY updated_at DESC, id",
            { ownerId }))
        return result;
    while (q.next())
        result.value << DiagramSummary { q.value(0).toString(), q.value(1).toString(), q.value(2).toInt(),
            q.value(3).toLongLong() };
    result.status = StoreStatus::Ok;
    return result;
}

Stored<StoredDiagram> SqlStore::diagram(const QString& ownerId, const QString& id)
{
    QSqlQuery q = newQuery();
    const bool ok = run(q,
        "SELECT id, " + exact("title") + ", " + exact("document")
            + ", node_count, revision, updated_at FROM diagrams WHERE id = ? AND owner_id = ? AND "
              "deleted_at IS NULL",
        { id, ownerId });
    const bool found = ok && q.next();
    return { statusOf(ok, found), found ? diagramFrom(q) : StoredDiagram {} };
}

Stored<StoredDiagram> SqlStore::createDiagram(
    const QString& ownerId, const QString& title, const QJsonArray& nodes, const QJsonArray& edges)
{
    StoredDiagram d { randomId(), title, nodes, edges, int(nodes.size()), 1, nowMicros() };
    const QByteArray document = storedDocument(nodes, edges);
    // The first revision goes into the history as it is: compressing belongs to the saves.
    const StoreStatus status = lockedForUser(ownerId, [&] {
        QSqlQuery q = newQuery();
        const bool ok
            = run(q,
                  "INSERT INTO diagrams (id, owner_id, title, document, size_bytes, node_count, "
                  "revision, created_at, updated_at) VALUES (?, ?, CAST(? AS TEXT), CAST(? AS TEXT), "
                  "?, ?, ?, ?, ?)",
                  { d.id, ownerId, text(title), utf8Text(document), document.size(), d.nodeCount, d.revision,
                      d.updatedAt, d.updatedAt })
            && insertRevision(d.id,
                RevisionRecord { RevisionInfo { d.revision, title, d.nodeCount, d.updatedAt, {} },
                    int(RevisionEncoding::Plain), 0, document })
            // The document and its first revision.
            && countStoredBytes(ownerId, 2 * document.size());
        return statusOf(ok, true);
    });
    return { status, status == StoreStatus::Ok ? d : StoredDiagram {} };
}

Stored<StoredDiagram> SqlStore::updateDiagram(const QString& ownerId, const QString& id, const QString& title,
    const QByteArray& document, int nodeCount)
{
    StoredDiagram d { id, title, {}, {}, nodeCount, 0, nowMicros() };
    const StoreStatus status = lockedForUser(ownerId, [&] {
        const Stored<qint64> replaced = diagramBytes(ownerId, id);
        if (!replaced.ok())
            return replaced.status;
        QSqlQuery q = newQuery();
        const bool ok
            = run(q,
                  "UPDATE diagrams SET title = CAST(? AS TEXT), document = CAST(? AS TEXT), "
                  "size_bytes = ?, node_count = ?, "
                  "revision = revision + 1, updated_at = ? WHERE id = ? AND owner_id = ? "
                  "AND deleted_at IS NULL",
                  { text(title), utf8Text(document), document.size(), d.nodeCount, d.updatedAt, id, ownerId })
            && countStoredBytes(ownerId, document.size() - replaced.value);
        return statusOf(ok, true);
    });
    return { status, d };
}

StoreStatus SqlStore::deleteDiagram(const QString& ownerId, const QString& id)
{
    return deleteCounted(ownerId, id, {});
}

StoreStatus SqlStore::deleteFromTrash(const QString& ownerId, const QString& id)
{
    return deleteCounted(ownerId, id, QStringLiteral("AND deleted_at IS NOT NULL"));
}

Stored<QList<DriveFileSummary>> SqlStore::driveFiles(const QString& ownerId)
{
    QSqlQuery q = newQuery();
    Stored<QList<DriveFileSummary>> result;
    if (!run(q,
            "SELECT id, " + exact("title")
                + ", kind, updated_at FROM drive_files WHERE owner_id = ? ORDER BY updated_at DESC, id",
            { ownerId }))
        return result;
    while (q.next())
        result.value << DriveFileSummary { q.value(0).toString(), q.value(1).toString(),
            q.value(2).toString(), q.value(3).toLongLong() };
    result.status = StoreStatus::Ok;
    return result;
}

Stored<DriveFile> SqlStore::driveFile(const QString& ownerId, const QString& id)
{
    QSqlQuery q = newQuery();
    const bool ok = run(q,
        "SELECT id, " + exact("title")
            + ", kind, content, updated_at FROM drive_files WHERE id = ? AND owner_id = ?",
        { id, ownerId });
    const bool found = ok && q.next();
    if (!found)
        return { statusOf(ok, false), {} };
    return { StoreStatus::Ok,
        DriveFile { q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
            q.value(3).toByteArray(), q.value(4).toLongLong() } };
}

Stored<DriveFile> SqlStore::addDriveFile(
    const QString& ownerId, const QString& title, const QString& kind, const QByteArray& content)
{
    DriveFile file { randomId(), title, kind, content, nowMicros() };
    const StoreStatus status = writeCounted(ownerId,
        "INSERT INTO drive_files (id, owner_id, title, kind, content, size_bytes, created_at, updated_at) "
        "VALUES (?, ?, CAST(? AS TEXT), ?, ?, ?, ?, ?) RETURNING size_bytes",
        { file.id, ownerId, text(title), kind, content, content.size(), file.updatedAt, file.updatedAt });
    return { status, status == StoreStatus::Ok ? file : DriveFile {} };
}

Stored<DriveFile> SqlStore::saveDiagramToDrive(const QString& ownerId, const QString& diagramId)
{
    const Stored<StoredDiagram> source = diagram(ownerId, diagramId);
    if (!source.ok())
        return { source.status, {} };
    const StoredDiagram& d = source.value;
    DriveFile file { randomId(), d.title, "native", nativeDocument(DiagramBody { d.title, d.nodes, d.edges }),
        nowMicros() };
    const StoreStatus status = lockedForUser(ownerId, [&] {
        QSqlQuery q = newQuery();
        if (!run(q, "SELECT id, size_bytes FROM drive_files WHERE owner_id = ? AND source_diagram_id = ?",
                { ownerId, diagramId }))
            return StoreStatus::Failed;
        // The copy made by an earlier save is replaced in place.
        qint64 replacedBytes = 0;
        if (q.next()) {
            file.id = q.value(0).toString();
            replacedBytes = q.value(1).toLongLong();
        }
        const bool ok
            = run(q,
                  "INSERT INTO drive_files (id, owner_id, title, kind, content, size_bytes, "
                  "source_diagram_id, created_at, updated_at) VALUES (?, ?, CAST(? AS TEXT), ?, ?, ?, "
                  "?, ?, ?) "
                  "ON CONFLICT (owner_id, source_diagram_id) DO UPDATE SET title = excluded.title, "
                  "kind = excluded.kind, "
                  "content = excluded.content, size_bytes = excluded.size_bytes, "
                  "updated_at = excluded.updated_at",
                  { file.id, ownerId, text(file.title), file.kind, file.content, file.content.size(),
                      diagramId, file.updatedAt, file.updatedAt })
            && countStoredBytes(ownerId, file.content.size() - replacedBytes);
        return statusOf(ok, true);
    });
    return { status, file };
}

Stored<qint64> SqlStore::storedBytes(const QString& userId)
{
    QSqlQuery q = newQuery();
    const bool ok = run(q, "SELECT stored_bytes FROM users WHERE id = ?", { userId });
    const bool found = ok && q.next();
    return { statusOf(ok, found), found ? q.value(0).toLongLong() : 0 };
}

StoreStatus SqlStore::publishRelease(const Release& release, QIODevice& content)
{
    return inTransaction([&] {
        QSqlQuery q = newQuery();
        // No unique violation to catch: on PostgreSQL it would abort the transaction.
        if (!run(q,
                "INSERT INTO releases (app, version, file_name, size_bytes, published_at) "
                "VALUES (?, ?, ?, 0, ?) ON CONFLICT DO NOTHING",
                { release.app, release.version, release.fileName, nowMicros() }))
            return StoreStatus::Failed;
        if (q.numRowsAffected() == 0)
            return StoreStatus::Duplicate;
        qint64 size = 0;
        for (int index = 0; !content.atEnd(); ++index) {
            const QByteArray chunk = content.read(kReleaseChunkBytes);
            if (chunk.isEmpty())
                return StoreStatus::Failed; // not at the end, yet nothing could be read
            if (!run(q, "INSERT INTO release_chunks (app, version, chunk_index, content) VALUES (?, ?, ?, ?)",
                    { release.app, release.version, index, chunk }))
                return StoreStatus::Failed;
            size += chunk.size();
        }
        return run(q, "UPDATE releases SET size_bytes = ? WHERE app = ? AND version = ?",
                   { size, release.app, release.version })
            ? StoreStatus::Ok
            : StoreStatus::Failed;
    });
}

Stored<Release> SqlStore::latestRelease(const QString& app)
{
    QSqlQuery q = newQuery();
    const bool ok = run(q,
        "SELECT app, version, file_name, size_bytes, published_at FROM releases WHERE app = ? "
        "ORDER BY published_at DESC LIMIT 1",
        { app });
    const bool found = ok && q.next();
    return { statusOf(ok, found), found ? releaseFrom(q) : Release {} };
}

Stored<Release> SqlStore::release(const QString& app, const QString& version)
{
    QSqlQuery q = newQuery();
    const bool ok = run(q,
        "SELECT app, version, file_name, size_bytes, published_at FROM releases "
        "WHERE app = ? AND version = ?",
        { app, version });
    const bool found = ok && q.next();
    return { statusOf(ok, found), found ? releaseFrom(q) : Release {} };
}

Stored<QByteArray> SqlStore::releaseChunk(const QString& app, const QString& version, int index)
{
    QSqlQuery q = newQuery();
    const bool ok
        = run(q, "SELECT content FROM release_chunks WHERE app = ? AND version = ? AND chunk_index = ?",
            { app, version, index });
    const bool found = ok && q.next();
    return { statusOf(ok, found), found ? q.value(0).toByteArray() : QByteArray() };
}

Stored<QByteArray> SqlStore::secret(const QString& name)
{
    QSqlQuery q = newQuery();
    bool ok = run(q, "INSERT INTO secrets (name, secret) VALUES (?, ?) ON CONFLICT (name) DO NOTHING",
        { name, randomBytes(32) });
    ok = ok && run(q, "SELECT secret FROM secrets WHERE name = ?", { name });
    const bool found = ok && q.next();
    return { statusOf(ok, found), found ? q.value(0).toByteArray() : QByteArray() };
}

} // namespace lumora
