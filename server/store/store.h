#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QIODevice;

namespace lumora {

// Timestamps are microseconds since the epoch (UTC), fine enough to order saves that
// follow each other closely.
qint64 nowMicros();
// ISO 8601 in UTC with milliseconds, the form every reply carries.
QString isoTime(qint64 micros);

struct UserRecord {
    QString id;
    QString email;
    QString name;
    QString planLabel;
    bool suiteIncluded = false;
    QString passwordHash;
};

struct DiagramSummary {
    QString id;
    QString title;
    int nodeCount = 0;
    qint64 updatedAt = 0;
    qint64 deletedAt = 0; // set while the diagram is in the trash
};

struct StoredDiagram {
    QString id;
    QString title;
    QJsonArray nodes;
    QJsonArray edges;
    int nodeCount = 0;
    qint64 revision = 0;
    qint64 updatedAt = 0;
};

struct DriveFileSummary {
    QString id;
    QString title;
    QString kind;
    qint64 updatedAt = 0;
};

struct DriveFile {
    QString id;
    QString title;
    QString kind;
    QByteArray content;
    qint64 updatedAt = 0;
};

// A release's file is stored and served in chunks of this size, so a download never holds
// more than one of them.
constexpr qint64 kReleaseChunkBytes = 1024 * 1024;

// A published release; its file is read in chunks (releaseChunk), never whole.
struct Release {
    QString app;
    QString version;
    QString fileName;
    qint64 size = 0; // bytes of the file
    qint64 publishedAt = 0;
};

// A signed-in session as an operator sees it; the token itself is never kept.
struct SignInSession {
    qint64 createdAt = 0;
    qint64 lastUsedAt = 0;
    qint64 expiresAt = 0;
    QString clientLabel; // the program that signed in, as it named itself
    QString tokenHash; // how the store knows the session; the token itself is never kept
};

// One kept revision of a diagram as a list shows it.
struct RevisionInfo {
    qint64 revision = 0;
    QString title;
    int nodeCount = 0;
    qint64 savedAt = 0;
    QString client; // the saving program's User-Agent
};

// A kept revision with its document written as the history chose (see RevisionCodec).
struct RevisionRecord {
    RevisionInfo info;
    int encoding = 0; // a RevisionEncoding
    int depth = 0; // deltas since the last record that stands on its own
    QByteArray content;
};

// What a save builds on: the diagram's current revision and document, and the newest
// revision record kept (revision 0 when none is).
struct DiagramHead {
    qint64 revision = 0;
    QByteArray document;
    qint64 newestRecord = 0;
    int newestDepth = 0;
};

// Failed means the database could not answer; it is never used for "no such row".
// Conflict: the row changed since the caller read it.
enum class StoreStatus { Ok, NotFound, Duplicate, Conflict, Failed };

template<typename T> struct Stored {
    StoreStatus status = StoreStatus::Failed;
    T value {};
    bool ok() const { return status == StoreStatus::Ok; }
};

// Everything the service keeps. Each call is one atomic step, safe to make from any
// thread; rows belonging to a user are only ever reached through that user's id.
class Store {
public:
    virtual ~Store() = default;

    virtual StoreStatus addUser(const UserRecord& user) = 0;
    virtual Stored<UserRecord> userByEmail(const QString& email) = 0;
    virtual Stored<UserRecord> userById(const QString& id) = 0;
    virtual Stored<QList<UserRecord>> users() = 0;
    virtual StoreStatus setPasswordHash(const QString& userId, const QString& hash) = 0;
    virtual StoreStatus setUserName(const QString& userId, const QString& name) = 0;
    // Removes the account with everything it owns: sessions, diagrams, drive files.
    virtual StoreStatus deleteUser(const QString& userId) = 0;

