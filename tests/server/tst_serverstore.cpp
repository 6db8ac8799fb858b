// The store on both backends: SQLite in a temporary folder and the PostgreSQL that the test
// command starts (LUMORA_TEST_POSTGRES).
#include "crypto.h"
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
#include <thread>
#include <vector>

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
    void storageUsed_data() { backends(); }
    void storageUsed();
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
    void backends();
    // The store of the current data row; skips the test when that backend is not available.
    std::unique_ptr<Store> open();
    QString user(Store& store);
    // A database of its own with no tables yet, as a setting; empty when none could be made.
    QString freshDatabase(const QString& database);
    void dropFreshDatabase(const QString& database, const QString& setting);

    QTemporaryDir m_dir;
};

void TestServerStore::backends()
{
    addDatabaseRows();
}

std::unique_ptr<Store> TestServerStore::open()
{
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
    QBuffer buffer(&content);
    buffer.open(QIODevice::ReadOnly);
    return store.publishRelease(release, buffer);
}

// A release's file put together from its chunks, as a download sends it.
QByteArray releaseFile(Store& store, const QString& app, const QString& version)
{
    QByteArray file;
    for (int i = 0;; ++i) {
        const Stored<QByteArray> chunk = store.releaseChunk(app, version, i);
        if (!chunk.ok())
            return file;
        file += chunk.value;
    }
}

} // namespace

#define OPEN_STORE(store)                                                                                    \
    if (QByteArray(QTest::currentDataTag()).startsWith("postgresql")                                         \
        && qEnvironmentVariable("LUMORA_TEST_POSTGRES").isEmpty())                                           \
        QSKIP("LUMORA_TEST_POSTGRES is not set; scripts/test starts a PostgreSQL and sets it.");             \
    std::unique_ptr<Store> store = open();                                                                   \
    QVERIFY(store)

QString TestServerStore::user(Store& store)
{
    const UserRecord record { randomId(), randomId() + "@example.org", "Name", "Plan", false, "hash" };
    return store.addUser(record) == StoreStatus::Ok ? record.id : QString();
}

QString TestServerStore::freshDatabase(const QString& database)
{
    static int made = 0;
    const QString name = QStringLiteral("fresh%1_%2").arg(QCoreApplication::applicationPid()).arg(++made);
    if (database.isEmpty())
        return "sqlite:" + m_dir.filePath(name + ".db");
    QString error;
    auto connector = SqlConnector::fromSetting(database, m_dir.path(), &error);
    QSqlQuery create(connector->connection());
    if (!create.exec("CREATE DATABASE " + name))
        return {};
    QUrl url(database);
    url.setPath("/" + name);
    return url.toString();
}

void TestServerStore::dropFreshDatabase(const QString& database, const QString& setting)
{
    if (database.isEmpty())
        return;
    QString error;
    auto connector = SqlConnector::fromSetting(database, m_dir.path(), &error);
    QSqlQuery(connector->connection()).exec("DROP DATABASE " + QUrl(setting).path().mid(1) + " WITH (FORCE)");
}

