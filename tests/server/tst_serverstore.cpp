// The store on both backends: SQLite in a temporary folder and the PostgreSQL that the test
// command starts (LUMORA_TEST_POSTGRES).
#include "crypto.h"
#include "diagramdocument.h"
#include "diagramhistory.h"
#include "migrations.h"
#include "servertestkit.h"
#include "sqlconnector.h"
#include "store.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <thread>
#include <tuple>
#include <vector>

using namespace lumora;

// Checks the store on SQLite and PostgreSQL: accounts, tokens and sessions, login-attempt
// counting, diagrams and the drive, the per-user count of stored bytes, releases cut into chunks,
// concurrent writes, reopening, and file modes. Most tests take one data row per backend from
// backends() and open that row's store with OPEN_STORE, which skips PostgreSQL rows when
// LUMORA_TEST_POSTGRES is not set. The PostgreSQL database is shared between tests and runs, so
// users, apps and keys carry random ids. Tests of upgrades make a database of their own with
// freshDatabase, migrate it only to an older schema version, write rows with plain SQL as that
// version would have, then open a Store to run the remaining steps and check what they made of the
// data; a scope guard drops the database afterwards. m_dir holds the SQLite files and is handed to
// every connector and store as the data folder.
class TestServerStore : public QObject {
    Q_OBJECT

private slots:
    void accounts_data() { backends(); }
    void accounts();
    void tokens_data() { backends(); }
    void tokens();
    void loginAttempts_data() { backends(); }
    void loginAttempts();
    void diagramsBelongToTheirOwner_data() { backends(); }
    void diagramsBelongToTheirOwner();
    void driveKeepsOneFilePerDiagram_data() { backends(); }
    void driveKeepsOneFilePerDiagram();
    void storedBytes_data() { backends(); }
    void storedBytes();
    void storedBytesFollowEveryWrite_data();
    void storedBytesFollowEveryWrite();
    void storedBytesCountedFromEarlierData_data() { backends(); }
    void storedBytesCountedFromEarlierData();
    void storedBytesCountHistoryFromEarlierCounts_data() { backends(); }
    void storedBytesCountHistoryFromEarlierCounts();
    void releasesAndSecrets_data() { backends(); }
    void releasesAndSecrets();
    void releaseFilesAreChunked_data();
    void releaseFilesAreChunked();
    void releasesFromBeforeChunksAreCutUp_data() { backends(); }
    void releasesFromBeforeChunksAreCutUp();
    void concurrentSavesFromManyThreads_data() { backends(); }
    void concurrentSavesFromManyThreads();
    void reopeningKeepsDataAndSchema_data() { backends(); }
    void reopeningKeepsDataAndSchema();
    void filesArePrivate_data();
    void filesArePrivate();

private:
    // Adds the rows of addDatabaseRows: one per backend, tagged "sqlite" or "postgresql", with the
    // database setting in a column named "database" that some tests fetch.
    void backends();
    // The store of the current data row; skips the test when that backend is not available.
    std::unique_ptr<Store> open();
    // Adds an account with a random id and address and returns its id, or an empty string if the
    // store refused it.
    QString user(Store& store);
    // A database of its own with no tables yet, as a setting; empty when none could be made.
    QString freshDatabase(const QString& database);
    // Does nothing for SQLite, whose file goes with m_dir; for PostgreSQL drops the database named
    // by the path of the setting freshDatabase returned.
    void dropFreshDatabase(const QString& database, const QString& setting);

    // Temporary folder for SQLite files and data folders; removed with the test object.
    QTemporaryDir m_dir;
};

void TestServerStore::backends()
{
    addDatabaseRows();
}

std::unique_ptr<Store> TestServerStore::open()
{
    // Opens the store of the current row with m_dir as its data folder.
    return openRowStore(m_dir.path());
}

namespace {

// A checked document as a save hands it to the store.
QByteArray document(const QJsonArray& nodes, const QJsonArray& edges = {})
{
    return QJsonDocument(QJsonObject { { "nodes", nodes }, { "edges", edges } }).toJson();
}

// The schema version whose releases kept each file whole in one row.
constexpr int kBeforeReleaseChunks = 4;
// The schema version whose users did not count their stored bytes.
constexpr int kBeforeStoredBytes = 5;
// The schema version whose count left out revisions and the trash.
constexpr int kBeforeCountedHistory = 6;

// Bytes that differ from one chunk to the next and within each.
QByteArray patterned(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / kReleaseChunkBytes) % 251);
    return bytes;
}

StoreStatus publish(Store& store, const Release& release, QByteArray content)
{
    // The buffer reads the copy taken by value and must be open before publishRelease reads from
    // it.
    QBuffer buffer(&content);
    buffer.open(QIODevice::ReadOnly);
    return store.publishRelease(release, buffer);
}

// A release's file put together from its chunks, as a download sends it.
QByteArray releaseFile(Store& store, const QString& app, const QString& version)
{
    QByteArray file;
    // Asks for chunks 0, 1, 2, … until the first one not found, so a file stored with no chunks
    // comes back empty.
    for (int i = 0;; ++i) {
        const Stored<QByteArray> chunk = store.releaseChunk(app, version, i);
        if (!chunk.ok())
            return file;
        file += chunk.value;
    }
}

} // namespace

// A macro rather than a function because QSKIP and QVERIFY must return from the test that uses it.
#define OPEN_STORE(store)                                                                                    \
    if (QByteArray(QTest::currentDataTag()).startsWith("postgresql")                                         \
        && qEnvironmentVariable("LUMORA_TEST_POSTGRES").isEmpty())                                           \
        QSKIP("LUMORA_TEST_POSTGRES is not set; scripts/test starts a PostgreSQL and sets it.");             \
    std::unique_ptr<Store> store = open();                                                                   \
    QVERIFY(store)

