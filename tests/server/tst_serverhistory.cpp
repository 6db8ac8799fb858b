// Revision history and trash: the wire on the real service (SQLite), the history itself on
// both backends (PostgreSQL from LUMORA_TEST_POSTGRES).
#include "crypto.h"
#include "diagramdocument.h"
#include "diagramhistory.h"
#include "revisioncodec.h"
#include "servertestkit.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace lumora;

namespace {

using Headers = std::multimap<std::string, std::string>;

// 2026-03-01 00:00 UTC: a whole day, so hours and days of the timeline start on the hour.
constexpr qint64 kNow = 1772323200LL * 1000000;

// Counts back from kNow in microseconds, with minutes as 60 000 000 each; for example, ago(8, 3,
// 50) is eight days, three hours and fifty minutes before kNow, which is ten minutes into the hour
// that starts four hours before kNow's hour.
qint64 ago(qint64 days, qint64 hours = 0, qint64 minutes = 0)
{
    return kNow - days * kMicrosPerDay - hours * kMicrosPerHour - minutes * 60 * 1000000;
}

// A diagram of `count` nodes in which step moves one node and every seventh step adds one.
DiagramBody editedBody(int step, int count = 60)
{
    // Grows by one node every seven steps: steps 0 to 6 use 60 nodes, step 7 uses 61 and step 65
    // uses 69. The moved node is step modulo that size, so step 65 moves node 65 of 69.
    QJsonArray nodes = someNodes(count + step / 7);
    QJsonObject moved = nodes[step % nodes.size()].toObject();
    // Each step gets its own x and its own title, so consecutive steps always differ and no save
    // is an unchanged one; edges stay empty.
    moved["x"] = 1000 + step;
    nodes[step % nodes.size()] = moved;
    return DiagramBody { QString("Plan %1").arg(step), nodes, {} };
}

// Builds the document for `step` with editedBody, so a test can rebuild the expected content later
// from the step number alone; `now` becomes the revision's saved time.
SaveResult save(DiagramHistory& history, const QString& owner, const QString& id, int step, qint64 now)
{
    const DiagramBody body = editedBody(step);
    return history.save(owner, id, body.title, storedDocument(body.nodes, body.edges), int(body.nodes.size()),
        {}, "test", now);
}

} // namespace

// The first group of slots drives the real HTTP service through m_service; thinningPlan checks the
// pure plan function; the rest run once per database row from backends() against a store opened by
// open().
class TestServerHistory : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void ifMatch_data();
    void ifMatch();
    void revisionsListedAndRestored();
    void trashAndPurge();
    void thinningPlan_data();
    void thinningPlan();

    // Every backend-driven test gets its rows from backends(); OPEN_STORE then looks at the row's
    // tag to decide whether to skip.
    void deltasRebuildEveryRevision_data() { backends(); }
    void deltasRebuildEveryRevision();
    void thinningKeepsEveryOtherRevisionReadable_data() { backends(); }
    void thinningKeepsEveryOtherRevisionReadable();
    void restoresStayWithinQuota_data();
    void restoresStayWithinQuota();
    void concurrentSavesStayWithinQuota_data() { backends(); }
    void concurrentSavesStayWithinQuota();
    void unchangedSaveStoresNoRevision_data() { backends(); }
    void unchangedSaveStoresNoRevision();

private:
    void backends();
    std::unique_ptr<Store> open();
    QString newDiagram(const QString& title = "Plan");

    // Shared by initTestCase, ifMatch, revisionsListedAndRestored and trashAndPurge; each of them
    // makes its own diagram, so they do not depend on each other's saves.
    std::unique_ptr<InProcessService> m_service;
    QString m_user;
    QString m_token;
    // Its path both roots the row stores and is read back by summedStoredBytes to recount an
    // owner's bytes.
    QTemporaryDir m_dir;
};

// Runs once before every other slot; the user and token made here are the ones that the wire tests
// send.
void TestServerHistory::initTestCase()
{
    m_service = std::make_unique<InProcessService>();
    QVERIFY(m_service->isRunning());
    m_user = m_service->addUser("rita@example.org");
    m_token = m_service->tokenFor(m_user);
}

