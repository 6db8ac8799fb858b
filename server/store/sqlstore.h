#pragma once

#include "sqlconnector.h"
#include "store.h"

#include <QSqlQuery>
#include <QVariantList>

#include <functional>
#include <memory>

namespace lumora {

// The store on Qt SQL; SQLite and PostgreSQL share every statement, the connector hides
// how each is reached.
class SqlStore : public Store {
public:
    explicit SqlStore(std::unique_ptr<SqlConnector> connector);

    StoreStatus addUser(const UserRecord& user) override;
    Stored<UserRecord> userByEmail(const QString& email) override;
    Stored<UserRecord> userById(const QString& id) override;
    Stored<QList<UserRecord>> users() override;
    StoreStatus setPasswordHash(const QString& userId, const QString& hash) override;
    StoreStatus setUserName(const QString& userId, const QString& name) override;
    StoreStatus deleteUser(const QString& userId) override;

    StoreStatus addToken(
        const QString& tokenHash, const QString& userId, const SignInSession& session) override;
    Stored<QString> userForToken(const QString& tokenHash, qint64 now, qint64 lastUseResolution) override;
    StoreStatus revokeToken(const QString& tokenHash) override;
    StoreStatus revokeTokens(const QString& userId) override;
    StoreStatus revokeOtherTokens(const QString& userId, const QString& keptTokenHash) override;
    Stored<QList<SignInSession>> sessions(const QString& userId, qint64 now) override;
    StoreStatus purgeExpired(qint64 now, qint64 windowStart) override;

    Stored<int> countLoginAttempt(const QString& key, qint64 now, qint64 windowStart) override;
    StoreStatus uncountLoginAttempt(const QString& key) override;
    StoreStatus clearLoginFailures(const QString& key) override;
    StoreStatus clearLoginFailuresStartingWith(const QString& prefix) override;
    Stored<bool> signedInFrom(const QString& userId, const QString& place, qint64 since) override;
    StoreStatus rememberSignInPlace(
        const QString& userId, const QString& place, qint64 now, qint64 forgetBefore) override;

    Stored<QList<DiagramSummary>> diagrams(const QString& ownerId) override;
    Stored<StoredDiagram> diagram(const QString& ownerId, const QString& id) override;
    Stored<StoredDiagram> createDiagram(const QString& ownerId, const QString& title, const QJsonArray& nodes,
        const QJsonArray& edges) override;
    Stored<StoredDiagram> updateDiagram(const QString& ownerId, const QString& id, const QString& title,
        const QByteArray& document, int nodeCount) override;
    StoreStatus deleteDiagram(const QString& ownerId, const QString& id) override;
    StoreStatus deleteFromTrash(const QString& ownerId, const QString& id) override;

    Stored<DiagramHead> diagramHead(const QString& ownerId, const QString& id) override;
    StoreStatus commitRevision(const QString& ownerId, const QString& id, qint64 baseRevision,
        const QString& title, const QByteArray& document, int nodeCount,
        const RevisionRecord& record) override;
    Stored<QList<RevisionInfo>> revisions(
        const QString& ownerId, const QString& id, qint64 before, int limit) override;
    Stored<QList<RevisionRecord>> revisionChain(
        const QString& ownerId, const QString& id, qint64 revision) override;
    Stored<qint64> historyBytes(const QString& ownerId, const QString& id) override;
    Stored<QStringList> diagramsWithRevisionsBefore(qint64 savedBefore) override;
    Stored<QList<RevisionRecord>> revisionRecords(const QString& diagramId, bool withContent) override;
    StoreStatus thinRevisions(const QString& diagramId, const QList<qint64>& removed,
        const QList<RevisionRecord>& rewritten) override;
    StoreStatus moveToTrash(const QString& ownerId, const QString& id) override;
    Stored<QList<DiagramSummary>> trashedDiagrams(const QString& ownerId) override;
    StoreStatus restoreDiagram(const QString& ownerId, const QString& id) override;
    Stored<int> purgeTrash(qint64 deletedBefore) override;
    Stored<bool> takeLease(const QString& name, const QString& holder, qint64 now, qint64 until) override;
    StoreStatus releaseLease(const QString& name, const QString& holder) override;