QString TestServerStore::user(Store& store)
{
    // Fields in order: id, address, name, plan label, suite flag, password hash; random id and
    // address keep runs apart in a shared database.
    const UserRecord record { randomId(), randomId() + "@example.org", "Name", "Plan", false, "hash" };
    return store.addUser(record) == StoreStatus::Ok ? record.id : QString();
}

QString TestServerStore::freshDatabase(const QString& database)
{
    // The process id and a running count keep names apart between calls and between test processes
    // sharing one server.
    static int made = 0;
    const QString name = QStringLiteral("fresh%1_%2").arg(QCoreApplication::applicationPid()).arg(++made);
    // SQLite needs no server: a new file path in m_dir is a new, empty database.
    if (database.isEmpty())
        return "sqlite:" + m_dir.filePath(name + ".db");
    QString error;
    auto connector = SqlConnector::fromSetting(database, m_dir.path(), &error);
    QSqlQuery create(connector->connection());
    // A refused CREATE DATABASE yields an empty setting, which every caller checks with QVERIFY.
    if (!create.exec("CREATE DATABASE " + name))
        return {};
    QUrl url(database);
    // Same server and credentials, with the path naming the new database.
    url.setPath("/" + name);
    return url.toString();
}

void TestServerStore::dropFreshDatabase(const QString& database, const QString& setting)
{
    if (database.isEmpty())
        return;
    QString error;
    auto connector = SqlConnector::fromSetting(database, m_dir.path(), &error);
    // WITH (FORCE) lets the drop proceed while connections to the database are still open.
    QSqlQuery(connector->connection()).exec("DROP DATABASE " + QUrl(setting).path().mid(1) + " WITH (FORCE)");
}

void TestServerStore::accounts()
{
    OPEN_STORE(store);
    const QString email = randomId() + "@example.org";
    const UserRecord ivy { randomId(), email, "Ivy Ink", "Team", true, "hash-1" };
    QCOMPARE(store->addUser(ivy), StoreStatus::Ok);
    // A second account with the same address is refused as a duplicate whatever its other fields.
    QCOMPARE(
        store->addUser(UserRecord { randomId(), email, "Other", "", false, "h" }), StoreStatus::Duplicate);

    const Stored<UserRecord> found = store->userByEmail(email);
    QVERIFY(found.ok());
    QCOMPARE(found.value.id, ivy.id);
    QCOMPARE(found.value.name, QString("Ivy Ink"));
    QCOMPARE(found.value.planLabel, QString("Team"));
    QCOMPARE(found.value.suiteIncluded, true);
    QCOMPARE(store->userById(ivy.id).value.email, email);
    // An unknown address is NotFound, not an error.
    QCOMPARE(store->userByEmail("missing@example.org").status, StoreStatus::NotFound);
    QCOMPARE(store->setPasswordHash(ivy.id, "hash-2"), StoreStatus::Ok);
    QCOMPARE(store->userById(ivy.id).value.passwordHash, QString("hash-2"));
    const QList<UserRecord> all = store->users().value;
    QVERIFY(std::any_of(all.begin(), all.end(), [&](const UserRecord& u) { return u.id == ivy.id; }));
}

void TestServerStore::tokens()
{
    OPEN_STORE(store);
    const QString owner = user(*store);
    const qint64 now = nowMicros();
    // Store times are in microseconds, so a minute is 60,000,000.
    const qint64 minute = 60 * 1000000;
    // Only the hash of a token is stored and looked up.
    const QString live = tokenHash(newToken());
    const QString other = tokenHash(newToken());
    const QString old = tokenHash(newToken());
    QCOMPARE(store->addToken(
                 live, owner, SignInSession { now, now, now + 10 * minute, "LumoraDraw/0.3.0 (Linux)", {} }),
        StoreStatus::Ok);
    QCOMPARE(store->addToken(other, owner, SignInSession { now, now, now + 10 * minute, "curl/8.0", {} }),
        StoreStatus::Ok);
    QCOMPARE(
        store->addToken(old, owner, SignInSession { now - 2, now - 2, now - 1, "old", {} }), StoreStatus::Ok);
    // The token that expired at now - 1 no longer finds its user.
    QCOMPARE(store->userForToken(old, now, minute).status, StoreStatus::NotFound);

    // A use within the resolution is not written; a later one is.
    QCOMPARE(store->userForToken(live, now + minute / 2, minute).value, owner);
    QCOMPARE(store->userForToken(live, now + 2 * minute, minute).value, owner);
    const QList<SignInSession> sessions = store->sessions(owner, now).value;
    // The expired session is left out, leaving the two live ones, LumoraDraw's expected first.
    QCOMPARE(sessions.size(), 2);
    QCOMPARE(sessions[0].clientLabel, QString("LumoraDraw/0.3.0 (Linux)"));
    QCOMPARE(sessions[0].createdAt, now);
    QCOMPARE(sessions[0].lastUsedAt, now + 2 * minute);
    QCOMPARE(sessions[0].expiresAt, now + 10 * minute);
    QCOMPARE(sessions[1].clientLabel, QString("curl/8.0"));

    // The purge removes the expired token, so revoking it afterwards finds nothing.
    QCOMPARE(store->purgeExpired(now, 0), StoreStatus::Ok);
    QCOMPARE(store->revokeToken(old), StoreStatus::NotFound);
    QCOMPARE(store->revokeToken(other), StoreStatus::Ok);
    // Revoking an already revoked token is NotFound.
    QCOMPARE(store->revokeToken(other), StoreStatus::NotFound);
    QCOMPARE(store->userForToken(other, now, minute).status, StoreStatus::NotFound);
    QCOMPARE(store->userForToken(live, now, minute).value, owner);
    // Ends every session of the user at once.
    QCOMPARE(store->revokeTokens(owner), StoreStatus::Ok);
    QCOMPARE(store->userForToken(live, now, minute).status, StoreStatus::NotFound);
    QCOMPARE(store->sessions(owner, now).value.size(), 0);
}