void TestServerStore::accounts()
{
    OPEN_STORE(store);
    const QString email = randomId() + "@example.org";
    const UserRecord ivy { randomId(), email, "Ivy Ink", "Team", true, "hash-1" };
    QCOMPARE(store->addUser(ivy), StoreStatus::Ok);
    QCOMPARE(
        store->addUser(UserRecord { randomId(), email, "Other", "", false, "h" }), StoreStatus::Duplicate);

    const Stored<UserRecord> found = store->userByEmail(email);
    QVERIFY(found.ok());
    QCOMPARE(found.value.id, ivy.id);
    QCOMPARE(found.value.name, QString("Ivy Ink"));
    QCOMPARE(found.value.planLabel, QString("Team"));
    QCOMPARE(found.value.suiteIncluded, true);
    QCOMPARE(store->userById(ivy.id).value.email, email);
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
    const qint64 minute = 60 * 1000000;
    const QString live = tokenHash(newToken());
    const QString other = tokenHash(newToken());
    const QString old = tokenHash(newToken());
    QCOMPARE(
        store->addToken(live, owner, Session { now, now, now + 10 * minute, "LumoraDraw/0.3.0 (Linux)", {} }),
        StoreStatus::Ok);
    QCOMPARE(store->addToken(other, owner, Session { now, now, now + 10 * minute, "curl/8.0", {} }),
        StoreStatus::Ok);
    QCOMPARE(store->addToken(old, owner, Session { now - 2, now - 2, now - 1, "old", {} }), StoreStatus::Ok);
    QCOMPARE(store->userForToken(old, now, minute).status, StoreStatus::NotFound);

    // A use within the resolution is not written; a later one is.
    QCOMPARE(store->userForToken(live, now + minute / 2, minute).value, owner);
    QCOMPARE(store->userForToken(live, now + 2 * minute, minute).value, owner);
    const QList<Session> sessions = store->sessions(owner, now).value;
    QCOMPARE(sessions.size(), 2);
    QCOMPARE(sessions[0].clientLabel, QString("LumoraDraw/0.3.0 (Linux)"));
    QCOMPARE(sessions[0].createdAt, now);
    QCOMPARE(sessions[0].lastUsedAt, now + 2 * minute);
    QCOMPARE(sessions[0].expiresAt, now + 10 * minute);
    QCOMPARE(sessions[1].clientLabel, QString("curl/8.0"));

    QCOMPARE(store->purgeExpired(now, 0), StoreStatus::Ok);
    QCOMPARE(store->revokeToken(old), StoreStatus::NotFound);
    QCOMPARE(store->revokeToken(other), StoreStatus::Ok);
    QCOMPARE(store->revokeToken(other), StoreStatus::NotFound);
    QCOMPARE(store->userForToken(other, now, minute).status, StoreStatus::NotFound);
    QCOMPARE(store->userForToken(live, now, minute).value, owner);
    QCOMPARE(store->revokeTokens(owner), StoreStatus::Ok);
    QCOMPARE(store->userForToken(live, now, minute).status, StoreStatus::NotFound);
    QCOMPARE(store->sessions(owner, now).value.size(), 0);
}

void TestServerStore::loginAttempts()
{
    OPEN_STORE(store);
    const QString key = "email:" + randomId();
    QCOMPARE(store->countLoginAttempt(key, 1000, 0).value, 1);
    QCOMPARE(store->countLoginAttempt(key, 2000, 0).value, 2);
    QCOMPARE(store->uncountLoginAttempt(key), StoreStatus::Ok);
    QCOMPARE(store->countLoginAttempt(key, 2500, 0).value, 2);
    // Once the window has moved past its start, counting starts again.
    QCOMPARE(store->countLoginAttempt(key, 3000, 1500).value, 1);
    QCOMPARE(store->clearLoginFailures(key), StoreStatus::Ok);
    QCOMPARE(store->countLoginAttempt(key, 4000, 1500).value, 1);
    QCOMPARE(store->countLoginAttempt(key, 5000, 1500).value, 2);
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
    const QJsonArray nodes { QJsonObject {
        { "id", "a" }, { "odd", QJsonArray { 1, "two", QJsonValue::Null } } } };
    const Stored<Diagram> created = store->createDiagram(owner, "Mine", nodes, {});
    QVERIFY(created.ok());
    QCOMPARE(created.value.nodeCount, 1);

    QCOMPARE(store->diagram(other, created.value.id).status, StoreStatus::NotFound);
    QCOMPARE(store->updateDiagram(other, created.value.id, "Taken", document({}), 0).status,
        StoreStatus::NotFound);
    QCOMPARE(store->deleteDiagram(other, created.value.id), StoreStatus::NotFound);
    QVERIFY(store->diagrams(other).value.isEmpty());

    const QJsonArray edges { QJsonObject { { "from", "a" }, { "to", "a" } } };
    QVERIFY(store->updateDiagram(owner, created.value.id, "Renamed", document(nodes + nodes, edges), 2).ok());
    const Diagram loaded = store->diagram(owner, created.value.id).value;
    QCOMPARE(loaded.title, QString("Renamed"));
    QCOMPARE(loaded.nodes, nodes + nodes);
    QCOMPARE(loaded.edges, edges);
    QCOMPARE(loaded.nodeCount, 2);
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
    QCOMPARE(second.value.id, first.value.id);
    QCOMPARE(store->saveDiagramToDrive(user(*store), diagram).status, StoreStatus::NotFound);

    const QByteArray binary("PK\x03\x04\x00\xff visio/", 15);
    const Stored<DriveFile> added = store->addDriveFile(owner, "Plan", "vsdx", binary);
    QVERIFY(added.ok());
    QCOMPARE(store->driveFile(owner, added.value.id).value.content, binary);
    const DriveFile saved = store->driveFile(owner, first.value.id).value;
    QCOMPARE(saved.kind, QString("native"));
    QCOMPARE(saved.title, QString("Drawn again"));
    QCOMPARE(store->driveFiles(owner).value.size(), 2);
}

