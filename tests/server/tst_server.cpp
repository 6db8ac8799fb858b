// The service's HTTP contract, against the real server on a loopback port with a
// temporary SQLite database.
#include "servertestkit.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QtTest>

using namespace lumora;

class TestServer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void healthAndAccount();
    void diagramLifecycle();
    void listIsMostRecentlyChangedFirst();
    void documentComesBackUnchanged();
    void driveSaveAndImport();
    void driveImportOfBrokenFile();
    void updatesAndSignedDownload();
    void vsdxUploadNeedsAFilePart();
    void persistsAcrossRestart();
    void desktopClientRequestShapes();

private:
    // Created once in initTestCase and shared by most tests, so those tests must find their own
    // rows among diagrams and drive files that earlier tests left behind.
    std::unique_ptr<InProcessService> m_service;
    QString m_alice;
    // Bearer token for m_alice from tokenFor, sent by every request that acts as Alice; m_bobToken
    // does the same for Bob.
    QString m_aliceToken;
    QString m_bob;
    QString m_bobToken;
};

// QtTest runs this slot once before the other slots. Alice is added with plan "Business" and the
// flag true, Bob with "Personal" and false, so healthAndAccount can tell the two accounts apart by
// what /api/me reports.
void TestServer::initTestCase()
{
    m_service = std::make_unique<InProcessService>();
    QVERIFY(m_service->isRunning());
    m_alice = m_service->addUser("alice@example.org", {}, "Alice Able", "Business", true);
    m_bob = m_service->addUser("bob@example.org", {}, "Bob Baker", "Personal", false);
    // An empty id means addUser failed; checking here stops tokenFor from being called for a user
    // that does not exist.
    QVERIFY(!m_alice.isEmpty() && !m_bob.isEmpty());
    m_aliceToken = m_service->tokenFor(m_alice);
    m_bobToken = m_service->tokenFor(m_bob);
}

// /healthz is sent with an empty token, so it must answer without sign-in. QCOMPARE on whole
// QJsonObjects means any extra member in a reply fails the test, not only a wrong value.
void TestServer::healthAndAccount()
{
    TestClient client = m_service->client();
    const HttpResult health = client.get("/healthz", {});
    QCOMPARE(health.status, 200);
    QCOMPARE(health.json, (QJsonObject { { "status", "ok" } }));

    const HttpResult me = client.get("/api/me", m_aliceToken);
    QCOMPARE(me.status, 200);
    // Compared as an exact std::string, so a content type that also carried a charset parameter
    // would not match.
    QCOMPARE(me.contentType, std::string("application/json"));
    QCOMPARE(me.json,
        (QJsonObject { { "user", QJsonObject { { "name", "Alice Able" }, { "email", "alice@example.org" } } },
            { "plan_label", "Business" }, { "lumoraoffice", QJsonObject { { "included", true } } } }));
    // Bob was added with the flag false, so "included" has to follow each user's own flag rather
    // than one fixed value.
    QCOMPARE(client.get("/api/me", m_bobToken).json.value("lumoraoffice").toObject().value("included"),
        QJsonValue(false));
}