// A missing "id" in the reply yields an empty string, which leaves a path that names no diagram. A
// new diagram starts at revision 1, and its first PUT makes revision 2.
QString TestServerHistory::newDiagram(const QString& title)
{
    return m_service->client()
        .postJson("/api/diagrams", { { "title", title } }, m_token)
        .json["id"]
        .toString();
}

void TestServerHistory::ifMatch_data()
{
    // The "-" value stands for sending no If-Match header at all.
    QTest::addColumn<QString>("ifMatch"); // "-": no header
    QTest::addColumn<int>("status");
    // The diagram is at revision 2 when the header goes out: a list only needs to contain "2", and
    // * or a missing header are accepted. A weak tag is refused as a mismatch (412), not as
    // malformed.
    QTest::newRow("match") << "\"2\"" << 200;
    QTest::newRow("one of a list") << "\"9\", \"2\"" << 200;
    QTest::newRow("any") << "*" << 200;
    QTest::newRow("missing") << "-" << 200;
    QTest::newRow("mismatch") << "\"1\"" << 412;
    QTest::newRow("stale") << "\"stale\"" << 412;
    QTest::newRow("weak") << "W/\"2\"" << 412;
    // Malformed headers are a 400, checked before any revision is compared: bare numbers, an
    // unclosed quote, or a list without commas.
    QTest::newRow("malformed: no quotes") << "2" << 400;
    QTest::newRow("malformed: unclosed") << "\"2" << 400;
    QTest::newRow("malformed: list") << "\"2\" \"3\"" << 400;
}

void TestServerHistory::ifMatch()
{
    QFETCH(QString, ifMatch);
    QFETCH(int, status);
    TestClient client = m_service->client();
    // Each row gets a fresh diagram, and one PUT brings it to revision 2, so every row starts from
    // the same state; the ETag is the quoted revision number.
    const QString path = "/api/diagrams/" + newDiagram();
    QCOMPARE(client.putJson(path, diagramBody("First", someNodes(1)), m_token).status, 200);
    const HttpResult before = client.get(path, m_token);
    QCOMPARE(before.json["revision"].toInt(), 2);
    QCOMPARE(before.header("ETag"), std::string("\"2\""));

    // An empty multimap sends no If-Match, which counts as a match.
    const Headers headers = ifMatch == "-" ? Headers {} : Headers { { "If-Match", ifMatch.toStdString() } };
    const HttpResult saved = client.send("PUT", path,
        QJsonDocument(diagramBody("Second", someNodes(2))).toJson(), m_token, "application/json", headers);
    QCOMPARE(saved.status, status);
    const HttpResult after = client.get(path, m_token);
    // On success the PUT answers with revision 3 and ETag "3", and a later GET shows the new nodes
    // and the same ETag.
    if (status == 200) {
        QCOMPARE(saved.json["revision"].toInt(), 3);
        QCOMPARE(saved.header("ETag"), std::string("\"3\""));
        QCOMPARE(after.json["nodes"].toArray(), someNodes(2));
        QCOMPARE(after.header("ETag"), std::string("\"3\""));
        return;
    }
    // A 412 reply holds exactly the detail message and the current revision, so the client can
    // tell where the diagram stands.
    if (status == 412)
        QCOMPARE(saved.json,
            (QJsonObject { { "detail", "This diagram was changed elsewhere; it is at revision 2 now." },
                { "revision", 2 } }));
    else
        QCOMPARE(saved.json["detail"].toString(),
            QString("The If-Match header must name revisions in quotes, like \"12\", or be *."));
    // After a refused save nothing changed: the title is still First, the diagram is still at
    // revision 2, and the history still has just its two revisions.
    QCOMPARE(after.json["title"].toString(), QString("First"));
    QCOMPARE(after.json["revision"].toInt(), 2);
    QCOMPARE(client.get(path + "/revisions", m_token).json["revisions"].toArray().size(), 2);
}