void TestServerStore::loginAttempts()
{
    OPEN_STORE(store);
    const QString key = "email:" + randomId();
    // Trace of the counter: 1000 and 2000 count 1 and 2; the uncount takes it back to 1, so 2500
    // counts 2.
    QCOMPARE(store->countLoginAttempt(key, 1000, 0).value, 1);
    QCOMPARE(store->countLoginAttempt(key, 2000, 0).value, 2);
    QCOMPARE(store->uncountLoginAttempt(key), StoreStatus::Ok);
    QCOMPARE(store->countLoginAttempt(key, 2500, 0).value, 2);
    // Once the window has moved past its start, counting starts again.
    QCOMPARE(store->countLoginAttempt(key, 3000, 1500).value, 1);
    QCOMPARE(store->clearLoginFailures(key), StoreStatus::Ok);
    // After clearing, 4000 begins a window and 5000 adds to it.
    QCOMPARE(store->countLoginAttempt(key, 4000, 1500).value, 1);
    QCOMPARE(store->countLoginAttempt(key, 5000, 1500).value, 2);
    // A cutoff of 4000 keeps the window begun at 4000, so 6000 counts 3; a cutoff of 4001 removes
    // it and 7000 counts 1.
    QCOMPARE(store->purgeExpired(0, 4000), StoreStatus::Ok);
    QCOMPARE(store->countLoginAttempt(key, 6000, 4000).value, 3);
    QCOMPARE(store->purgeExpired(0, 4001), StoreStatus::Ok);
    QCOMPARE(store->countLoginAttempt(key, 7000, 0).value, 1);
}

void TestServerStore::diagramsBelongToTheirOwner()
{
    OPEN_STORE(store);
    const QString owner = user(*store);
    const QString other = user(*store);
    // A node with a field of mixed kinds and a null, which must come back unchanged.
    const QJsonArray nodes { QJsonObject {
        { "id", "a" }, { "odd", QJsonArray { 1, "two", QJsonValue::Null } } } };
    const Stored<StoredDiagram> created = store->createDiagram(owner, "Mine", nodes, {});
    QVERIFY(created.ok());
    QCOMPARE(created.value.nodeCount, 1);

    // Another user sees NotFound, the same answer as for a diagram that does not exist, for
    // reading, updating, deleting and listing.
    QCOMPARE(store->diagram(other, created.value.id).status, StoreStatus::NotFound);
    QCOMPARE(store->updateDiagram(other, created.value.id, "Taken", document({}), 0).status,
        StoreStatus::NotFound);
    QCOMPARE(store->deleteDiagram(other, created.value.id), StoreStatus::NotFound);
    QVERIFY(store->diagrams(other).value.isEmpty());

    const QJsonArray edges { QJsonObject { { "from", "a" }, { "to", "a" } } };
    // Two nodes and an edge; the number passed last matches the node count here.
    QVERIFY(store->updateDiagram(owner, created.value.id, "Renamed", document(nodes + nodes, edges), 2).ok());
    const StoredDiagram loaded = store->diagram(owner, created.value.id).value;
    QCOMPARE(loaded.title, QString("Renamed"));
    QCOMPARE(loaded.nodes, nodes + nodes);
    QCOMPARE(loaded.edges, edges);
    QCOMPARE(loaded.nodeCount, 2);
    // One update after creation brings the revision from 1 to 2.
    QCOMPARE(loaded.revision, 2);
    const QList<DiagramSummary> list = store->diagrams(owner).value;
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.first().title, QString("Renamed"));
    QCOMPARE(store->deleteDiagram(owner, created.value.id), StoreStatus::Ok);
    QCOMPARE(store->diagram(owner, created.value.id).status, StoreStatus::NotFound);
}

void TestServerStore::driveKeepsOneFilePerDiagram()
{
    OPEN_STORE(store);
    const QString owner = user(*store);
    const QString diagram = store->createDiagram(owner, "Drawn", {}, {}).value.id;
    const Stored<DriveFile> first = store->saveDiagramToDrive(owner, diagram);
    QVERIFY(first.ok());
    store->updateDiagram(owner, diagram, "Drawn again", document({}), 0);
    const Stored<DriveFile> second = store->saveDiagramToDrive(owner, diagram);
    // Saving the same diagram to the drive again updates its one file instead of adding another.
    QCOMPARE(second.value.id, first.value.id);
    // A user who does not own the diagram cannot copy it to the drive.
    QCOMPARE(store->saveDiagramToDrive(user(*store), diagram).status, StoreStatus::NotFound);

    // The length is given so the bytes after the embedded NUL are kept; the content must come back
    // byte for byte.
    const QByteArray binary("PK\x03\x04\x00\xff visio/", 15);
    const Stored<DriveFile> added = store->addDriveFile(owner, "Plan", "vsdx", binary);
    QVERIFY(added.ok());
    QCOMPARE(store->driveFile(owner, added.value.id).value.content, binary);
    const DriveFile saved = store->driveFile(owner, first.value.id).value;
    QCOMPARE(saved.kind, QString("native"));
    // The drive copy took the diagram's title as of the second save.
    QCOMPARE(saved.title, QString("Drawn again"));
    // The diagram's copy and the upload.
    QCOMPARE(store->driveFiles(owner).value.size(), 2);
}