void TestServer::diagramLifecycle()
{
    TestClient client = m_service->client();
    const HttpResult created = client.postJson("/api/diagrams", { { "title", "Flow" } }, m_aliceToken);
    QCOMPARE(created.status, 201);
    const QString id = created.json.value("id").toString();
    // Ids are exactly 32 lowercase hexadecimal characters; the anchors reject anything longer or
    // shorter.
    QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(id).hasMatch());
    // The create reply carries only id and title, with no nodes, edges or timestamps.
    QCOMPARE(created.json, (QJsonObject { { "id", id }, { "title", "Flow" } }));

    const HttpResult fresh = client.get("/api/diagrams/" + id, m_aliceToken);
    QCOMPARE(fresh.status, 200);
    // A new diagram comes back with empty arrays for nodes and edges, not with those members left
    // out.
    QCOMPARE(fresh.json.value("nodes"), QJsonValue(QJsonArray()));
    QCOMPARE(fresh.json.value("edges"), QJsonValue(QJsonArray()));

    const QJsonArray edges { QJsonObject {
        { "id", "e1" }, { "from", "n0" }, { "to", "n1" }, { "label", "" } } };
    const HttpResult saved
        = client.putJson("/api/diagrams/" + id, diagramBody("Flow 2", someNodes(3), edges), m_aliceToken);
    QCOMPARE(saved.status, 200);
    QCOMPARE(saved.json.value("id").toString(), id);
    QCOMPARE(saved.json.value("title").toString(), QString("Flow 2"));
    QCOMPARE(saved.json.value("node_count").toInt(), 3);
    QVERIFY(QDateTime::fromString(saved.json.value("updated_at").toString(), Qt::ISODateWithMs).isValid());

    const HttpResult loaded = client.get("/api/diagrams/" + id, m_aliceToken);
    // After creation and one save, revision reads 2, and updated_at must be the value the save
    // returned, not a fresh timestamp.
    QCOMPARE(loaded.json,
        (QJsonObject { { "id", id }, { "title", "Flow 2" }, { "nodes", someNodes(3) }, { "edges", edges },
            { "updated_at", saved.json.value("updated_at") }, { "revision", 2 } }));

    const HttpResult listed = client.get("/api/diagrams", m_aliceToken);
    const QJsonArray rows = listed.json.value("diagrams").toArray();
    const auto row
        = std::find_if(rows.begin(), rows.end(), [&](const QJsonValue& v) { return v["id"] == id; });
    QVERIFY(row != rows.end());
    // A list row holds only the summary fields; nodes, edges and revision are left out.
    QCOMPARE(row->toObject(),
        (QJsonObject { { "id", id }, { "title", "Flow 2" }, { "node_count", 3 },
            { "updated_at", saved.json["updated_at"] } }));

    const HttpResult removed = client.send("DELETE", "/api/diagrams/" + id, {}, m_aliceToken);
    QCOMPARE(removed.status, 204);
    QVERIFY(removed.body.isEmpty());
    const HttpResult gone = client.get("/api/diagrams/" + id, m_aliceToken);
    QCOMPARE(gone.status, 404);
    QCOMPARE(gone.json, (QJsonObject { { "detail", "There is no such diagram." } }));
    // Deleting a second time gives 404 rather than another 204.
    QCOMPARE(client.send("DELETE", "/api/diagrams/" + id, {}, m_aliceToken).status, 404);
}

void TestServer::listIsMostRecentlyChangedFirst()
{
    // A service of its own, so the list holds only the three diagrams made here and the order can
    // be checked in full.
    InProcessService service;
    const QString user = service.addUser("carol@example.org");
    const QString token = service.tokenFor(user);
    TestClient client = service.client();
    QStringList ids;
    for (const char* title : { "first", "second", "third" })
        ids << client.postJson("/api/diagrams", { { "title", title } }, token).json["id"].toString();
    // Saving "first" makes it the most recently changed. Expected order: first (just saved), third
    // (created last), second.
    QCOMPARE(
        client.putJson("/api/diagrams/" + ids[0], diagramBody("first", someNodes(1)), token).status, 200);

    QStringList order;
    for (const QJsonValue& row : client.get("/api/diagrams", token).json["diagrams"].toArray())
        order << row["id"].toString();
    QCOMPARE(order, (QStringList { ids[0], ids[2], ids[1] }));
}

void TestServer::documentComesBackUnchanged()
{
    // Keys the editor does not know, values of every JSON type, text outside ASCII and
    // numbers at the edges of what JSON carries must survive storage exactly.
    const QByteArray nodesText = R"([
        {"id": "a", "shape": "rect", "x": 0.1, "y": -0, "w": 1e300, "h": 9007199254740991, "text": "line\nbreak \"q\" ✓ 😀",
         "custom": {"deep": [1, [2, [3, {"k": null}]]], "flag": false}, "empty": "", "list": []},
        {"id": "", "x": "10", "fontSize": null, "z": 5, "stroke": true},
        {}
    ])";
    const QByteArray edgesText
        = R"([{"id": "e", "from": "a", "to": "a", "arrow": "sideways", "width": -3.25, "extra": {"": ""}}])";
    const QJsonArray nodes = QJsonDocument::fromJson(nodesText).array();
    const QJsonArray edges = QJsonDocument::fromJson(edgesText).array();
    // Guards the raw literal: if it failed to parse, nodes would be empty and the round-trip
    // comparisons below would pass on nothing.
    QCOMPARE(nodes.size(), 3);

    TestClient client = m_service->client();
    const QString id = client.postJson("/api/diagrams", { { "title", "Ünïcødé <&>" } }, m_aliceToken)
                           .json["id"]
                           .toString();
    const HttpResult saved
        = client.putJson("/api/diagrams/" + id, diagramBody("Ünïcødé <&>", nodes, edges), m_aliceToken);
    // The empty object and the node with an empty id count as nodes too, so all three are counted.
    QCOMPARE(saved.json["node_count"].toInt(), 3);
    const HttpResult loaded = client.get("/api/diagrams/" + id, m_aliceToken);
    QCOMPARE(loaded.json["title"].toString(), QString("Ünïcødé <&>"));
    QCOMPARE(loaded.json["nodes"].toArray(), nodes);
    QCOMPARE(loaded.json["edges"].toArray(), edges);
    // 9007199254740991 is 2^53 − 1, the largest integer a double holds exactly; toInteger checks
    // that it came back as that integer.
    QCOMPARE(loaded.json.value("nodes")[0]["h"].toInteger(), Q_INT64_C(9007199254740991));
}