void TestServerHistory::revisionsListedAndRestored()
{
    TestClient client = m_service->client();
    // Four PUTs from distinct User-Agents make revisions 2 to 5: revision n is "Take n-1" with n-1
    // nodes, saved by "Device n-1".
    const QString path = "/api/diagrams/" + newDiagram("Draft");
    for (int i = 1; i <= 4; ++i)
        QCOMPARE(
            client
                .send("PUT", path,
                    QJsonDocument(diagramBody(QString("Take %1").arg(i), someNodes(i))).toJson(), m_token,
                    "application/json", { { "User-Agent", QString("Device %1").arg(i).toStdString() } })
                .status,
            200);

    // `before` is exclusive and the list is newest first: before=5 with limit=2 returns revisions
    // 4 and 3.
    const QJsonArray page
        = client.get(path + "/revisions?before=5&limit=2", m_token).json["revisions"].toArray();
    QCOMPARE(page.size(), 2);
    QCOMPARE(page[0]["revision"].toInt(), 4);
    QCOMPARE(page[0]["title"].toString(), QString("Take 3"));
    QCOMPARE(page[0]["node_count"].toInt(), 3);
    QCOMPARE(page[0]["client"].toString(), QString("Device 3"));
    QVERIFY(QDateTime::fromString(page[0]["saved_at"].toString(), Qt::ISODateWithMs).isValid());
    QCOMPARE(page[1]["revision"].toInt(), 3);
    // With no parameters, all five revisions come back, and the last one is the creation under its
    // original title.
    const QJsonArray all = client.get(path + "/revisions", m_token).json["revisions"].toArray();
    QCOMPARE(all.size(), 5);
    QCOMPARE(all.first()["revision"].toInt(), 5);
    QCOMPARE(all.last()["title"].toString(), QString("Draft"));
    // A zero limit and a non-numeric `before` are rejected with 400.
    QCOMPARE(client.get(path + "/revisions?limit=0", m_token).status, 400);
    QCOMPARE(client.get(path + "/revisions?before=x", m_token).status, 400);

    // Revision 3 holds the second PUT in full, and its edges come back as an empty array rather
    // than missing.
    const HttpResult third = client.get(path + "/revisions/3", m_token);
    QCOMPARE(third.status, 200);
    QCOMPARE(third.json["title"].toString(), QString("Take 2"));
    QCOMPARE(third.json["nodes"].toArray(), someNodes(2));
    QCOMPARE(third.json["edges"].toArray(), QJsonArray());
    // An unknown or non-numeric revision number is a 404, unlike the 400 for a bad `before`.
    QCOMPARE(client.get(path + "/revisions/99", m_token).status, 404);
    QCOMPARE(client.get(path + "/revisions/abc", m_token).status, 404);
    // Another user gets the same 404 as for a missing diagram, for both one revision and the list.
    const QString stranger = m_service->tokenFor(m_service->addUser("sam@example.org"));
    QCOMPARE(client.get(path + "/revisions/3", stranger).status, 404);
    QCOMPARE(client.get(path + "/revisions", stranger).status, 404);

    // Restore honours If-Match against the current revision: "4" is stale at revision 5, and the
    // 412 reports 5.
    const HttpResult stale
        = client.send("POST", path + "/revisions/3/restore", {}, m_token, {}, { { "If-Match", "\"4\"" } });
    QCOMPARE(stale.status, 412);
    QCOMPARE(stale.json["revision"].toInt(), 5);
    // Restoring does not rewind the history: it adds revision 6 with revision 3's content.
    const HttpResult restored
        = client.send("POST", path + "/revisions/3/restore", {}, m_token, {}, { { "If-Match", "\"5\"" } });
    QCOMPARE(restored.status, 200);
    QCOMPARE(restored.json["revision"].toInt(), 6);
    const HttpResult current = client.get(path, m_token);
    QCOMPARE(current.json["title"].toString(), QString("Take 2"));
    QCOMPARE(current.json["nodes"].toArray(), someNodes(2));
    // The version restored over stays in the history.
    QCOMPARE(client.get(path + "/revisions/5", m_token).json["nodes"].toArray(), someNodes(4));
    // Restoring a revision that does not exist is a 404, even without If-Match.
    QCOMPARE(client.send("POST", path + "/revisions/42/restore", {}, m_token).status, 404);
}