    virtual StoreStatus addToken(
        const QString& tokenHash, const QString& userId, const SignInSession& session)
        = 0;
    // The user of an unexpired token. Its last use is written when the one kept is older
    // than lastUseResolution.
    virtual Stored<QString> userForToken(const QString& tokenHash, qint64 now, qint64 lastUseResolution) = 0;
    // NotFound when there is no such token.
    virtual StoreStatus revokeToken(const QString& tokenHash) = 0;
    virtual StoreStatus revokeTokens(const QString& userId) = 0;
    // Ends every session of the user but the one of keptTokenHash.
    virtual StoreStatus revokeOtherTokens(const QString& userId, const QString& keptTokenHash) = 0;
    // The user's unexpired sessions, the one used last first.
    virtual Stored<QList<SignInSession>> sessions(const QString& userId, qint64 now) = 0;
    // Drops tokens that expired by now and sign-in counts whose window began before
    // windowStart.
    virtual StoreStatus purgeExpired(qint64 now, qint64 windowStart) = 0;

    // Counts a sign-in attempt under key and returns the count, in one statement, so that
    // parallel attempts (from any server process) each see a different count. A window
    // that began before windowStart is over: counting starts again at 1.
    virtual Stored<int> countLoginAttempt(const QString& key, qint64 now, qint64 windowStart) = 0;
    // Takes back one counted attempt (it turned out to be a successful sign-in).
    virtual StoreStatus uncountLoginAttempt(const QString& key) = 0;
    virtual StoreStatus clearLoginFailures(const QString& key) = 0;
    // Drops the counts of every key that begins with prefix.
    virtual StoreStatus clearLoginFailuresStartingWith(const QString& prefix) = 0;
    // Whether userId signed in from place (an address, see addressBlock) at or after since.
    virtual Stored<bool> signedInFrom(const QString& userId, const QString& place, qint64 since) = 0;
    // Notes a sign-in of userId from place at now, and forgets the user's places not signed
    // in from since forgetBefore.
    virtual StoreStatus rememberSignInPlace(
        const QString& userId, const QString& place, qint64 now, qint64 forgetBefore)
        = 0;

    virtual Stored<QList<DiagramSummary>> diagrams(const QString& ownerId) = 0;
    virtual Stored<StoredDiagram> diagram(const QString& ownerId, const QString& id) = 0;
    virtual Stored<StoredDiagram> createDiagram(
        const QString& ownerId, const QString& title, const QJsonArray& nodes, const QJsonArray& edges)
        = 0;
    // document is the JSON text of an object with "nodes" and "edges" arrays of objects,
    // already checked, kept as it is; other members in it are kept but not read.
    virtual Stored<StoredDiagram> updateDiagram(const QString& ownerId, const QString& id,
        const QString& title, const QByteArray& document, int nodeCount)
        = 0;
    // Deletes the diagram and its history for good.
    virtual StoreStatus deleteDiagram(const QString& ownerId, const QString& id) = 0;
    // The same for a diagram in the trash only; NotFound for one outside it.
    virtual StoreStatus deleteFromTrash(const QString& ownerId, const QString& id) = 0;

    // Revision history. The document text of a diagram is the one diagramHead returns and
    // commitRevision stores; revision records hold it encoded.
    virtual Stored<DiagramHead> diagramHead(const QString& ownerId, const QString& id) = 0;
    // Makes document the diagram's current one and keeps record as its revision
    // baseRevision + 1, both or neither, only while the diagram is still at baseRevision
    // (Conflict otherwise).
    virtual StoreStatus commitRevision(const QString& ownerId, const QString& id, qint64 baseRevision,
        const QString& title, const QByteArray& document, int nodeCount, const RevisionRecord& record)
        = 0;
    // Kept revisions older than before, newest first.
    virtual Stored<QList<RevisionInfo>> revisions(
        const QString& ownerId, const QString& id, qint64 before, int limit)
        = 0;
    // The records that rebuild revision: from the nearest one at or before it that stands
    // on its own up to revision itself, oldest first. NotFound when revision is not kept.
    virtual Stored<QList<RevisionRecord>> revisionChain(
        const QString& ownerId, const QString& id, qint64 revision)
        = 0;
    // Bytes of all kept records of a diagram.
    virtual Stored<qint64> historyBytes(const QString& ownerId, const QString& id) = 0;