void TestServerStore::storedBytes()
{
    OPEN_STORE(store);
    const QString owner = user(*store);
    QCOMPARE(store->storedBytes(owner).value, 0);
    const QString first = store->createDiagram(owner, "First", {}, {}).value.id;
    // The document and its first revision.
    const qint64 empty = store->storedBytes(owner).value;
    // A new diagram counts its empty document and its first revision, each storedDocument({}, {})
    // in size.
    QCOMPARE(empty, 2 * storedDocument({}, {}).size());
    const QByteArray text = document(QJsonArray { QJsonObject { { "text", "Grüße" } } });
    QVERIFY(store->updateDiagram(owner, first, "First", text, 1).ok());
    // The update replaces the document and adds no revision: one empty document's size plus the
    // new text.
    const qint64 updated = empty / 2 + text.size();
    QCOMPARE(store->storedBytes(owner).value, updated);
    QVERIFY(store->addDriveFile(owner, "Plan", "vsdx", QByteArray(1000, 'x')).ok());
    const QString second = store->createDiagram(owner, "Second", {}, {}).value.id;
    // Adds the 1000-byte upload and the second diagram's document and first revision.
    QCOMPARE(store->storedBytes(owner).value, updated + 1000 + empty);
    // The trash still counts; deleting from it frees the room.
    QCOMPARE(store->moveToTrash(owner, second), StoreStatus::Ok);
    QCOMPARE(store->storedBytes(owner).value, updated + 1000 + empty);
    // first is not in the trash, so it cannot be deleted from there.
    QCOMPARE(store->deleteFromTrash(owner, first), StoreStatus::NotFound);
    QCOMPARE(store->deleteFromTrash(owner, second), StoreStatus::Ok);
    QCOMPARE(store->storedBytes(owner).value, updated + 1000);
    QCOMPARE(store->storedBytes(user(*store)).value, 0);
    // An unknown user is NotFound, while a user who stores nothing has 0.
    QCOMPARE(store->storedBytes(randomId()).status, StoreStatus::NotFound);
}

namespace {

// 2000-01-01: older than anything else in a shared test database, so thinning from a few
// weeks later reaches this history alone.
constexpr qint64 kLongAgo = 946684800LL * 1000000;

// What the writes of storedBytesFollowEveryWrite start from: a user with a diagram that has
// a history and a drive copy, one without either, one in the trash and an uploaded drive
// file; and someone else with a diagram of their own.
struct Storage {
    // The store every write goes to, and the history that saves revisions through it.
    Store& store;
    DiagramHistory history;
    QString owner;
    // Diagram with three revisions dated from kLongAgo and a drive copy.
    QString saved;
    // Diagram with neither history nor a drive copy.
    QString plain;
    QString trashed;
    // Another user, whose count must not move with the owner's writes.
    QString bystander;
    // The bystander's diagram, on which the owner's writes must fail.
    QString theirs;
};

SaveResult saveNodes(Storage& s, int nodes, qint64 at)
{
    const QByteArray text = storedDocument(someNodes(nodes), {});
    // Saves through the history, so each call adds a revision as well as replacing the document.
    return s.history.save(s.owner, s.saved, "Saved", text, nodes, {}, "test", at);
}

// Every kind of write that changes what a user stores (or must not), each answering whether
// it did what it was asked.
const QList<std::pair<const char*, std::function<bool(Storage&)>>>& storageWrites()
{
    // Static so the indexes that storedBytesFollowEveryWrite_data puts in its rows name the same
    // writes when the test runs.
    static const QList<std::pair<const char*, std::function<bool(Storage&)>>> writes {
        { "create a diagram",
            [](Storage& s) { return s.store.createDiagram(s.owner, "New", someNodes(7), {}).ok(); } },
        { "save a larger revision",
            [](Storage& s) { return saveNodes(s, 40, nowMicros()).status == StoreStatus::Ok; } },
        { "save a smaller revision",
            [](Storage& s) { return saveNodes(s, 1, nowMicros()).status == StoreStatus::Ok; } },
        { "save on a stale revision",
            [](Storage& s) {
                const QByteArray text = storedDocument(someNodes(50), {});
                // Commits on top of revision 1 while saved is already past it, so the store must
                // answer Conflict and count nothing.
                return s.store.commitRevision(s.owner, s.saved, 1, "Stale", text, 50,
                           RevisionRecord { { 2, "Stale", 50, nowMicros(), {} }, 0, 0, text })
                    == StoreStatus::Conflict;
            } },
        { "update a diagram",
            [](Storage& s) {
                return s.store.updateDiagram(s.owner, s.plain, "Plain", storedDocument(someNodes(9), {}), 9)
                    .ok();
            } },
        { "restore a revision",
            [](Storage& s) {
                return s.history.restore(s.owner, s.saved, 2, {}, "test", nowMicros()).status
                    == StoreStatus::Ok;
            } },
        { "thin the history", [](Storage& s) { return s.history.thin(kLongAgo + 40 * kMicrosPerDay) > 0; } },
        { "move to the trash",
            [](Storage& s) { return s.store.moveToTrash(s.owner, s.saved) == StoreStatus::Ok; } },
        { "restore from the trash",
            [](Storage& s) { return s.store.restoreDiagram(s.owner, s.trashed) == StoreStatus::Ok; } },
        { "purge the trash", [](Storage& s) { return s.store.purgeTrash(nowMicros() + 1).value > 0; } },
        { "delete a diagram",
            [](Storage& s) { return s.store.deleteDiagram(s.owner, s.saved) == StoreStatus::Ok; } },
        { "delete a diagram in the trash",
            [](Storage& s) { return s.store.deleteDiagram(s.owner, s.trashed) == StoreStatus::Ok; } },
        { "delete from the trash",
            [](Storage& s) {
                // saved is not in the trash and is refused; trashed is.
                return s.store.deleteFromTrash(s.owner, s.saved) == StoreStatus::NotFound
                    && s.store.deleteFromTrash(s.owner, s.trashed) == StoreStatus::Ok;
            } },
        { "copy to the drive", [](Storage& s) { return s.store.saveDiagramToDrive(s.owner, s.plain).ok(); } },
        { "copy a larger diagram to the drive again",
            [](Storage& s) {
                // The document grows to 60 nodes before the second copy, so the drive file grows
                // too.
                return saveNodes(s, 60, nowMicros()).status == StoreStatus::Ok
                    && s.store.saveDiagramToDrive(s.owner, s.saved).ok();
            } },
        { "upload a drive file",
            [](Storage& s) {
                return s.store.addDriveFile(s.owner, "Scan", "vsdx", QByteArray(3000, 's')).ok();
            } },
        { "writes the quota undoes",
            [](Storage& s) {
                // The callback writes three times and answers Conflict; lockedForUser must pass
                // that answer on, and the count afterwards must still equal what the tables hold.
                return s.store.lockedForUser(s.owner, [&] {
                    s.store.addDriveFile(s.owner, "Scan", "vsdx", QByteArray(3000, 's'));
                    s.store.createDiagram(s.owner, "New", someNodes(7), {});
                    s.store.moveToTrash(s.owner, s.plain);
                    return StoreStatus::Conflict;
                }) == StoreStatus::Conflict;
            } },
        { "someone else's diagram",
            [](Storage& s) {
                // theirs belongs to the bystander, so each of the three writes is NotFound.
                return s.store.moveToTrash(s.owner, s.theirs) == StoreStatus::NotFound
                    && s.store.deleteDiagram(s.owner, s.theirs) == StoreStatus::NotFound
                    && s.store.saveDiagramToDrive(s.owner, s.theirs).status == StoreStatus::NotFound;
            } },
        { "delete the account", [](Storage& s) { return s.store.deleteUser(s.owner) == StoreStatus::Ok; } },
    };
    return writes;
}

} // namespace