void TestServerHistory::trashAndPurge()
{
    TestClient client = m_service->client();
    const QString id = newDiagram("Binned");
    const QString path = "/api/diagrams/" + id;
    QCOMPARE(client.putJson(path, diagramBody("Binned", someNodes(3)), m_token).status, 200);
    // Once deleted, the diagram answers 404 to GET, PUT and a second DELETE alike.
    QCOMPARE(client.send("DELETE", path, {}, m_token).status, 204);
    QCOMPARE(client.get(path, m_token).status, 404);
    QCOMPARE(client.putJson(path, diagramBody("Binned", {}), m_token).status, 404);
    QCOMPARE(client.send("DELETE", path, {}, m_token).status, 404);
    // Returns whether this test's diagram appears in the "diagrams" array of the given route.
    const auto listed = [&](const QString& route) {
        QStringList ids;
        for (const QJsonValue d : client.get(route, m_token).json["diagrams"].toArray())
            ids << d["id"].toString();
        return ids.contains(id);
    };
    QVERIFY(!listed("/api/diagrams"));
    QVERIFY(listed("/api/trash"));
    // Reads trash[0] as this diagram, which holds while it is the only one this user has deleted.
    const QJsonArray trash = client.get("/api/trash", m_token).json["diagrams"].toArray();
    QCOMPARE(trash[0]["title"].toString(), QString("Binned"));
    QVERIFY(QDateTime::fromString(trash[0]["deleted_at"].toString(), Qt::ISODateWithMs).isValid());

    // Another user cannot restore the diagram from the trash and gets 404.
    const QString stranger = m_service->tokenFor(m_service->addUser("tom@example.org"));
    QCOMPARE(client.send("POST", "/api/trash/" + id + "/restore", {}, stranger).status, 404);
    // Coming back from the trash keeps revision 2 and adds none, unlike restoring an old revision.
    const HttpResult back = client.send("POST", "/api/trash/" + id + "/restore", {}, m_token);
    QCOMPARE(back.status, 200);
    QCOMPARE(back.json["revision"].toInt(), 2);
    QVERIFY(listed("/api/diagrams") && !listed("/api/trash"));
    QCOMPARE(client.get(path + "/revisions/2", m_token).json["nodes"].toArray(), someNodes(3));

    // The diagram is deleted again so it can be purged. A purge time 29 days ahead removes
    // nothing; 31 days ahead removes exactly this one diagram.
    QCOMPARE(client.send("DELETE", path, {}, m_token).status, 204);
    DiagramHistory history(m_service->store());
    QCOMPARE(history.purgeTrash(nowMicros() + 29 * kMicrosPerDay), 0);
    QVERIFY(listed("/api/trash"));
    QCOMPARE(history.purgeTrash(nowMicros() + 31 * kMicrosPerDay), 1);
    QVERIFY(!listed("/api/trash"));
    // After the purge, the diagram cannot be restored and none of its revision records remain.
    QCOMPARE(client.send("POST", "/api/trash/" + id + "/restore", {}, m_token).status, 404);
    QCOMPARE(m_service->store().revisionRecords(id, false).value.size(), 0);
}