void TestServerStore::storageUsed()
{
    OPEN_STORE(store);
    const QString owner = user(*store);
    QCOMPARE(store->storageUsed(owner, {}).value, 0);
    const QString first = store->createDiagram(owner, "First", {}, {}).value.id;
    const qint64 empty = store->storageUsed(owner, {}).value;
    QVERIFY(empty > 0);
    const QByteArray text = document(QJsonArray { QJsonObject { { "text", "Grüße" } } });
    QVERIFY(store->updateDiagram(owner, first, "First", text, 1).ok());
    QCOMPARE(store->storageUsed(owner, {}).value, text.size());
    QCOMPARE(store->storageUsed(owner, first).value, 0);
    QVERIFY(store->addDriveFile(owner, "Plan", "vsdx", QByteArray(1000, 'x')).ok());
    const QString second = store->createDiagram(owner, "Second", {}, {}).value.id;
    QCOMPARE(store->storageUsed(owner, {}).value, text.size() + 1000 + empty);
    QCOMPARE(store->storageUsed(owner, second).value, text.size() + 1000);
    QCOMPARE(store->storageUsed(user(*store), {}).value, 0);
}

void TestServerStore::releasesAndSecrets()
{
    OPEN_STORE(store);
    const QString app = "app" + randomId().left(8);
    QCOMPARE(store->latestRelease(app).status, StoreStatus::NotFound);
    QCOMPARE(publish(*store, { app, "1.0", "a.zip", 0, 0 }, QByteArray("\x00\x01", 2)), StoreStatus::Ok);
    QCOMPARE(publish(*store, { app, "0.9", "b.zip", 0, 0 }, "b"), StoreStatus::Ok);
    QCOMPARE(publish(*store, { app, "0.9", "c.zip", 0, 0 }, "c"), StoreStatus::Duplicate);
    QCOMPARE(store->latestRelease(app).value.version, QString("0.9"));
    QCOMPARE(store->latestRelease(app).value.size, 1);
    QCOMPARE(store->release(app, "1.0").value.fileName, QString("a.zip"));
    QCOMPARE(releaseFile(*store, app, "1.0"), QByteArray("\x00\x01", 2));
    QCOMPARE(releaseFile(*store, app, "0.9"), QByteArray("b"));

    const QByteArray key = store->secret("test-key").value;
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
    QCOMPARE(store->diagram(owner, id).value.revision, 101);
    QCOMPARE(store->diagrams(owner).value.size(), 101);
}

void TestServerStore::reopeningKeepsDataAndSchema()
{
    QString id;
    QString owner;
    {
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
    QTest::newRow("new data folder") << true << 0 << 0 << 0700;
    QTest::newRow("open data folder of an older version") << true << 0755 << 0644 << 0700;
    QTest::newRow("database file in a shared folder") << false << 0755 << 0 << 0755;
}

void TestServerStore::filesArePrivate()
{
    QFETCH(bool, inDataDir);
    QFETCH(int, folderBefore);
    QFETCH(int, fileBefore);
    QFETCH(int, folderAfter);
    const QString folder
        = m_dir.filePath(QString("private-%1").arg(QTest::currentDataTag()).replace(' ', '-'));
    const QString path = folder + "/lumora.db";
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
    std::unique_ptr<Store> store = openStore(inDataDir ? QString() : "sqlite:" + path, folder, &error);
    QVERIFY2(store, qPrintable(error));
    QVERIFY(!user(*store).isEmpty());

    const auto mode = [](const QString& name) {
        struct stat info { };
        return stat(qPrintable(name), &info) == 0 ? int(info.st_mode & 0777) : -1;
    };
    QCOMPARE(mode(folder), folderAfter);
    for (const char* suffix : { "", "-wal", "-shm" })
        QVERIFY2(mode(path + suffix) == 0600, suffix);
}

QTEST_GUILESS_MAIN(TestServerStore)
#include "tst_serverstore.moc"