void TestServerStore::storedBytesFollowEveryWrite_data()
{
    QTest::addColumn<QString>("database");
    // Index into storageWrites.
    QTest::addColumn<int>("write");
    const QStringList databases { QString(), qEnvironmentVariable("LUMORA_TEST_POSTGRES") };
    // One row per backend and write, tagged "backend: write", which OPEN_STORE reads for the
    // backend.
    for (const char* backend : { "sqlite", "postgresql" })
        for (int i = 0; i < storageWrites().size(); ++i)
            QTest::addRow("%s: %s", backend, storageWrites().at(i).first)
                << databases.at(QByteArray(backend) == "sqlite" ? 0 : 1) << i;
}

void TestServerStore::storedBytesFollowEveryWrite()
{
    OPEN_STORE(store);
    QFETCH(int, write);
    // Fields in declaration order; the owner and bystander are made here, the diagram ids below.
    Storage s { *store, DiagramHistory(*store), user(*store), {}, {}, {}, user(*store), {} };
    s.saved = store->createDiagram(s.owner, "Saved", someNodes(20), {}).value.id;
    for (int i = 0; i < 3; ++i)
        QCOMPARE(saveNodes(s, 20 + i, kLongAgo + i * 10 * 60 * 1000000LL).status, StoreStatus::Ok);
    QVERIFY(store->saveDiagramToDrive(s.owner, s.saved).ok());
    s.plain = store->createDiagram(s.owner, "Plain", someNodes(5), {}).value.id;
    s.trashed = store->createDiagram(s.owner, "Trashed", someNodes(30), {}).value.id;
    QCOMPARE(store->moveToTrash(s.owner, s.trashed), StoreStatus::Ok);
    QVERIFY(store->addDriveFile(s.owner, "Notes", "native", QByteArray(500, 'n')).ok());
    s.theirs = store->createDiagram(s.bystander, "Theirs", someNodes(12), {}).value.id;
    const qint64 before = store->storedBytes(s.owner).value;
    // summedStoredBytes adds up what the tables hold; the kept count must agree before any write,
    // or a mismatch after would prove nothing.
    QCOMPARE(before, summedStoredBytes(m_dir.path(), s.owner));

    QVERIFY(storageWrites().at(write).second(s));
    const Stored<qint64> after = store->storedBytes(s.owner);
    // Thinning and the purge free room: the count goes down with them.
    if (QByteArray(QTest::currentDataTag()).contains("thin")
        || QByteArray(QTest::currentDataTag()).contains("purge"))
        QVERIFY2(after.value < before, qPrintable(QString("%1 then %2").arg(before).arg(after.value)));
    // After the account's deletion, nothing stored for it may remain in any table.
    if (after.status == StoreStatus::NotFound) // the account is gone, with all it kept
        QCOMPARE(summedStoredBytes(m_dir.path(), s.owner), 0);
    else
        QCOMPARE(after.value, summedStoredBytes(m_dir.path(), s.owner));
    // The bystander's count stays right and above zero whatever the owner did.
    QCOMPARE(store->storedBytes(s.bystander).value, summedStoredBytes(m_dir.path(), s.bystander));
    QVERIFY(store->storedBytes(s.bystander).value > 0);
}