void TestServerHistory::thinningPlan_data()
{
    // Revision numbers are the 1-based positions in savedAt; `removed` lists the revisions that
    // revisionsToThin should return for kNow and default settings.
    QTest::addColumn<QList<qint64>>("savedAt"); // oldest first; revisions number from 1
    QTest::addColumn<QList<qint64>>("removed");
    // Everything under a week old is kept, even two saves a minute apart.
    QTest::newRow("young: all kept") << QList<qint64> { ago(6, 23), ago(6, 23, 1), ago(0, 0, 5) }
                                     << QList<qint64> {};
    // Revisions 1, 2 and 3 all fall in the hour that starts four hours before kNow, so only 3
    // stays; revision 4, at ten past the next hour, is alone in its hour.
    QTest::newRow("past a week: newest of each hour") << QList<qint64> { ago(8, 3, 50), ago(8, 3, 20),
        ago(8, 3, 10), ago(8, 2, 50), ago(1) } << QList<qint64> { 1, 2 };
    // Revisions 1 to 3 share one day 41 days back, so 3 stays; revision 4 is alone in the next
    // day. Revisions 5 and 6, just under 31 days old, share a day, so only 6 stays.
    QTest::newRow("past a month: newest of each day") << QList<qint64> { ago(40, 20), ago(40, 9), ago(40, 1),
        ago(39, 20), ago(30, 23), ago(30, 22), ago(2) }
                                                      << QList<qint64> { 1, 2, 5 };
    // The two revisions fall in different hours but on the same day, so the older one goes; the
    // newest is never removed.
    QTest::newRow("newest stays, however old")
        << QList<qint64> { ago(90, 5), ago(90, 4) } << QList<qint64> { 1 };
    QTest::newRow("lone old revision stays") << QList<qint64> { ago(400) } << QList<qint64> {};
}

// Only the revision number and the saved time are filled in, which is all the plan is expected to
// read.
void TestServerHistory::thinningPlan()
{
    QFETCH(QList<qint64>, savedAt);
    QFETCH(QList<qint64>, removed);
    QList<RevisionInfo> history;
    for (qsizetype i = 0; i < savedAt.size(); ++i)
        history << RevisionInfo { i + 1, {}, 0, savedAt.at(i), {} };
    QCOMPARE(revisionsToThin(history, kNow, RetentionSettings {}), removed);
}

// Adds one data row per database backend; OPEN_STORE recognises the PostgreSQL row by its
// "postgresql" tag.
void TestServerHistory::backends()
{
    addDatabaseRows();
}

std::unique_ptr<Store> TestServerHistory::open()
{
    return openRowStore(m_dir.path());
}

// A macro rather than a function, so that QSKIP and QVERIFY return from the calling test itself;
// it also declares the store under the given name.
#define OPEN_STORE(store)                                                                                    \
    if (QByteArray(QTest::currentDataTag()) == "postgresql"                                                  \
        && qEnvironmentVariable("LUMORA_TEST_POSTGRES").isEmpty())                                           \
        QSKIP("LUMORA_TEST_POSTGRES is not set; scripts/test starts a PostgreSQL and sets it.");             \
    std::unique_ptr<Store> store = open();                                                                   \
    QVERIFY(store)

// Adds a user with a random id and email, and returns the id, or an empty string if the store
// refuses it.
QString ownerIn(Store& store)
{
    const UserRecord record { randomId(), randomId() + "@example.org", "Name", "Plan", false, "hash" };
    return store.addUser(record) == StoreStatus::Ok ? record.id : QString();
}

// The created diagram is revision 1, and step s becomes revision s + 2. kNow + step gives each
// save a distinct time.
void TestServerHistory::deltasRebuildEveryRevision()
{
    OPEN_STORE(store);
    const QString owner = ownerIn(*store);
    const QString id = store->createDiagram(owner, "Plan", someNodes(60), {}).value.id;
    DiagramHistory history(*store);
    // Two full snapshot periods plus five, so the history crosses two snapshot points and ends on
    // a delta chain.
    const int saves = DiagramHistory::kSnapshotEvery * 2 + 5;
    for (int step = 0; step < saves; ++step)
        QCOMPARE(save(history, owner, id, step, kNow + step).status, StoreStatus::Ok);

    QCOMPARE(history.revision(owner, id, 1).value.document, storedDocument(someNodes(60), {}));
    // Rebuilding each revision from its encoding must give back exactly the document, title and
    // time saved for that step.
    for (int step = 0; step < saves; ++step) {
        const Stored<Revision> revision = history.revision(owner, id, step + 2);
        QVERIFY(revision.ok());
        const DiagramBody body = editedBody(step);
        QCOMPARE(revision.value.document, storedDocument(body.nodes, body.edges));
        QCOMPARE(revision.value.info.title, body.title);
        QCOMPARE(revision.value.info.savedAt, kNow + step);
    }
    // The creation is the one plain record, two saves are snapshots, and the remaining saves - 2
    // are deltas; together that makes saves + 1 records.
    QList<int> encodings;
    for (const RevisionRecord& record : store->revisionRecords(id, false).value)
        encodings << record.encoding;
    QCOMPARE(encodings.count(int(RevisionEncoding::Plain)), 1);
    QCOMPARE(encodings.count(int(RevisionEncoding::Snapshot)), 2);
    QCOMPARE(encodings.count(int(RevisionEncoding::Delta)), saves - 2);
}