// Saving to the drive twice must reuse one file and update it. Importing that file then makes a
// new diagram holding the second save's four nodes, not the first save's two.
void TestServer::driveSaveAndImport()
{
    TestClient client = m_service->client();
    const QString id
        = client.postJson("/api/diagrams", { { "title", "Network" } }, m_aliceToken).json["id"].toString();
    client.putJson("/api/diagrams/" + id, diagramBody("Network", someNodes(2)), m_aliceToken);

    // An empty POST body; the diagram to copy is named only in the path.
    const HttpResult first = client.send("POST", "/api/diagrams/drive/save/" + id, {}, m_aliceToken);
    QCOMPARE(first.status, 200);
    const QString fileId = first.json["file_id"].toString();
    QVERIFY(!fileId.isEmpty());
    QCOMPARE(first.json, (QJsonObject { { "file_id", fileId }, { "title", "Network" } }));

    client.putJson("/api/diagrams/" + id, diagramBody("Network v2", someNodes(4)), m_aliceToken);
    const HttpResult second = client.send("POST", "/api/diagrams/drive/save/" + id, {}, m_aliceToken);
    QCOMPARE(second.json, (QJsonObject { { "file_id", fileId }, { "title", "Network v2" } }));

    const QJsonArray files = client.get("/api/diagrams/drive/files", m_aliceToken).json["files"].toArray();
    const auto matching
        = std::count_if(files.begin(), files.end(), [&](const QJsonValue& f) { return f["id"] == fileId; });
    // Exactly one entry with this id shows the second save overwrote the file instead of adding
    // another.
    QCOMPARE(matching, 1);
    const QJsonObject file = std::find_if(files.begin(), files.end(), [&](const QJsonValue& f) {
        return f["id"] == fileId;
    })->toObject();
    QCOMPARE(file.value("title").toString(), QString("Network v2"));
    QCOMPARE(file.value("kind").toString(), QString("native"));
    QVERIFY(file.contains("updated_at"));

    const HttpResult imported
        = client.postJson("/api/diagrams/drive/import", { { "file_id", fileId } }, m_aliceToken);
    QCOMPARE(imported.status, 201);
    const QString newId = imported.json["id"].toString();
    // The import is a separate copy under a new id, not the original diagram.
    QVERIFY(!newId.isEmpty() && newId != id);
    QCOMPARE(imported.json["title"].toString(), QString("Network v2"));
    const HttpResult copy = client.get("/api/diagrams/" + newId, m_aliceToken);
    QCOMPARE(copy.json["nodes"].toArray(), someNodes(4));
}

void TestServer::driveImportOfBrokenFile()
{
    // Written straight into the store with content that is not JSON, which could never be made
    // through the HTTP routes.
    const QString brokenId
        = m_service->store().addDriveFile(m_alice, "Broken", "native", "{not json").value.id;
    TestClient client = m_service->client();
    const HttpResult broken
        = client.postJson("/api/diagrams/drive/import", { { "file_id", brokenId } }, m_aliceToken);
    // 422 rather than 400: the request is well formed, but the stored file it names cannot be read
    // as a diagram. The message names the file by its title.
    QCOMPARE(broken.status, 422);
    QCOMPARE(broken.json["detail"].toString(),
        QString("The drive file \"Broken\" is not a diagram that can be imported."));
}

