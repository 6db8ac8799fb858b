// What the service refuses: other users' data, missing or stale tokens, malformed input,
// unknown routes, wrong methods and oversized bodies.
#include "servertestkit.h"
#include "trustedproxies.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

class TestServerGuards : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void isolation_data();
    void isolation();
    void tokens_data();
    void tokens();
    void badInput_data();
    void badInput();
    void unknownRoutesAndMethods_data();
    void unknownRoutesAndMethods();
    void oversizedBody();
    void clientAddress_data();
    void clientAddress();

private:
    std::unique_ptr<InProcessService> m_service;
    QString m_alice;
    QString m_aliceToken;
    QString m_bob;
    QString m_bobToken;
};

void TestServerGuards::initTestCase()
{
    m_service = std::make_unique<InProcessService>();
    QVERIFY(m_service->isRunning());
    m_alice = m_service->addUser("alice@example.org");
    m_bob = m_service->addUser("bob@example.org");
    QVERIFY(!m_alice.isEmpty() && !m_bob.isEmpty());
    m_aliceToken = m_service->tokenFor(m_alice);
    m_bobToken = m_service->tokenFor(m_bob);
}

void TestServerGuards::isolation_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    const QByteArray save = QJsonDocument(diagramBody("stolen", someNodes(9))).toJson();
    QTest::newRow("get") << "GET"
                         << "/api/diagrams/{d}" << QByteArray();
    QTest::newRow("put") << "PUT"
                         << "/api/diagrams/{d}" << save;
    QTest::newRow("delete") << "DELETE"
                            << "/api/diagrams/{d}" << QByteArray();
    QTest::newRow("export") << "GET"
                            << "/api/diagrams/{d}/export.vsdx" << QByteArray();
    QTest::newRow("drive save") << "POST"
                                << "/api/diagrams/drive/save/{d}" << QByteArray();
    QTest::newRow("drive import") << "POST"
                                  << "/api/diagrams/drive/import" << QByteArray(R"({"file_id": "{f}"})");
}

void TestServerGuards::isolation()
{
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    TestClient client = m_service->client();
    const QString diagram
        = client.postJson("/api/diagrams", { { "title", "Alice's" } }, m_aliceToken).json["id"].toString();
    client.putJson("/api/diagrams/" + diagram, diagramBody("Alice's", someNodes(2)), m_aliceToken);
    const QString file = client.send("POST", "/api/diagrams/drive/save/" + diagram, {}, m_aliceToken)
                             .json["file_id"]
                             .toString();
    const auto fill = [&](QString text) { return text.replace("{d}", diagram).replace("{f}", file); };
    const QJsonObject before = client.get("/api/diagrams/" + diagram, m_aliceToken).json;

    const HttpResult foreign = client.send(method.toStdString(), fill(path), fill(body).toUtf8(), m_bobToken);
    const HttpResult missing
        = client.send(method.toStdString(), QString(fill(path)).replace(diagram, "0" + diagram.mid(1)),
            QString(fill(body)).replace(file, "0" + file.mid(1)).toUtf8(), m_bobToken);
    QCOMPARE(foreign.status, 404);
    QCOMPARE(foreign.body, missing.body);

    QCOMPARE(client.get("/api/diagrams/" + diagram, m_aliceToken).json, before);
    for (const QJsonValue& row : client.get("/api/diagrams", m_bobToken).json["diagrams"].toArray())
        QVERIFY(row["id"].toString() != diagram);
    for (const QJsonValue& row : client.get("/api/diagrams/drive/files", m_bobToken).json["files"].toArray())
        QVERIFY(row["id"].toString() != file);
}

void TestServerGuards::tokens_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::newRow("me") << "GET"
                        << "/api/me";
    QTest::newRow("list") << "GET"
                          << "/api/diagrams";
    QTest::newRow("create") << "POST"
                            << "/api/diagrams";
    QTest::newRow("get") << "GET"
                         << "/api/diagrams/x";
    QTest::newRow("put") << "PUT"
                         << "/api/diagrams/x";
    QTest::newRow("delete") << "DELETE"
                            << "/api/diagrams/x";
    QTest::newRow("export") << "GET"
                            << "/api/diagrams/x/export.vsdx";
    QTest::newRow("import vsdx") << "POST"
                                 << "/api/diagrams/import/vsdx";
    QTest::newRow("drive files") << "GET"
                                 << "/api/diagrams/drive/files";
    QTest::newRow("drive save") << "POST"
                                << "/api/diagrams/drive/save/x";
    QTest::newRow("drive import") << "POST"
                                  << "/api/diagrams/drive/import";
    QTest::newRow("updates") << "GET"
                             << "/api/updates?client=qt&app=draw";
    QTest::newRow("download") << "POST"
                              << "/api/download/qt/draw";
}