void TestServerHistory::thinningKeepsEveryOtherRevisionReadable()
{
    OPEN_STORE(store);
    const QString owner = ownerIn(*store);
    const QString id = store->createDiagram(owner, "Plan", someNodes(60), {}).value.id;
    DiagramHistory history(*store);
    // Every ten minutes for twelve hours, forty days ago; then three saves yesterday.
    QList<qint64> times;
    for (int i = 0; i < 72; ++i)
        times << ago(40, 12) + i * 10 * 60 * 1000000LL;
    times << ago(1, 3) << ago(1, 2) << ago(1, 1);
    for (int step = 0; step < times.size(); ++step)
        QCOMPARE(save(history, owner, id, step, times.at(step)).status, StoreStatus::Ok);

    // Thinning keeps only the newest of that old day, so revisions 2 to 72 go, including the
    // records later revisions might have been encoded against.
    QVERIFY(history.thin(kNow) > 0);
    QList<qint64> kept;
    for (const RevisionRecord& record : store->revisionRecords(id, false).value)
        kept << record.info.revision;
    // Revision 1 (created now) and the three young ones, and of the old day only its newest.
    QCOMPARE(kept, (QList<qint64> { 1, 73, 74, 75, 76 }));
    // Every removed revision must read as missing, and every kept one must still rebuild to its
    // exact step document.
    for (int step = 0; step < times.size(); ++step) {
        const Stored<Revision> revision = history.revision(owner, id, step + 2);
        QCOMPARE(revision.ok(), kept.contains(step + 2));
        const DiagramBody body = editedBody(step);
        if (revision.ok())
            QCOMPARE(revision.value.document, storedDocument(body.nodes, body.edges));
    }
    // A second pass finds nothing more to remove. A save after thinning becomes revision 77, and
    // it must read back correctly on top of the thinned history.
    QCOMPARE(history.thin(kNow), 0);
    QCOMPARE(save(history, owner, id, 99, kNow).status, StoreStatus::Ok);
    const DiagramBody last = editedBody(99);
    QCOMPARE(history.revision(owner, id, 77).value.document, storedDocument(last.nodes, last.edges));
}

void TestServerHistory::restoresStayWithinQuota_data()
{
    QTest::addColumn<bool>("fromTrash");
    QTest::newRow("old revision") << false;
    QTest::newRow("from the trash") << true;
}