void TestServer::updatesAndSignedDownload()
{
    TestClient client = m_service->client();
    // Before any release is published, the update check is 404 with a message that names the app.
    const HttpResult none = client.get("/api/updates?client=qt&app=draw", m_aliceToken);
    QCOMPARE(none.status, 404);
    QCOMPARE(none.json["detail"].toString(), QString("No release of \"draw\" has been published."));

    for (const char* version : { "0.3.0", "0.3.1" }) {
        // A read-only QBuffer stands in for the release file, so each release's bytes are known:
        // "bytes of " plus its version.
        QBuffer file;
        file.setData(QByteArray("bytes of ") + version);
        file.open(QIODevice::ReadOnly);
        QCOMPARE(m_service->store().publishRelease(
                     { "draw", version, QStringLiteral("draw-%1.zip").arg(version), 0, 0 }, file),
            StoreStatus::Ok);
    }
    // With 0.3.0 and 0.3.1 both published, only the later version is reported.
    QCOMPARE(client.get("/api/updates?client=qt&app=draw", m_aliceToken).json,
        (QJsonObject { { "version", "0.3.1" } }));

    // The download route hands out a relative URL under /downloads/; fetching it needs no token
    // and serves the newest release's bytes under its own file name.
    const HttpResult link = client.send("POST", "/api/download/qt/draw", {}, m_aliceToken);
    QCOMPARE(link.status, 200);
    const QString url = link.json["url"].toString();
    QVERIFY(url.startsWith("/downloads/"));
    const HttpResult file = client.get(url, {});
    QCOMPARE(file.status, 200);
    QCOMPARE(file.body, QByteArray("bytes of 0.3.1"));
    QCOMPARE(file.header("Content-Disposition"), std::string("attachment; filename=\"draw-0.3.1.zip\""));

    QString forged = url;
    forged.replace("0.3.1", "0.3.0");
    // Pointing the signed URL at the older version is refused with 403.
    QCOMPARE(client.get(forged, {}).status, 403);
    QString tampered = url;
    // Pushing expires far into the future is also refused with 403, so a link cannot be lengthened
    // by editing its query.
    tampered.replace(QRegularExpression("expires=\\d+"), "expires=99999999999");
    QCOMPARE(client.get(tampered, {}).status, 403);
    // An app with no releases at all gives 404 rather than a link.
    QCOMPARE(client.send("POST", "/api/download/qt/paint", {}, m_aliceToken).status, 404);
}

void TestServer::vsdxUploadNeedsAFilePart()
{
    TestClient client = m_service->client();
    // A JSON body where a multipart upload is expected is 400, and the message names the missing
    // "file" part.
    const HttpResult noFile = client.send("POST", "/api/diagrams/import/vsdx", "{}", m_aliceToken);
    QCOMPARE(noFile.status, 400);
    QVERIFY(noFile.json["detail"].toString().startsWith("The member \"file\" is missing"));
}

void TestServer::persistsAcrossRestart()
{
    // A service of its own, because restart() stops and restarts it, which other tests sharing
    // m_service would notice.
    InProcessService service;
    const QString user = service.addUser("erin@example.org");
    const QString token = service.tokenFor(user);
    TestClient before = service.client();
    const QString id
        = before.postJson("/api/diagrams", { { "title", "Durable" } }, token).json["id"].toString();
    QCOMPARE(before.putJson("/api/diagrams/" + id, diagramBody("Durable", someNodes(7)), token).status, 200);

    QVERIFY(service.restart());
    TestClient after = service.client();
    // The token was issued before the restart and must still be accepted afterwards.
    const HttpResult loaded = after.get("/api/diagrams/" + id, token);
    QCOMPARE(loaded.status, 200);
    QCOMPARE(loaded.json["nodes"].toArray(), someNodes(7));
}

void TestServer::desktopClientRequestShapes()
{
    // The desktop app deletes without a body and saves to the drive with an empty POST
    // without a content type; both must be answered at once.
    TestClient client = m_service->client();
    const QString id
        = client.postJson("/api/diagrams", { { "title", "Qt" } }, m_aliceToken).json["id"].toString();
    // QNetworkAccessManager sends requests the way the desktop app's Qt client shapes them, which
    // TestClient does not.
    QNetworkAccessManager manager;
    const auto request = [&](const QString& path) {
        // No Content-Type header is set, so the empty POST below carries none.
        QNetworkRequest r(QUrl(QString("http://127.0.0.1:%1%2").arg(m_service->port()).arg(path)));
        r.setRawHeader("Authorization", "Bearer " + m_aliceToken.toUtf8());
        return r;
    };
    // QSignalSpy::wait runs the event loop for up to 30 seconds until the reply finishes.
    // deleteLater only schedules deletion, so the reply can still be read before the lambda
    // returns.
    const auto finish = [](QNetworkReply* reply) {
        QSignalSpy finished(reply, &QNetworkReply::finished);
        finished.wait(30000);
        reply->deleteLater();
        return std::make_pair(
            reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll());
    };
    // QByteArray() gives a POST with an empty body.
    const auto saved = finish(manager.post(request("/api/diagrams/drive/save/" + id), QByteArray()));
    QCOMPARE(saved.first, 200);
    QCOMPARE(QJsonDocument::fromJson(saved.second)["title"].toString(), QString("Qt"));
    QCOMPARE(finish(manager.deleteResource(request("/api/diagrams/" + id))).first, 204);
    // Checked through TestClient, so the delete sent through Qt is shown to have removed the
    // diagram.
    QCOMPARE(client.get("/api/diagrams/" + id, m_aliceToken).status, 404);
}

QTEST_GUILESS_MAIN(TestServer)
#include "tst_server.moc"