    Stored<QList<DriveFileSummary>> driveFiles(const QString& ownerId) override;
    Stored<DriveFile> driveFile(const QString& ownerId, const QString& id) override;
    Stored<DriveFile> addDriveFile(const QString& ownerId, const QString& title, const QString& kind,
        const QByteArray& content) override;
    Stored<DriveFile> saveDiagramToDrive(const QString& ownerId, const QString& diagramId) override;

    Stored<qint64> storedBytes(const QString& userId) override;
    StoreStatus lockedForUser(const QString& userId, const std::function<StoreStatus()>& work) override;

    StoreStatus publishRelease(const Release& release, QIODevice& content) override;
    Stored<Release> latestRelease(const QString& app) override;
    Stored<Release> release(const QString& app, const QString& version) override;
    Stored<QByteArray> releaseChunk(const QString& app, const QString& version, int index) override;

    Stored<QByteArray> secret(const QString& name) override;

    SqlConnector& connector() { return *m_connector; }

private:
    // Prepares and runs one statement with positional values on this thread's connection.
    bool run(QSqlQuery& query, const QString& sql, const QVariantList& values = {});
    QSqlQuery newQuery();
    Stored<UserRecord> oneUser(const QString& where, const QString& value);
    static StoreStatus statusOf(bool ok, bool found);
    // A text column in a select list, read back exactly as it was stored: SQLite hands text
    // to Qt as UTF-16 and makes U+FFFE and U+FFFF into U+FFFD on the way, so there the
    // column's UTF-8 bytes are read instead (QVariant makes them text again).
    QString exact(const char* column) const;
    // A value for a text column, bound where the statement reads CAST(? AS TEXT). Qt hands
    // SQLite text as UTF-16, and SQLite takes a leading U+FEFF or U+FFFE for a byte-order
    // mark; there the UTF-8 bytes go in instead, made text by the statement as they are.
    QVariant text(const QString& value) const;
    QVariant utf8Text(const QByteArray& value) const;
    // The columns recordFrom reads, content being the last.
    QString recordColumns(const char* content) const;
    // Runs work as one transaction on this thread's connection: committed when work answers
    // Ok, rolled back otherwise. Inside another one it is a savepoint of it.
    StoreStatus inTransaction(const std::function<StoreStatus()>& work);
    // NotFound unless ownerId has the diagram and it is not in the trash.
    StoreStatus checkOwner(const QString& ownerId, const QString& id);
    // The bytes of that diagram's document; NotFound as checkOwner.
    Stored<qint64> diagramBytes(const QString& ownerId, const QString& id);
    // Adds delta to the bytes ownerId's row counts; only ever inside lockedForUser.
    bool countStoredBytes(const QString& ownerId, qint64 delta);
    // Runs sql, a write on one of ownerId's rows that returns one value: the bytes it adds to
    // the user's count (negative when it frees them), and counts them, in one step for the
    // user. NotFound when it wrote no row.
    StoreStatus writeCounted(const QString& ownerId, const QString& sql, const QVariantList& values);
    // Bytes of all kept records of a diagram, whoever owns it.
    Stored<qint64> recordBytes(const QString& diagramId);
    // Deletes ownerId's diagram id, where condition (more of the WHERE clause) holds, with
    // its history, and takes both off the user's count in one step. NotFound when no row
    // matched.
    StoreStatus deleteCounted(const QString& ownerId, const QString& id, const QString& condition);
    bool insertRevision(const QString& diagramId, const RevisionRecord& record);

    std::unique_ptr<SqlConnector> m_connector;
};

} // namespace lumora