void TestServerHistory::restoresStayWithinQuota()
{
    QFETCH(bool, fromTrash);
    // The large document must lie between 2048 and 4000 bytes for the quota arithmetic below to
    // hold; the quota is twice its size.
    const QByteArray large = QJsonDocument(diagramBody("Kept", someNodes(80))).toJson(QJsonDocument::Compact);
    QVERIFY(large.size() > 2048 && large.size() < 4000);
    // Room for the large document twice, less what its history and the other diagrams take.
    ServerSettings settings;
    settings.limits.quotaBytes = 2 * large.size();
    InProcessService service(settings);
    const QString token = service.tokenFor(service.addUser("quinn@example.org"));
    TestClient client = service.client();
    const auto created = [&](const QString& title) {
        return client.postJson("/api/diagrams", { { "title", title } }, token).json["id"].toString();
    };
    // Two diagrams are made; only "Kept" receives the large document, which becomes its revision
    // 2.
    const QString kept = created("Kept");
    const QString other = created("Other");
    QCOMPARE(client.send("PUT", "/api/diagrams/" + kept, large, token).status, 200);
    if (fromTrash) {
        // The trash keeps its room: what it holds leaves too little for another large
        // diagram, and what comes back from it takes none.
        QCOMPARE(client.send("DELETE", "/api/diagrams/" + kept, {}, token).status, 204);
        const HttpResult full = client.send("PUT", "/api/diagrams/" + other, large, token);
        QCOMPARE(full.status, 507);
        QVERIFY2(full.json["detail"].toString().startsWith("Your storage is full: "),
            qPrintable(full.json["detail"].toString()));
        QCOMPARE(client.send("POST", "/api/trash/" + kept + "/restore", {}, token).status, 200);
        QCOMPARE(client.get("/api/diagrams/" + kept, token).json["nodes"].toArray().size(), 80);
        QCOMPARE(client.get("/api/diagrams/" + other, token).json["nodes"].toArray().size(), 0);
        return;
    }
    const QString restore = "/api/diagrams/" + kept + "/revisions/2/restore";
    // Emptying "Kept" adds a revision, and then "Other" takes the large document; both fit under
    // the quota.
    QCOMPARE(client.putJson("/api/diagrams/" + kept, diagramBody("Kept", {}), token).status, 200);
    // Only what the restore brings back no longer fits.
    QCOMPARE(client.send("PUT", "/api/diagrams/" + other, large, token).status, 200);

    // The restore would bring the large document back, and it is refused with 507. Afterwards
    // "Kept" is still empty and nothing has gone to the trash.
    const HttpResult full = client.send("POST", restore, {}, token);
    QCOMPARE(full.status, 507);
    QVERIFY2(full.json["detail"].toString().startsWith("Your storage is full: "),
        qPrintable(full.json["detail"].toString()));
    const HttpResult unchanged = client.get("/api/diagrams/" + kept, token);
    QCOMPARE(unchanged.status, 200);
    QCOMPARE(unchanged.json["nodes"].toArray().size(), 0);
    QCOMPARE(client.get("/api/trash", token).json["diagrams"].toArray().size(), 0);

    // Deleted and then deleted from the trash, the other diagram leaves its room.
    QCOMPARE(client.send("DELETE", "/api/diagrams/" + other, {}, token).status, 204);
    QCOMPARE(client.send("DELETE", "/api/trash/" + other, {}, token).status, 204);
    QCOMPARE(client.send("POST", restore, {}, token).status, 200);
    QCOMPARE(client.get("/api/diagrams/" + kept, token).json["nodes"].toArray().size(), 80);
}