void TestServerStore::storedBytesCountedFromEarlierData()
{
    QFETCH(QString, database);
    // Without the variable the PostgreSQL row has no setting; freshDatabase would make a SQLite
    // file instead.
    if (QByteArray(QTest::currentDataTag()) == "postgresql" && database.isEmpty())
        QSKIP("LUMORA_TEST_POSTGRES is not set; scripts/test starts a PostgreSQL and sets it.");
    const QString setting = freshDatabase(database);
    QVERIFY(!setting.isEmpty());
    // Drops the database however the test ends.
    const auto dropDatabase = qScopeGuard([&] { dropFreshDatabase(database, setting); });
    const QByteArray document = storedDocument(QJsonArray { QJsonObject { { "text", "Grüße" } } }, {});
    const QByteArray file(1234, 'f');
    {
        QString error;
        auto connector = SqlConnector::fromSetting(setting, m_dir.path(), &error);
        QVERIFY2(connector, qPrintable(error));
        // Stops at the version before users counted their stored bytes, so the store has to
        // compute the counts on opening.
        QVERIFY2(migrateSchema(connector->connection(), connector->backend(), &error, kBeforeStoredBytes),
            qPrintable(error));
        QSqlQuery insert(connector->connection());
        for (const char* id : { "ann", "bob", "cy" })
            QVERIFY2(
                insert.exec(QString("INSERT INTO users (id, email, name, plan_label, suite_included, "
                                    "password_hash, created_at) VALUES ('%1', '%1@example.org', '', '', 0, "
                                    "'-', 0)")
                                .arg(id)),
                qPrintable(insert.lastError().text()));
        // Ann: two diagrams, one in the trash, and a drive file; Bob: one diagram; Cy: nothing.
        QVERIFY(insert.prepare(
            "INSERT INTO diagrams (id, owner_id, title, document, node_count, revision, "
            "created_at, updated_at, size_bytes, deleted_at) VALUES (?, ?, '', ?, 1, 1, 0, 0, ?, ?)"));
        // d2 has a deleted_at and so is in the trash; d1 and d3 are not.
        for (const auto& [id, owner, deletedAt] : { std::tuple { "d1", "ann", QVariant() },
                 std::tuple { "d2", "ann", QVariant(qint64(5)) }, std::tuple { "d3", "bob", QVariant() } }) {
            insert.addBindValue(QString(id));
            insert.addBindValue(QString(owner));
            insert.addBindValue(QString::fromUtf8(document));
            insert.addBindValue(document.size());
            // A typed null, so the column gets NULL on both backends.
            insert.addBindValue(deletedAt.isValid() ? deletedAt : QVariant(QMetaType::fromType<qint64>()));
            QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
        }
        QVERIFY(insert.prepare("INSERT INTO drive_files (id, owner_id, title, kind, content, created_at, "
                               "updated_at, size_bytes) VALUES ('f1', 'ann', '', 'vsdx', ?, 0, 0, ?)"));
        insert.addBindValue(file);
        insert.addBindValue(file.size());
        QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
    }
    QString error;
    // Opening runs the remaining migration steps on the rows written above.
    std::unique_ptr<Store> store = openStore(setting, m_dir.path(), &error);
    QVERIFY2(store, qPrintable(error));
    // Ann's diagram in the trash counts too.
    QCOMPARE(store->storedBytes("ann").value, 2 * document.size() + file.size());
    QCOMPARE(store->storedBytes("bob").value, document.size());
    QCOMPARE(store->storedBytes("cy").value, 0);
}

void TestServerStore::storedBytesCountHistoryFromEarlierCounts()
{
    QFETCH(QString, database);
    if (QByteArray(QTest::currentDataTag()) == "postgresql" && database.isEmpty())
        QSKIP("LUMORA_TEST_POSTGRES is not set; scripts/test starts a PostgreSQL and sets it.");
    const QString setting = freshDatabase(database);
    QVERIFY(!setting.isEmpty());
    const auto dropDatabase = qScopeGuard([&] { dropFreshDatabase(database, setting); });
    QString error;
    auto connector = SqlConnector::fromSetting(setting, m_dir.path(), &error);
    QVERIFY2(connector, qPrintable(error));
    QSqlQuery q(connector->connection());
    // Recounts straight from the tables: every document, trashed or not, plus every revision's
    // content, plus the drive files; -1 if the query fails.
    const auto summed = [&](const QString& owner) {
        q.prepare(
            "SELECT (SELECT SUM(size_bytes) FROM diagrams WHERE owner_id = ?) + (SELECT "
            "COALESCE(SUM(LENGTH(r.content)), 0) FROM revisions r JOIN diagrams d ON d.id = r.diagram_id "
            "WHERE d.owner_id = ?) + (SELECT COALESCE(SUM(size_bytes), 0) FROM drive_files "
            "WHERE owner_id = ?)");
        for (int i = 0; i < 3; ++i)
            q.addBindValue(owner);
        return q.exec() && q.next() ? q.value(0).toLongLong() : -1;
    };
    QString ann;
    QString bob;
    QString trashed;
    {
        std::unique_ptr<Store> earlier = openStore(setting, m_dir.path(), &error);
        QVERIFY2(earlier, qPrintable(error));
        ann = user(*earlier);
        bob = user(*earlier);
        DiagramHistory history(*earlier);
        const QString kept = earlier->createDiagram(ann, "Kept", someNodes(10), {}).value.id;
        for (int i = 0; i < 3; ++i)
            QCOMPARE(history
                         .save(ann, kept, "Kept", storedDocument(someNodes(11 + i), {}), 11 + i, {}, "test",
                             nowMicros())
                         .status,
                StoreStatus::Ok);
        trashed = earlier->createDiagram(ann, "Trashed", someNodes(30), {}).value.id;
        QCOMPARE(earlier->moveToTrash(ann, trashed), StoreStatus::Ok);
        QVERIFY(earlier->addDriveFile(ann, "Scan", "vsdx", QByteArray(700, 's')).ok());
        QVERIFY(earlier->createDiagram(bob, "Bob's", someNodes(4), {}).ok());
    }
    // The step that counts history and trash changes no table, so a database from before it
    // is this one without the step's row, counted as that version counted: documents
    // outside the trash and drive files.
    QVERIFY2(
        q.exec(QString("DELETE FROM schema_migrations WHERE version = %1").arg(kBeforeCountedHistory + 1)),
        qPrintable(q.lastError().text()));
    QVERIFY2(
        q.exec("UPDATE users SET stored_bytes = (SELECT COALESCE(SUM(size_bytes), 0) FROM diagrams "
               "WHERE owner_id = users.id AND deleted_at IS NULL) + (SELECT COALESCE(SUM(size_bytes), 0) "
               "FROM drive_files WHERE owner_id = users.id)"),
        qPrintable(q.lastError().text()));
    // Reopening runs the removed step again, which must recount each user's bytes.
    std::unique_ptr<Store> store = openStore(setting, m_dir.path(), &error);
    QVERIFY2(store, qPrintable(error));
    for (const QString& owner : { ann, bob }) {
        const qint64 sum = summed(owner);
        QVERIFY(sum > 0);
        // A bare store would count only what the old update set, which leaves out revisions and
        // the trashed diagram.
        QCOMPARE(store->storedBytes(owner).value, sum);
    }
    // Deleting from the trash frees what the trashed diagram and its history took.
    QCOMPARE(store->deleteFromTrash(ann, trashed), StoreStatus::Ok);
    QCOMPARE(store->storedBytes(ann).value, summed(ann));
}

