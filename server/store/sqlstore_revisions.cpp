// The revision history, the trash and the background leases of SqlStore.
#include "sqlstore.h"

#include "revisioncodec.h"

#include <QHash>
#include <QSqlError>

#include <cstdio>

namespace lumora {

namespace {

RevisionRecord recordFrom(const QSqlQuery& q)
{
    return RevisionRecord { RevisionInfo { q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toInt(),
                                q.value(3).toLongLong(), q.value(4).toString() },
        q.value(5).toInt(), q.value(6).toInt(), q.value(7).toByteArray() };
}

} // namespace

QString SqlStore::recordColumns(const char* content) const
{
    return "revision, " + exact("title") + ", node_count, saved_at, " + exact("client")
        + ", encoding, depth, " + QLatin1String(content);
}

StoreStatus SqlStore::inTransaction(const std::function<StoreStatus()>& work)
{
    // Transactions open on this thread, per store: one begun inside another becomes a
    // savepoint, so the inner step can fail alone while the outer one goes on.
    thread_local QHash<const SqlStore*, int> openTransactions;
    const int depth = openTransactions.value(this);
    const QString savepoint = QStringLiteral("step%1").arg(depth);
    // Plain statements: PostgreSQL cannot prepare BEGIN. On SQLite, IMMEDIATE takes the
    // write lock up front so two writers queue instead of one failing halfway.
    const QString begin = depth > 0                      ? "SAVEPOINT " + savepoint
        : m_connector->backend() == SqlBackend::Postgres ? QStringLiteral("BEGIN")
                                                         : QStringLiteral("BEGIN IMMEDIATE");
    QSqlQuery control = newQuery();
    if (!control.exec(begin)) {
        std::fprintf(stderr, "database: %s\n", qPrintable(control.lastError().text()));
        if (depth == 0)
            m_connector->reopenIfBroken();
        return StoreStatus::Failed;
    }
    openTransactions.insert(this, depth + 1);
    StoreStatus status = work();
    if (depth == 0)
        openTransactions.remove(this);
    else
        openTransactions.insert(this, depth);
    const QString commit = depth > 0 ? "RELEASE SAVEPOINT " + savepoint : QStringLiteral("COMMIT");
    if (status == StoreStatus::Ok && !control.exec(commit)) {
        std::fprintf(stderr, "database: %s\n", qPrintable(control.lastError().text()));
        status = StoreStatus::Failed;
    }
    if (status != StoreStatus::Ok && depth > 0) {
        control.exec("ROLLBACK TO SAVEPOINT " + savepoint);
        control.exec("RELEASE SAVEPOINT " + savepoint);
    } else if (status != StoreStatus::Ok) {
        control.exec("ROLLBACK");
        m_connector->reopenIfBroken();
    }
    return status;
}

StoreStatus SqlStore::lockedForUser(const QString& userId, const std::function<StoreStatus()>& work)
{
    return inTransaction([&] {
        // SQLite's write lock, taken when the transaction began, already keeps every other
        // writer out; PostgreSQL locks the user's row, which every such step takes first.
        if (m_connector->backend() == SqlBackend::Postgres) {
            QSqlQuery q = newQuery();
            if (!run(q, "SELECT id FROM users WHERE id = ? FOR UPDATE", { userId }))
                return StoreStatus::Failed;
            if (!q.next())
                return StoreStatus::NotFound;
        }
        return work();
    });
}

StoreStatus SqlStore::checkOwner(const QString& ownerId, const QString& id)
{
    QSqlQuery q = newQuery();
    const bool ok = run(
        q, "SELECT 1 FROM diagrams WHERE id = ? AND owner_id = ? AND deleted_at IS NULL", { id, ownerId });
    return statusOf(ok, ok && q.next());
}

Stored<qint64> SqlStore::diagramBytes(const QString& ownerId, const QString& id)
{
    QSqlQuery q = newQuery();
    const bool ok
        = run(q, "SELECT size_bytes FROM diagrams WHERE id = ? AND owner_id = ? AND deleted_at IS NULL",
            { id, ownerId });
    const bool found = ok && q.next();
    return { statusOf(ok, found), found ? q.value(0).toLongLong() : 0 };
}

bool SqlStore::countStoredBytes(const QString& ownerId, qint64 delta)
{
    QSqlQuery q = newQuery();
    return delta == 0
        || run(q, "UPDATE users SET stored_bytes = stored_bytes + ? WHERE id = ?", { delta, ownerId });
}

StoreStatus SqlStore::writeCounted(const QString& ownerId, const QString& sql, const QVariantList& values)
{
    return lockedForUser(ownerId, [&] {
        QSqlQuery q = newQuery();
        if (!run(q, sql, values))
            return StoreStatus::Failed;
        if (!q.next())
            return StoreStatus::NotFound;
        const qint64 delta = q.value(0).toLongLong();
        // SQLite keeps a statement with RETURNING open until it is reset.
        q.finish();
        return statusOf(countStoredBytes(ownerId, delta), true);
    });
}

bool SqlStore::insertRevision(const QString& diagramId, const RevisionRecord& record)
{
    QSqlQuery q = newQuery();
    return run(q,
        "INSERT INTO revisions (diagram_id, revision, title, node_count, saved_at, client, encoding, depth, "
        "content) VALUES (?, ?, CAST(? AS TEXT), ?, ?, CAST(? AS TEXT), ?, ?, ?)",
        { diagramId, record.info.revision, text(record.info.title), record.info.nodeCount,
            record.info.savedAt, text(record.info.client), record.encoding, record.depth, record.content });
}

Stored<DiagramHead> SqlStore::diagramHead(const QString& ownerId, const QString& id)
{
    QSqlQuery q = newQuery();
    const bool ok = run(q,
        "SELECT d.revision, " + exact("d.document")
            + ", r.revision, r.depth FROM diagrams d "
              "LEFT JOIN revisions r ON r.diagram_id = d.id "
              "AND r.revision = (SELECT MAX(revision) FROM revisions WHERE diagram_id = d.id) "
              "WHERE d.id = ? AND d.owner_id = ? AND d.deleted_at IS NULL",
        { id, ownerId });
    const bool found = ok && q.next();
    if (!found)
        return { statusOf(ok, false), {} };
    return { StoreStatus::Ok,
        DiagramHead { q.value(0).toLongLong(), q.value(1).toByteArray(), q.value(2).toLongLong(),
            q.value(3).toInt() } };
}

StoreStatus SqlStore::commitRevision(const QString& ownerId, const QString& id, qint64 baseRevision,
    const QString& title, const QByteArray& document, int nodeCount, const RevisionRecord& record)
{
    return lockedForUser(ownerId, [&] {
        const Stored<qint64> replaced = diagramBytes(ownerId, id);
        if (!replaced.ok())
            return replaced.status;
        QSqlQuery q = newQuery();
        // The revision check and the new number are this one statement, so two processes
        // saving on one base cannot both win.
        if (!run(q,
                "UPDATE diagrams SET title = CAST(? AS TEXT), document = CAST(? AS TEXT), size_bytes = ?, "
                "node_count = ?, revision = ?, updated_at = ? WHERE id = ? AND owner_id = ? AND deleted_at "
                "IS NULL "
                "AND revision = ?",
                { text(title), utf8Text(document), document.size(), nodeCount, record.info.revision,
                    record.info.savedAt, id, ownerId, baseRevision }))
            return StoreStatus::Failed;
        if (q.numRowsAffected() == 0)
            return StoreStatus::Conflict;
        return statusOf(insertRevision(id, record)
                && countStoredBytes(ownerId, document.size() - replaced.value + record.content.size()),
            true);
    });
}

Stored<QList<RevisionInfo>> SqlStore::revisions(
    const QString& ownerId, const QString& id, qint64 before, int limit)
{
    Stored<QList<RevisionInfo>> result;
    if ((result.status = checkOwner(ownerId, id)) != StoreStatus::Ok)
        return result;
    QSqlQuery q = newQuery();
    if (!run(q,
            "SELECT revision, " + exact("title") + ", node_count, saved_at, " + exact("client")
                + " FROM revisions WHERE diagram_id = ? AND revision < ? ORDER BY revision DESC LIMIT ?",
            { id, before, limit }))
        return { StoreStatus::Failed, {} };
    while (q.next())
        result.value << RevisionInfo { q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toInt(),
            q.value(3).toLongLong(), q.value(4).toString() };
    return result;
}

Stored<QList<RevisionRecord>> SqlStore::revisionChain(
    const QString& ownerId, const QString& id, qint64 revision)
{
    Stored<QList<RevisionRecord>> result;
    if ((result.status = checkOwner(ownerId, id)) != StoreStatus::Ok)
        return result;
    QSqlQuery q = newQuery();
    q.setForwardOnly(true);
    // One statement, so thinning that rewrites the chain meanwhile is seen whole or not at all.
    if (!run(q,
            "SELECT " + recordColumns("content")
                + " FROM revisions WHERE diagram_id = ? AND revision <= ? AND revision >= "
                  "(SELECT MAX(revision) FROM revisions WHERE diagram_id = ? AND revision <= ? "
                  "AND encoding <> ?) ORDER BY revision",
            { id, revision, id, revision, int(RevisionEncoding::Delta) }))
        return { StoreStatus::Failed, {} };
    while (q.next())
        result.value << recordFrom(q);
    if (result.value.isEmpty() || result.value.last().info.revision != revision)
        return { StoreStatus::NotFound, {} };
    return result;
}

Stored<qint64> SqlStore::historyBytes(const QString& ownerId, const QString& id)
{
    Stored<qint64> result;
    if ((result.status = checkOwner(ownerId, id)) != StoreStatus::Ok)
        return result;
    return recordBytes(id);
}

Stored<qint64> SqlStore::recordBytes(const QString& diagramId)
{
    QSqlQuery q = newQuery();
    const bool ok = run(q, "SELECT COALESCE(SUM(LENGTH(content)), 0) FROM revisions WHERE diagram_id = ?",
                        { diagramId })
        && q.next();
    return { statusOf(ok, true), ok ? q.value(0).toLongLong() : 0 };
}

StoreStatus SqlStore::deleteCounted(const QString& ownerId, const QString& id, const QString& condition)
{
    return lockedForUser(ownerId, [&] {
        // Read under the user's lock, which every write of the history takes too.
        const Stored<qint64> history = recordBytes(id);
        if (!history.ok())
            return history.status;
        QSqlQuery q = newQuery();
        if (!run(q,
                QStringLiteral("DELETE FROM diagrams WHERE id = ? AND owner_id = ? %1 RETURNING size_bytes")
                    .arg(condition),
                { id, ownerId }))
            return StoreStatus::Failed;
        if (!q.next())
            return StoreStatus::NotFound;
        const qint64 document = q.value(0).toLongLong();
        // SQLite keeps a statement with RETURNING open until it is reset.
        q.finish();
        return statusOf(countStoredBytes(ownerId, -(document + history.value)), true);
    });
}

Stored<QStringList> SqlStore::diagramsWithRevisionsBefore(qint64 savedBefore)
{
    QSqlQuery q = newQuery();
    Stored<QStringList> result;
    if (!run(q, "SELECT DISTINCT diagram_id FROM revisions WHERE saved_at < ?", { savedBefore }))
        return result;
    while (q.next())
        result.value << q.value(0).toString();
    result.status = StoreStatus::Ok;
    return result;
}

Stored<QList<RevisionRecord>> SqlStore::revisionRecords(const QString& diagramId, bool withContent)
{
    QSqlQuery q = newQuery();
    q.setForwardOnly(true);
    Stored<QList<RevisionRecord>> result;
    if (!run(q,
            "SELECT " + recordColumns(withContent ? "content" : "NULL")
                + " FROM revisions WHERE diagram_id = ? ORDER BY revision",
            { diagramId }))
        return result;
    while (q.next())
        result.value << recordFrom(q);
    result.status = StoreStatus::Ok;
    return result;
}

StoreStatus SqlStore::thinRevisions(
    const QString& diagramId, const QList<qint64>& removed, const QList<RevisionRecord>& rewritten)
{
    QSqlQuery owner = newQuery();
    if (!run(owner, "SELECT owner_id FROM diagrams WHERE id = ?", { diagramId }))
        return StoreStatus::Failed;
    if (!owner.next())
        return StoreStatus::NotFound;
    const QString ownerId = owner.value(0).toString();
    // The history counts towards its owner's storage: what thinning frees (or a rewritten
    // record adds) is counted in the same step.
    return lockedForUser(ownerId, [&] {
        const Stored<qint64> before = recordBytes(diagramId);
        if (!before.ok())
            return before.status;
        QSqlQuery q = newQuery();
        for (const qint64 revision : removed)
            if (!run(q, "DELETE FROM revisions WHERE diagram_id = ? AND revision = ?",
                    { diagramId, revision }))
                return StoreStatus::Failed;
        for (const RevisionRecord& record : rewritten)
            if (!run(q,
                    "UPDATE revisions SET encoding = ?, depth = ?, content = ? WHERE diagram_id = ? AND "
                    "revision = ?",
                    { record.encoding, record.depth, record.content, diagramId, record.info.revision }))
                return StoreStatus::Failed;
        const Stored<qint64> after = recordBytes(diagramId);
        if (!after.ok())
            return after.status;
        return statusOf(countStoredBytes(ownerId, after.value - before.value), true);
    });
}

StoreStatus SqlStore::moveToTrash(const QString& ownerId, const QString& id)
{
    // What is in the trash counts as before: the count stays.
    QSqlQuery q = newQuery();
    const bool ok
        = run(q, "UPDATE diagrams SET deleted_at = ? WHERE id = ? AND owner_id = ? AND deleted_at IS NULL",
            { nowMicros(), id, ownerId });
    return statusOf(ok, ok && q.numRowsAffected() > 0);
}

Stored<QList<DiagramSummary>> SqlStore::trashedDiagrams(const QString& ownerId)
{
    QSqlQuery q = newQuery();
    Stored<QList<DiagramSummary>> result;
    if (!run(q,
            "SELECT id, " + exact("title")
                + ", node_count, updated_at, deleted_at FROM diagrams "
                  "WHERE owner_id = ? AND deleted_at IS NOT NULL ORDER BY deleted_at DESC, id",
            { ownerId }))
        return result;
    while (q.next())
        result.value << DiagramSummary { q.value(0).toString(), q.value(1).toString(), q.value(2).toInt(),
            q.value(3).toLongLong(), q.value(4).toLongLong() };
    result.status = StoreStatus::Ok;
    return result;
}

StoreStatus SqlStore::restoreDiagram(const QString& ownerId, const QString& id)
{
    QSqlQuery q = newQuery();
    const bool ok = run(q,
        "UPDATE diagrams SET deleted_at = NULL WHERE id = ? AND owner_id = ? AND deleted_at IS NOT NULL",
        { id, ownerId });
    return statusOf(ok, ok && q.numRowsAffected() > 0);
}

Stored<int> SqlStore::purgeTrash(qint64 deletedBefore)
{
    // One diagram at a time, each in a step of its owner's, so that its bytes leave the
    // owner's count as it goes. A restore racing the purge either comes first (and the row
    // no longer matches) or finds nothing to restore.
    QSqlQuery q = newQuery();
    if (!run(q, "SELECT id, owner_id FROM diagrams WHERE deleted_at IS NOT NULL AND deleted_at < ?",
            { deletedBefore }))
        return { StoreStatus::Failed, 0 };
    QList<std::pair<QString, QString>> due;
    while (q.next())
        due.append({ q.value(0).toString(), q.value(1).toString() });
    q.finish();
    int purged = 0;
    const QString condition
        = QStringLiteral("AND deleted_at IS NOT NULL AND deleted_at < %1").arg(deletedBefore);
    for (const auto& [id, ownerId] : std::as_const(due)) {
        const StoreStatus status = deleteCounted(ownerId, id, condition);
        if (status == StoreStatus::Failed)
            return { StoreStatus::Failed, purged };
        purged += status == StoreStatus::Ok ? 1 : 0;
    }
    return { StoreStatus::Ok, purged };
}

Stored<bool> SqlStore::takeLease(const QString& name, const QString& holder, qint64 now, qint64 until)
{
    QSqlQuery q = newQuery();
    bool ok = run(q,
        "INSERT INTO leases (name, holder, expires_at) VALUES (?, ?, ?) ON CONFLICT (name) DO UPDATE SET "
        "holder = excluded.holder, expires_at = excluded.expires_at "
        "WHERE leases.expires_at < ? OR leases.holder = excluded.holder",
        { name, holder, until, now });
    ok = ok && run(q, "SELECT holder FROM leases WHERE name = ?", { name }) && q.next();
    return { statusOf(ok, true), ok && q.value(0).toString() == holder };
}

StoreStatus SqlStore::releaseLease(const QString& name, const QString& holder)
{
    QSqlQuery q = newQuery();
    return statusOf(run(q, "DELETE FROM leases WHERE name = ? AND holder = ?", { name, holder }), true);
}

} // namespace lumora