void TestServerHistory::concurrentSavesStayWithinQuota()
{
    OPEN_STORE(store);
    const QString owner = ownerIn(*store);
    // The token is added straight into the store, with a session valid for an hour, so the servers
    // built here accept it.
    const QString token = newToken();
    QCOMPARE(store->addToken(tokenHash(token), owner,
                 SignInSession { nowMicros(), nowMicros(), nowMicros() + 3600LL * 1000000, {}, {} }),
        StoreStatus::Ok);
    const QByteArray body = QJsonDocument(diagramBody("Share", someNodes(80))).toJson(QJsonDocument::Compact);
    // Room for three of the saves, whichever they are; each alone fits. What one takes (its
    // document and its revision) is measured on a ninth.
    constexpr int kSaves = 8;
    constexpr int kFitting = 3;
    QList<QByteArray> requests;
    // Nine empty diagrams get one prepared PUT each; the first is spent on measuring, which leaves
    // eight for the race.
    for (int i = 0; i <= kSaves; ++i) {
        const QString id = store->createDiagram(owner, "Share", {}, {}).value.id;
        requests << httpRequest("PUT", "/api/diagrams/" + id, token, body);
    }
    QString error;
    qint64 room = 0;
    {
        ApiServer measuring(*store, ServerSettings {});
        QVERIFY2(measuring.start("127.0.0.1", 0, &error), qPrintable(error));
        // The measuring server has no quota. `room` is what one save adds, and it must be more
        // than the body alone because the save also stores a revision.
        const qint64 before = store->storedBytes(owner).value;
        QCOMPARE(sendAtOnce({ { measuring.port(), requests.takeFirst() } }).value(0), 200);
        room = store->storedBytes(owner).value - before;
        QVERIFY(room > body.size());
    }
    ServerSettings settings;
    // The quota allows three and a half more saves beyond what is stored, so three fit and a
    // fourth cannot, whatever order they arrive in.
    settings.limits.quotaBytes = store->storedBytes(owner).value + kFitting * room + room / 2;
    ApiServer server(*store, settings);
    QVERIFY2(server.start("127.0.0.1", 0, &error), qPrintable(error));
    QList<std::pair<int, QByteArray>> saves;
    for (const QByteArray& request : std::as_const(requests))
        saves.append({ server.port(), request });

    // All eight requests go out together. Exactly three succeed, and the other five get 507.
    const QList<int> statuses = sendAtOnce(saves);
    QCOMPARE(statuses.count(200), kFitting);
    QCOMPARE(statuses.count(507), kSaves - kFitting);
    // The owner's counted bytes stay within the quota and match a fresh recount from the store's
    // files.
    QVERIFY(store->storedBytes(owner).value <= settings.limits.quotaBytes);
    QCOMPARE(store->storedBytes(owner).value, summedStoredBytes(m_dir.path(), owner));
}

void TestServerHistory::unchangedSaveStoresNoRevision()
{
    OPEN_STORE(store);
    const QString owner = ownerIn(*store);
    const QString token = newToken();
    QCOMPARE(store->addToken(tokenHash(token), owner,
                 SignInSession { nowMicros(), nowMicros(), nowMicros() + 3600LL * 1000000, {}, {} }),
        StoreStatus::Ok);
    // Port 0 lets the server pick a free port, which the client reads back.
    ApiServer server(*store, ServerSettings {});
    QString error;
    QVERIFY2(server.start("127.0.0.1", 0, &error), qPrintable(error));
    TestClient client(server.port());
    const QString path = "/api/diagrams/" + store->createDiagram(owner, "Plan", {}, {}).value.id;
    const QByteArray body = QJsonDocument(diagramBody("Plan", someNodes(3))).toJson(QJsonDocument::Compact);
    // The first PUT makes revision 2, so the history holds two revisions.
    const HttpResult first = client.send("PUT", path, body, token, "application/json");
    QCOMPARE(first.status, 200);
    const auto revisionCount
        = [&] { return client.get(path + "/revisions", token).json["revisions"].toArray().size(); };
    QCOMPARE(revisionCount(), 2);

    // What a client sends again after an action that changed nothing, on the revision it has.
    const HttpResult again
        = client.send("PUT", path, body, token, "application/json", { { "If-Match", first.header("ETag") } });
    QCOMPARE(again.status, 200);
    QCOMPARE(again.header("ETag"), first.header("ETag"));
    QCOMPARE(again.json, first.json);
    QCOMPARE(revisionCount(), 2);
    QCOMPARE(client.get(path, token).header("ETag"), first.header("ETag"));

    // The same nodes under another title are a change.
    const HttpResult renamed = client.putJson(path, diagramBody("Plan B", someNodes(3)), token);
    QCOMPARE(renamed.status, 200);
    QCOMPARE(renamed.json["revision"].toInt(), first.json["revision"].toInt() + 1);
    QCOMPARE(revisionCount(), 3);
}

// Runs the tests without a GUI application; the moc include is needed because the Q_OBJECT class
// is declared in this .cpp.
QTEST_GUILESS_MAIN(TestServerHistory)
#include "tst_serverhistory.moc"