void TestServerGuards::tokens()
{
    QFETCH(QString, method);
    QFETCH(QString, path);
    const QString expired = m_service->tokenFor(m_alice, -1);
    TestClient client = m_service->client();
    for (const QString& token : { QString(), QString("not-a-token"), expired, m_aliceToken + "x" }) {
        const HttpResult reply = client.send(method.toStdString(), path, "{}", token);
        QCOMPARE(reply.status, 401);
        QCOMPARE(reply.json,
            (QJsonObject { { "detail", "Please sign in: the request carries no valid access token." } }));
    }
}

void TestServerGuards::badInput_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("detail");
    const QString put = "PUT";
    const QString diagram = "/api/diagrams/{d}";
    QTest::newRow("not json") << put << diagram << QByteArray("{\"title\": ")
                              << "The request body is not valid JSON";
    QTest::newRow("array body") << put << diagram << QByteArray("[]")
                                << "The request body must be a JSON object.";
    QTest::newRow("title number") << put << diagram << QByteArray(R"({"title": 5, "nodes": [], "edges": []})")
                                  << "The member \"title\" must be a string.";
    QTest::newRow("title missing") << put << diagram << QByteArray(R"({"nodes": [], "edges": []})")
                                   << "The member \"title\" must be a string.";
    QTest::newRow("nodes object") << put << diagram
                                  << QByteArray(R"({"title": "t", "nodes": {}, "edges": []})")
                                  << "The member \"nodes\" must be an array of objects.";
    QTest::newRow("node not object")
        << put << diagram << QByteArray(R"({"title": "t", "nodes": [{}, 3], "edges": []})")
        << "The member \"nodes\" must be an array of objects; item 1 is not an object.";
    QTest::newRow("edges missing") << put << diagram << QByteArray(R"({"title": "t", "nodes": []})")
                                   << "The member \"edges\" must be an array of objects.";
    QTest::newRow("create title null")
        << "POST"
        << "/api/diagrams" << QByteArray(R"({"title": null})") << "The member \"title\" must be a string.";
    QTest::newRow("file_id number") << "POST"
                                    << "/api/diagrams/drive/import" << QByteArray(R"({"file_id": 7})")
                                    << "The member \"file_id\" must be a non-empty string.";
    QTest::newRow("login password number")
        << "POST"
        << "/api/auth/native-login" << QByteArray(R"({"email": "a@b.c", "password": 1})")
        << "The member \"password\" must be a string.";
    QTest::newRow("login not json") << "POST"
                                    << "/api/auth/native-login" << QByteArray("email=a")
                                    << "The request body is not valid JSON";
    QTest::newRow("updates without client")
        << "GET"
        << "/api/updates?app=draw" << QByteArray() << "The parameter \"client\" must be \"qt\".";
}

void TestServerGuards::badInput()
{
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(QString, detail);
    TestClient client = m_service->client();
    const QString id
        = client.postJson("/api/diagrams", { { "title", "Kept" } }, m_aliceToken).json["id"].toString();
    const HttpResult reply
        = client.send(method.toStdString(), QString(path).replace("{d}", id), body, m_aliceToken);
    QCOMPARE(reply.status, 400);
    QVERIFY2(reply.json["detail"].toString().startsWith(detail), qPrintable(reply.json["detail"].toString()));
    QCOMPARE(client.get("/api/diagrams/" + id, m_aliceToken).json["title"].toString(), QString("Kept"));
}