void TestServerStore::releasesAndSecrets()
{
    OPEN_STORE(store);
    const QString app = "app" + randomId().left(8);
    QCOMPARE(store->latestRelease(app).status, StoreStatus::NotFound);
    // A two-byte file starting with a NUL, published as 1.0.
    QCOMPARE(publish(*store, { app, "1.0", "a.zip", 0, 0 }, QByteArray("\x00\x01", 2)), StoreStatus::Ok);
    QCOMPARE(publish(*store, { app, "0.9", "b.zip", 0, 0 }, "b"), StoreStatus::Ok);
    // A second file for a version already published is a duplicate.
    QCOMPARE(publish(*store, { app, "0.9", "c.zip", 0, 0 }, "c"), StoreStatus::Duplicate);
    // 0.9 was published after 1.0 and is answered as the latest, though its version string is
    // lower.
    QCOMPARE(store->latestRelease(app).value.version, QString("0.9"));
    // The size comes from the content, not from the 0 passed in the release.
    QCOMPARE(store->latestRelease(app).value.size, 1);
    QCOMPARE(store->release(app, "1.0").value.fileName, QString("a.zip"));
    QCOMPARE(releaseFile(*store, app, "1.0"), QByteArray("\x00\x01", 2));
    QCOMPARE(releaseFile(*store, app, "0.9"), QByteArray("b"));

    const QByteArray key = store->secret("test-key").value;
    // A secret asked for by a new name is made with 32 bytes; asked for again it is the same.
    QCOMPARE(key.size(), 32);
    QCOMPARE(store->secret("test-key").value, key);
}

void TestServerStore::releaseFilesAreChunked_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("chunks");
    const QStringList databases { QString(), qEnvironmentVariable("LUMORA_TEST_POSTGRES") };
    for (const char* backend : { "sqlite", "postgresql" }) {
        const QString database = databases.at(QByteArray(backend) == "sqlite" ? 0 : 1);
        // With chunk size C: 0 bytes make no chunk, C one, C + 1 two, and 5C/2 three, the last of
        // them C/2 bytes.
        QTest::addRow("%s, empty", backend) << database << qint64(0) << 0;
        QTest::addRow("%s, one chunk exactly", backend) << database << kReleaseChunkBytes << 1;
        QTest::addRow("%s, a byte more", backend) << database << kReleaseChunkBytes + 1 << 2;
        QTest::addRow("%s, two and a half", backend) << database << 5 * kReleaseChunkBytes / 2 << 3;
    }
}

void TestServerStore::releaseFilesAreChunked()
{
    OPEN_STORE(store);
    QFETCH(qint64, size);
    QFETCH(int, chunks);
    const QString app = "app" + randomId().left(8);
    const QByteArray file = patterned(size);
    QCOMPARE(publish(*store, { app, "1.0", "f.bin", 0, 0 }, file), StoreStatus::Ok);
    QCOMPARE(store->release(app, "1.0").value.size, size);
    for (int i = 0; i < chunks; ++i)
        QCOMPARE(
            store->releaseChunk(app, "1.0", i).value, file.mid(i * kReleaseChunkBytes, kReleaseChunkBytes));
    // Asking one past the last chunk is NotFound, which releaseFile relies on to stop.
    QCOMPARE(store->releaseChunk(app, "1.0", chunks).status, StoreStatus::NotFound);
}