    // For thinning, across all owners: diagrams with records saved before savedBefore, and
    // every record of one, oldest first (content only when asked for).
    virtual Stored<QStringList> diagramsWithRevisionsBefore(qint64 savedBefore) = 0;
    virtual Stored<QList<RevisionRecord>> revisionRecords(const QString& diagramId, bool withContent) = 0;
    // Drops the removed records and rewrites the given ones (encoding, depth, content) in one
    // step, which is a step of the diagram's owner.
    virtual StoreStatus thinRevisions(
        const QString& diagramId, const QList<qint64>& removed, const QList<RevisionRecord>& rewritten)
        = 0;

    // Moves the diagram to the trash; the diagram calls above no longer see it.
    virtual StoreStatus moveToTrash(const QString& ownerId, const QString& id) = 0;
    virtual Stored<QList<DiagramSummary>> trashedDiagrams(const QString& ownerId) = 0;
    virtual StoreStatus restoreDiagram(const QString& ownerId, const QString& id) = 0;
    // Deletes for good what went into the trash before deletedBefore; answers how many.
    virtual Stored<int> purgeTrash(qint64 deletedBefore) = 0;

    // A lease on background work shared by every server process on one database: true
    // when holder has it until `until` (it was free, had run out, or was holder's already).
    virtual Stored<bool> takeLease(const QString& name, const QString& holder, qint64 now, qint64 until) = 0;
    virtual StoreStatus releaseLease(const QString& name, const QString& holder) = 0;

    virtual Stored<QList<DriveFileSummary>> driveFiles(const QString& ownerId) = 0;
    virtual Stored<DriveFile> driveFile(const QString& ownerId, const QString& id) = 0;
    virtual Stored<DriveFile> addDriveFile(
        const QString& ownerId, const QString& title, const QString& kind, const QByteArray& content)
        = 0;
    // Keeps one drive file per diagram: the first save adds it, later saves replace it.
    virtual Stored<DriveFile> saveDiagramToDrive(const QString& ownerId, const QString& diagramId) = 0;

    // Bytes the user's diagrams take (their documents and every kept revision record, in the
    // trash or not) and their drive files. The user's row keeps the count: every call above
    // that changes those bytes changes it in the same step, thinning and the trash purge
    // included.
    virtual Stored<qint64> storedBytes(const QString& userId) = 0;
    // Runs work as one step during which no other step of this kind for userId runs, from
    // any thread or server process: what work reads of the user's storage stays true until
    // its writes are in. Every call that changes the user's stored bytes is such a step
    // itself. The calls work makes on this store (on this thread) belong to the step, which
    // is kept when work answers Ok and undone otherwise.
    virtual StoreStatus lockedForUser(const QString& userId, const std::function<StoreStatus()>& work) = 0;

    // Stores release with its file read from content to the end, all of it or nothing;
    // release.size is ignored (the bytes read count).
    virtual StoreStatus publishRelease(const Release& release, QIODevice& content) = 0;
    // The release published last for app.
    virtual Stored<Release> latestRelease(const QString& app) = 0;
    virtual Stored<Release> release(const QString& app, const QString& version) = 0;
    // Chunk `index` (from 0) of a release's file, at most kReleaseChunkBytes; NotFound past
    // the last one. The chunks in order are the file.
    virtual Stored<QByteArray> releaseChunk(const QString& app, const QString& version, int index) = 0;

    // A random 32-byte key kept in the database, made on first use, so that every
    // server process sharing the database agrees on it.
    virtual Stored<QByteArray> secret(const QString& name) = 0;
};

// Opens the store a database setting names: "postgresql://user:password@host:port/db",
// "sqlite:PATH", or empty for the SQLite file under dataDir. Brings the schema up to date.
// On failure returns null and sets error to a sentence for the operator.
std::unique_ptr<Store> openStore(const QString& database, const QString& dataDir, QString* error);

} // namespace lumora