void TestServerGuards::unknownRoutesAndMethods_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::newRow("unknown api") << "GET"
                                 << "/api/nothing" << 404;
    QTest::newRow("unknown root") << "GET"
                                  << "/" << 404;
    QTest::newRow("sql in id") << "GET"
                               << "/api/diagrams/x'%20OR%20'1'='1" << 404;
    QTest::newRow("traversal in download") << "GET"
                                           << "/downloads/draw/..%2F..%2Fetc?expires=1&signature=00" << 404;
    QTest::newRow("post on diagram") << "POST"
                                     << "/api/diagrams/abc" << 405;
    QTest::newRow("delete list") << "DELETE"
                                 << "/api/diagrams" << 405;
    QTest::newRow("get login") << "GET"
                               << "/api/auth/native-login" << 405;
    QTest::newRow("patch drive files") << "PATCH"
                                       << "/api/diagrams/drive/files" << 405;
}

void TestServerGuards::unknownRoutesAndMethods()
{
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(int, status);
    TestClient client = m_service->client();
    const HttpResult reply = client.send(method.toStdString(), path, {}, m_aliceToken);
    QCOMPARE(reply.status, status);
    QVERIFY(!reply.json["detail"].toString().isEmpty());
    if (status == 405)
        QVERIFY(!reply.header("Allow").empty());
    QCOMPARE(client.get("/api/diagrams", m_aliceToken).status, 200);
}

void TestServerGuards::oversizedBody()
{
    ServerSettings settings;
    settings.maxBodyBytes = 4096;
    InProcessService small(settings);
    const QString user = small.addUser("dora@example.org");
    const QString token = small.tokenFor(user);
    TestClient client = small.client();
    const QString id
        = client.postJson("/api/diagrams", { { "title", "Small" } }, token).json["id"].toString();

    const HttpResult big = client.putJson("/api/diagrams/" + id, diagramBody("Big", someNodes(500)), token);
    QCOMPARE(big.status, 413);
    QCOMPARE(big.json["detail"].toString(),
        QString("The request body is larger than the 4096 bytes this service accepts."));
    QCOMPARE(client.putJson("/api/diagrams/" + id, diagramBody("Fits", someNodes(5)), token).status, 200);
}

QTEST_GUILESS_MAIN(TestServerGuards)
void TestServerGuards::clientAddress_data()
{
    QTest::addColumn<QString>("peer");
    QTest::addColumn<QString>("forwardedFor");
    QTest::addColumn<QString>("client");
    QTest::newRow("direct, no header") << "203.0.113.7"
                                       << ""
                                       << "203.0.113.7";
    QTest::newRow("direct, header ignored") << "203.0.113.7"
                                            << "198.51.100.1"
                                            << "203.0.113.7";
    QTest::newRow("through the proxy") << "10.0.0.2"
                                       << "198.51.100.1"
                                       << "198.51.100.1";
    QTest::newRow("client's own header ignored") << "10.0.0.2"
                                                 << "1.2.3.4, 198.51.100.1"
                                                 << "198.51.100.1";
    QTest::newRow("through two proxies") << "10.0.0.2"
                                         << "198.51.100.1, 2001:db8::5"
                                         << "198.51.100.1";
    QTest::newRow("proxy without header") << "10.0.0.2"
                                          << ""
                                          << "10.0.0.2";
    QTest::newRow("garbage from the proxy") << "10.0.0.2"
                                            << "unknown"
                                            << "10.0.0.2";
    QTest::newRow("IPv4 through IPv6 socket") << "::ffff:203.0.113.7"
                                              << "198.51.100.1"
                                              << "203.0.113.7";
    QTest::newRow("mapped proxy address") << "::ffff:10.0.0.2"
                                          << "198.51.100.1"
                                          << "198.51.100.1";
}

void TestServerGuards::clientAddress()
{
    QFETCH(QString, peer);
    QFETCH(QString, forwardedFor);
    QFETCH(QString, client);
    TrustedProxies proxies;
    QString error;
    QVERIFY(proxies.set({ "10.0.0.2", "2001:db8::5" }, &error));
    QCOMPARE(proxies.clientAddress(peer, forwardedFor), client);
    QVERIFY(!proxies.set({ "10.0.0.2", "proxy.example" }, &error));
    QCOMPARE(error, QStringLiteral("The trusted proxy \"proxy.example\" is not an IP address."));
}

#include "tst_serverguards.moc"