void TestServerStore::releasesFromBeforeChunksAreCutUp()
{
    QFETCH(QString, database);
    if (QByteArray(QTest::currentDataTag()) == "postgresql" && database.isEmpty())
        QSKIP("LUMORA_TEST_POSTGRES is not set; scripts/test starts a PostgreSQL and sets it.");
    const QString setting = freshDatabase(database);
    QVERIFY(!setting.isEmpty());
    const auto dropDatabase = qScopeGuard([&] { dropFreshDatabase(database, setting); });
    // Files of the sizes the chunking has to get right, kept whole as the older schema did.
    const QList<qint64> sizes { 0, 5, kReleaseChunkBytes, 5 * kReleaseChunkBytes / 2 + 3 };
    {
        QString error;
        auto connector = SqlConnector::fromSetting(setting, m_dir.path(), &error);
        QVERIFY2(connector, qPrintable(error));
        QVERIFY2(migrateSchema(connector->connection(), connector->backend(), &error, kBeforeReleaseChunks),
            qPrintable(error));
        QSqlQuery insert(connector->connection());
        QVERIFY(insert.prepare("INSERT INTO releases (app, version, file_name, content, published_at) "
                               "VALUES ('draw', ?, 'f.bin', ?, ?)"));
        for (const qint64 size : sizes) {
            insert.bindValue(0, QString::number(size));
            insert.bindValue(1, patterned(size));
            // The size serves as the version and as published_at, so the largest file is the
            // latest.
            insert.bindValue(2, size);
            QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
        }
    }
    QString error;
    std::unique_ptr<Store> store = openStore(setting, m_dir.path(), &error);
    QVERIFY2(store, qPrintable(error));
    QCOMPARE(store->latestRelease("draw").value.size, sizes.last());
    for (const qint64 size : sizes) {
        QCOMPARE(store->release("draw", QString::number(size)).value.size, size);
        // The file put back together from the chunks the migration made must equal the whole file
        // stored before.
        QVERIFY(releaseFile(*store, "draw", QString::number(size)) == patterned(size));
    }
}

void TestServerStore::concurrentSavesFromManyThreads()
{
    OPEN_STORE(store);
    const QString owner = user(*store);
    const QString id = store->createDiagram(owner, "Busy", {}, {}).value.id;
    std::atomic<int> failures { 0 };
    std::vector<std::thread> threads;
    // Four threads, each updating the same diagram and creating a new one 25 times.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                const QJsonArray nodes { QJsonObject { { "thread", t }, { "i", i } } };
                if (!store->updateDiagram(owner, id, "Busy", document(nodes), 1).ok())
                    ++failures;
                if (!store->createDiagram(owner, "More", nodes, {}).ok())
                    ++failures;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    QCOMPARE(failures.load(), 0);
    // 1 at creation plus 100 updates: no update was lost to another.
    QCOMPARE(store->diagram(owner, id).value.revision, 101);
    // The busy diagram and the 100 made by the threads.
    QCOMPARE(store->diagrams(owner).value.size(), 101);
}

void TestServerStore::reopeningKeepsDataAndSchema()
{
    QString id;
    QString owner;
    {
        // In its own scope, so this store is closed before the same database is opened again.
        OPEN_STORE(store);
        owner = user(*store);
        id = store->createDiagram(owner, "Kept", {}, {}).value.id;
    }
    OPEN_STORE(again);
    QCOMPARE(again->diagram(owner, id).value.title, QString("Kept"));

    QFETCH(QString, database);
    QString error;
    auto connector = SqlConnector::fromSetting(database, m_dir.path(), &error);
    QSqlQuery query(connector->connection());
    // Reopening must leave exactly as many version rows as the latest version, the highest being
    // that version.
    QVERIFY(query.exec("SELECT COUNT(*), MAX(version) FROM schema_migrations"));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toInt(), latestSchemaVersion());
    QCOMPARE(query.value(1).toInt(), latestSchemaVersion());
}

void TestServerStore::filesArePrivate_data()
{
    // Where the database goes, and the modes of its folder and file before the store opens.
    QTest::addColumn<bool>("inDataDir");
    QTest::addColumn<int>("folderBefore"); // 0: no folder yet
    QTest::addColumn<int>("fileBefore"); // 0: no file yet
    QTest::addColumn<int>("folderAfter");
    // A data folder the store makes itself is 0700.
    QTest::newRow("new data folder") << true << 0 << 0 << 0700;
    // A data folder and file left open to others are tightened to 0700 and 0600.
    QTest::newRow("open data folder of an older version") << true << 0755 << 0644 << 0700;
    // A database file outside the data folder leaves its folder's mode as it was; the file is
    // still 0600.
    QTest::newRow("database file in a shared folder") << false << 0755 << 0 << 0755;
}

void TestServerStore::filesArePrivate()
{
    QFETCH(bool, inDataDir);
    QFETCH(int, folderBefore);
    QFETCH(int, fileBefore);
    QFETCH(int, folderAfter);
    // Each row gets a folder of its own, named from its tag with spaces as hyphens.
    const QString folder
        = m_dir.filePath(QString("private-%1").arg(QTest::currentDataTag()).replace(' ', '-'));
    const QString path = folder + "/lumora.db";
    // With no umask, the modes found are exactly the ones set, not ones the process mask narrowed;
    // the guard puts the mask back.
    const mode_t savedMask = umask(0);
    const auto restoreMask = qScopeGuard([&] { umask(savedMask); });
    if (folderBefore) {
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(chmod(qPrintable(folder), mode_t(folderBefore)), 0);
    }
    if (fileBefore) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QCOMPARE(chmod(qPrintable(path), mode_t(fileBefore)), 0);
    }
    QString error;
    // An empty setting puts the database in the data folder, here folder, at the path checked
    // below.
    std::unique_ptr<Store> store = openStore(inDataDir ? QString() : "sqlite:" + path, folder, &error);
    QVERIFY2(store, qPrintable(error));
    // A write, so the -wal and -shm files the loop checks are there.
    QVERIFY(!user(*store).isEmpty());

    const auto mode = [](const QString& name) {
        struct stat info { };
        // Only the permission bits; -1 when the file does not exist.
        return stat(qPrintable(name), &info) == 0 ? int(info.st_mode & 0777) : -1;
    };
    QCOMPARE(mode(folder), folderAfter);
    // The database file and SQLite's -wal and -shm beside it must all be 0600.
    for (const char* suffix : { "", "-wal", "-shm" })
        QVERIFY2(mode(path + suffix) == 0600, suffix);
}

QTEST_GUILESS_MAIN(TestServerStore)
#include "tst_serverstore.moc"
