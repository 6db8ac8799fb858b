// What the service refuses: other users' data, missing or stale tokens, malformed input and
// text, unknown routes, wrong methods, oversized bodies, and work past the limits.
#include "crypto.h"
#include "diagramdocument.h"
#include "jsontext.h"
#include "servertestkit.h"
#include "trustedproxies.h"
#include "vsdxwriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

using namespace lumora;

// Runs against one shared service with two users, Alice and Bob. Tests that need other
// ServerSettings build their own InProcessService, and the concurrent quota test opens a row store
// directly in m_dir.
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
    void badText_data();
    void badText();
    void goodTextIsKeptExactly();
    void saveBodyShape_data();
    void saveBodyShape();
    void recordLimit_data();
    void recordLimit();
    void storageQuota();
    void concurrentCopiesAndImportsStayWithinQuota_data();
    void concurrentCopiesAndImportsStayWithinQuota();
    void concurrentExports();

private:
    // Working directory for the store opened by concurrentCopiesAndImportsStayWithinQuota;
    // QTemporaryDir deletes it when the test object is destroyed.
    QTemporaryDir m_dir;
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

// Each row is a request Bob makes against Alice's data. {d} and {f} are filled in with Alice's
// diagram id and drive file id once isolation has made them.
void TestServerGuards::isolation_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    // Nine nodes against Alice's two, so a PUT that went through would show up in her diagram.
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

// Each row makes a new diagram and drive copy for Alice in the shared service, then sends the
// row's request as Bob.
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
    // The same request, with the first character of each id replaced by "0". Bob's answer about
    // Alice's real ids must match this one byte for byte, so a 404 never shows whether an id
    // exists.
    const HttpResult missing
        = client.send(method.toStdString(), QString(fill(path)).replace(diagram, "0" + diagram.mid(1)),
            QString(fill(body)).replace(file, "0" + file.mid(1)).toUtf8(), m_bobToken);
    QCOMPARE(foreign.status, 404);
    QCOMPARE(foreign.body, missing.body);

    // After Bob's PUT or DELETE, Alice's diagram must be exactly as it was, and neither of Bob's
    // lists may show her diagram or file.
    QCOMPARE(client.get("/api/diagrams/" + diagram, m_aliceToken).json, before);
    for (const QJsonValue& row : client.get("/api/diagrams", m_bobToken).json["diagrams"].toArray())
        QVERIFY(row["id"].toString() != diagram);
    for (const QJsonValue& row : client.get("/api/diagrams/drive/files", m_bobToken).json["files"].toArray())
        QVERIFY(row["id"].toString() != file);
}

// Every route that needs sign-in. "x" need not be a real id: 401 is expected even so, so the token
// is checked before any lookup.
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
    // A token made with -1 as second argument; the service must refuse it like the others.
    const QString expired = m_service->tokenFor(m_alice, -1);
    TestClient client = m_service->client();
    // No token, garbage, the -1 token, and Alice's valid token with one extra character. The last
    // must fail too, so a token has to match in full. Every case gets the same detail text.
    for (const QString& token : { QString(), QString("not-a-token"), expired, m_aliceToken + "x" }) {
        const HttpResult reply = client.send(method.toStdString(), path, "{}", token);
        QCOMPARE(reply.status, 401);
        QCOMPARE(reply.json,
            (QJsonObject { { "detail", "Please sign in: the request carries no valid access token." } }));
    }
}

// detail is matched as a prefix in badInput, so the parse-error rows can leave off the part that
// locates the error.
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
    // A missing title gets the same message as a title of the wrong type.
    QTest::newRow("title missing") << put << diagram << QByteArray(R"({"nodes": [], "edges": []})")
                                   << "The member \"title\" must be a string.";
    QTest::newRow("nodes object") << put << diagram
                                  << QByteArray(R"({"title": "t", "nodes": {}, "edges": []})")
                                  << "The member \"nodes\" must be an array of objects.";
    // Item indexes count from zero: in [{}, 3], the 3 is item 1.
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
    // The check runs on the query string; "client" is missing here even though "app" is given.
    QTest::newRow("updates without client")
        << "GET"
        << "/api/updates?app=draw" << QByteArray() << "The parameter \"client\" must be \"qt\".";
}

// Each row makes a fresh diagram titled "Kept". After the 400 its title must still read "Kept", so
// a refused request changes nothing. On failure the real detail is printed.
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

// 404 for paths no route matches, including SQL-like text in an id and an encoded "../" in a
// download path. 405 for known paths used with the wrong method.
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
    // "abc" is not a real diagram, yet the answer is 405 rather than 404, so the method is checked
    // before any lookup.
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
    // An empty body is sent even for POST and PATCH; only the route and method are under test.
    const HttpResult reply = client.send(method.toStdString(), path, {}, m_aliceToken);
    QCOMPARE(reply.status, status);
    QVERIFY(!reply.json["detail"].toString().isEmpty());
    // A 405 reply must name the allowed methods in an Allow header.
    if (status == 405)
        QVERIFY(!reply.header("Allow").empty());
    // A diagram request answered after each odd request shows the service is still serving
    // normally.
    QCOMPARE(client.get("/api/diagrams", m_aliceToken).status, 200);
}

void TestServerGuards::oversizedBody()
{
    ServerSettings settings;
    // A service with a 4096-byte body limit; the 500-node body is past it and the 5-node body
    // fits.
    settings.maxBodyBytes = 4096;
    InProcessService small(settings);
    const QString user = small.addUser("dora@example.org");
    const QString token = small.tokenFor(user);
    TestClient client = small.client();
    const QString id
        = client.postJson("/api/diagrams", { { "title", "Small" } }, token).json["id"].toString();

    const HttpResult big = client.putJson("/api/diagrams/" + id, diagramBody("Big", someNodes(500)), token);
    QCOMPARE(big.status, 413);
    // The limit is stated in the message.
    QCOMPARE(big.json["detail"].toString(),
        QString("The request body is larger than the 4096 bytes this service accepts."));
    // After the 413, a body within the limit saves normally.
    QCOMPARE(client.putJson("/api/diagrams/" + id, diagramBody("Fits", someNodes(5)), token).status, 200);
}

void TestServerGuards::badText_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("detail");
    const QString put = "PUT";
    const QString diagram = "/api/diagrams/{d}";
    const QString halfPair = "is not valid text: it holds half of a UTF-16 surrogate pair.";
    const QString notUtf8 = "is not valid text: it holds bytes that are not UTF-8.";
    QTest::newRow("title, high half")
        << put << diagram << QByteArray(R"({"title": "a\ud800b", "nodes": [], "edges": []})")
        << "The member \"title\" " + halfPair;
    QTest::newRow("title, low half") << put << diagram
                                     << QByteArray(R"({"title": "\uDC00", "nodes": [], "edges": []})")
                                     << "The member \"title\" " + halfPair;
    // A high half followed by an escape that is not a low half is still an unpaired half.
    QTest::newRow("title, high half before a plain escape")
        << put << diagram << QByteArray(R"({"title": "\ud83d\u0041", "nodes": [], "edges": []})")
        << "The member \"title\" " + halfPair;
    QTest::newRow("title, stray byte")
        << put << diagram << QByteArray("{\"title\": \"a\xff\", \"nodes\": [], \"edges\": []}")
        << "The member \"title\" " + notUtf8;
    QTest::newRow("node text, encoded surrogate")
        << put << diagram
        << QByteArray("{\"title\": \"t\", \"nodes\": [{\"id\": \"a\"}, {\"id\": \"b\", \"text\": "
                      "\"\xed\xa0\x80\"}], \"edges\": []}")
        << "The member \"nodes[1].text\" " + notUtf8;
    QTest::newRow("edge label, overlong slash")
        << put << diagram
        << QByteArray("{\"title\": \"t\", \"nodes\": [], \"edges\": [{\"label\": \"\xc0\xaf\"}]}")
        << "The member \"edges[0].label\" " + notUtf8;
    QTest::newRow("nested member")
        << put << diagram
        << QByteArray(R"({"title": "t", "nodes": [{"custom": {"deep": [1, "\udfff"]}}], "edges": []})")
        << "The member \"nodes[0].custom.deep[1]\" " + halfPair;
    // Bad text in a member name is reported against the object holding it, as that object's name.
    QTest::newRow("member name") << put << diagram
                                 << QByteArray(R"({"title": "t", "nodes": [{"\ud800": 1}], "edges": []})")
                                 << "The name of a member of \"nodes[0]\" " + halfPair;
    QTest::newRow("new diagram's title")
        << "POST"
        << "/api/diagrams" << QByteArray(R"({"title": "\ud800"})") << "The member \"title\" " + halfPair;
    QTest::newRow("sign-in e-mail") << "POST"
                                    << "/api/auth/native-login"
                                    << QByteArray("{\"email\": \"\xff\", \"password\": \"x\"}")
                                    << "The member \"email\" " + notUtf8;
}

// Unlike badInput, the detail must match exactly, including the member path.
void TestServerGuards::badText()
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
    QCOMPARE(reply.json["detail"].toString(), detail);
    QCOMPARE(client.get("/api/diagrams/" + id, m_aliceToken).json["title"].toString(), QString("Kept"));
}

void TestServerGuards::goodTextIsKeptExactly()
{
    // Escaped and literal pairs, a literal replacement character and escaped controls (U+0000
    // is refused, see tst_serverhostile).
    const QByteArray body = "{\"title\": \"\\ud83d\\ude00 \xf0\x9f\x98\x80 \xef\xbf\xbd\", \"nodes\": "
                            "[{\"text\": \"\\u0001\\\"\\\\\\/\xe2\x9c\x93\"}], \"edges\": []}";
    TestClient client = m_service->client();
    const QString id
        = client.postJson("/api/diagrams", { { "title", "Kept" } }, m_aliceToken).json["id"].toString();
    QCOMPARE(client.send("PUT", "/api/diagrams/" + id, body, m_aliceToken).status, 200);
    const HttpResult loaded = client.get("/api/diagrams/" + id, m_aliceToken);
    // The escaped pair and the literal character come back as the same text, and U+FFFD is kept as
    // it is.
    QCOMPARE(
        loaded.json["title"].toString(), QString::fromUtf8("\xf0\x9f\x98\x80 \xf0\x9f\x98\x80 \xef\xbf\xbd"));
    // Seven bytes: 0x01, a quote, a backslash, a plain slash (the escaped \/ is not kept as an
    // escape) and the check mark's three bytes.
    QCOMPARE(loaded.json["nodes"][0]["text"].toString(),
        QString::fromUtf8(QByteArray("\x01\"\\/\xe2\x9c\x93", 7)));
}

void TestServerGuards::saveBodyShape_data()
{
    // Bodies and whether the one-pass reader takes them itself; whatever it takes, Qt's
    // reader must read the same way.
    QTest::addColumn<QByteArray>("body");
    // True when readDiagramBodyShape accepts the body by itself; false rows are left to the full
    // reader.
    QTest::addColumn<bool>("fast");
    const auto row
        = [](const char* name, const QByteArray& body, bool fast) { QTest::newRow(name) << body << fast; };
    row("plain", R"({"title":"T","nodes":[{"id":"a","x":1.5,"y":-0}],"edges":[{"from":"a","to":"a"}]})",
        true);
    // The title comes last, and a nested "extra" object has a "title" of its own that must not be
    // taken for the top-level one.
    row("spaced, other members",
        " {\n\t\"nodes\" : [ { } , {\"k\":[true,false,null,{\"d\":[[]]}]} ] ,\r\"extra\":{\"title\":1},"
        " \"edges\":[], \"title\" : \"Ti\\u00e9\\ud83d\\ude00\\n\" } \n",
        true);
    row("empty arrays", R"({"title":"","nodes":[],"edges":[]})", true);
    // The name spells "title" only through an escape, so the one-pass reader does not take the
    // body.
    row("escaped member name", R"({"\u0074itle":"T","nodes":[],"edges":[]})", false);
    // A duplicate member sends the body to the full reader instead of the one-pass reader choosing
    // one of the two values.
    row("member twice", R"({"title":"T","nodes":[],"nodes":[{}],"edges":[]})", false);
    row("exponent", R"({"title":"T","nodes":[{"x":1e400}],"edges":[]})", false);
    row("long number", "{\"title\":\"T\",\"nodes\":[{\"x\":" + QByteArray(400, '9') + "}],\"edges\":[]}",
        false);
    row("leading zero", R"({"title":"T","nodes":[{"x":01}],"edges":[]})", false);
    row("trailing comma", R"({"title":"T","nodes":[{},],"edges":[]})", false);
    row("missing edges", R"({"title":"T","nodes":[]})", false);
    row("node not an object", R"({"title":"T","nodes":[[]],"edges":[]})", false);
    row("title not a string", R"({"title":null,"nodes":[],"edges":[]})", false);
    row("raw control character", "{\"title\":\"a\tb\",\"nodes\":[],\"edges\":[]}", false);
    row("unknown escape", R"({"title":"\x","nodes":[],"edges":[]})", false);
    row("text after the object", R"({"title":"T","nodes":[],"edges":[]} {})", false);
    // Three hundred levels of nested arrays inside one node.
    row("deep nesting",
        "{\"title\":\"T\",\"nodes\":[{\"d\":" + QByteArray(300, '[') + QByteArray(300, ']')
            + "}],\"edges\":[]}",
        false);
    row("cut short", R"({"title":"T","nodes":[{"id":"a)", false);
}

void TestServerGuards::saveBodyShape()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, fast);
    DiagramBodyShape shape;
    // Whether the one-pass reader takes each body is fixed by its row, both for rows it must
    // accept and rows it must hand on.
    QCOMPARE(readDiagramBodyShape(body, &shape), fast);
    if (!fast)
        return;
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(body, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    // titleToken is the raw JSON string token. Wrapping it in brackets lets QJsonDocument parse it
    // as a one-element array, so its escapes decode the same way Qt decodes the whole body.
    QCOMPARE(QJsonDocument::fromJson("[" + shape.titleToken + "]").array().at(0).toString(),
        object["title"].toString());
    QCOMPARE(shape.nodes, object["nodes"].toArray().size());
    QCOMPARE(shape.edges, object["edges"].toArray().size());
}

// The limit is 10 records, counting nodes and edges together: a save of 6 + 4 passes and 6 + 5
// fails; a drive import of 10 nodes passes and 11 fails.
void TestServerGuards::recordLimit_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<int>("nodes");
    QTest::addColumn<int>("edges");
    QTest::addColumn<int>("status");
    QTest::newRow("save at the limit") << "save" << 6 << 4 << 200;
    QTest::newRow("save past the limit") << "save" << 6 << 5 << 422;
    QTest::newRow("drive import at the limit") << "drive import" << 10 << 0 << 201;
    QTest::newRow("drive import past the limit") << "drive import" << 11 << 0 << 422;
}

void TestServerGuards::recordLimit()
{
    QFETCH(QString, route);
    QFETCH(int, nodes);
    QFETCH(int, edges);
    QFETCH(int, status);
    ServerSettings settings;
    settings.limits.maxRecordsPerDiagram = 10;
    InProcessService service(settings);
    const QString user = service.addUser("ada@example.org");
    const QString token = service.tokenFor(user);
    TestClient client = service.client();
    QJsonArray edgeList;
    for (int i = 0; i < edges; ++i)
        edgeList.append(QJsonObject { { "id", QString("e%1").arg(i) }, { "from", "n0" }, { "to", "n1" } });
    const QJsonObject body = diagramBody("Big", someNodes(nodes), edgeList);
    HttpResult reply;
    if (route == "save") {
        const QString id
            = client.postJson("/api/diagrams", { { "title", "Big" } }, token).json["id"].toString();
        reply = client.putJson("/api/diagrams/" + id, body, token);
    } else {
        const Stored<DriveFile> file
            = service.store().addDriveFile(user, "Big", "native", QJsonDocument(body).toJson());
        reply = client.postJson("/api/diagrams/drive/import", { { "file_id", file.value.id } }, token);
    }
    QCOMPARE(reply.status, status);
    // Both refused rows total 11, so one message fits both.
    if (status == 422)
        QCOMPARE(reply.json["detail"].toString(),
            QString("The diagram has 11 nodes and edges; this service keeps at most 10 in one diagram."));
}

void TestServerGuards::storageQuota()
{
    ServerSettings settings;
    // A 4096-byte quota against a body of 2048 to 4000 bytes: one copy fits and two never do.
    settings.limits.quotaBytes = 4096;
    InProcessService service(settings);
    const QString user = service.addUser("bea@example.org");
    const QString token = service.tokenFor(user);
    TestClient client = service.client();
    const QString first
        = client.postJson("/api/diagrams", { { "title", "First" } }, token).json["id"].toString();
    const QString second
        = client.postJson("/api/diagrams", { { "title", "Second" } }, token).json["id"].toString();
    const QByteArray large
        = QJsonDocument(diagramBody("First", someNodes(80))).toJson(QJsonDocument::Compact);
    QVERIFY(large.size() > 2048 && large.size() < 4000);

    // Saving a diagram again counts its new size in place of its old one.
    QCOMPARE(client.send("PUT", "/api/diagrams/" + first, large, token).status, 200);
    QCOMPARE(client.send("PUT", "/api/diagrams/" + first, large, token).status, 200);
    // The second diagram would add a second large body on top of the first, past 4096, so it is
    // refused with 507.
    const HttpResult full = client.send("PUT", "/api/diagrams/" + second, large, token);
    QCOMPARE(full.status, 507);
    QVERIFY2(full.json["detail"].toString().startsWith(
                 "Your storage is full: your diagrams and drive files take "),
        qPrintable(full.json["detail"].toString()));
    // The refused save leaves the second diagram empty, as it was created.
    QCOMPARE(client.get("/api/diagrams/" + second, token).json["nodes"].toArray().size(), 0);

    // A drive copy counts as it is made: one that would pass the quota is not kept.
    QCOMPARE(client.send("POST", "/api/diagrams/drive/save/" + first, {}, token).status, 507);
    // The refused copy left no drive file behind.
    QVERIFY(client.get("/api/diagrams/drive/files", token).json["files"].toArray().isEmpty());
    // The second diagram is still empty, so its copy fits.
    QCOMPARE(client.send("POST", "/api/diagrams/drive/save/" + second, {}, token).status, 200);

    // Full to the byte, not even an empty diagram fits; a copy saved again takes no more room.
    const qint64 room = settings.limits.quotaBytes - service.store().storedBytes(user).value;
    QVERIFY(service.store().addDriveFile(user, "Filler", "vsdx", QByteArray(room, 'x')).ok());
    QCOMPARE(client.postJson("/api/diagrams", { { "title", "Third" } }, token).status, 507);
    // The copy already exists and is the same size, so saving it again needs no new room.
    QCOMPARE(client.send("POST", "/api/diagrams/drive/save/" + second, {}, token).status, 200);
    // In the trash a diagram still takes its room, until it is deleted from there.
    QCOMPARE(client.send("DELETE", "/api/diagrams/" + first, {}, token).status, 204);
    QCOMPARE(client.postJson("/api/diagrams", { { "title", "Third" } }, token).status, 507);
    // Deleting from the trash frees the room, and the same create now returns 201.
    QCOMPARE(client.send("DELETE", "/api/trash/" + first, {}, token).status, 204);
    QCOMPARE(client.postJson("/api/diagrams", { { "title", "Third" } }, token).status, 201);
}

namespace {

// A draw.io file of two pages, each with a row of shapes.
QByteArray twoPageDrawio()
{
    // Each page has the root cells "0" and "1", then 30 shapes "s0" to "s29" at x = 0, 100, …,
    // 2900. Both pages reuse the same cell ids.
    QByteArray file = "<mxfile>";
    for (const char* page : { "One", "Two" }) {
        file += QByteArray("<diagram name=\"") + page
            + "\"><mxGraphModel><root><mxCell id=\"0\"/><mxCell id=\"1\" parent=\"0\"/>";
        for (int i = 0; i < 30; ++i)
            file += QString("<mxCell id=\"s%1\" value=\"Step %1\" vertex=\"1\" parent=\"1\"><mxGeometry "
                            "x=\"%2\" y=\"10\" width=\"80\" height=\"40\" as=\"geometry\"/></mxCell>")
                        .arg(i)
                        .arg(i * 100)
                        .toUtf8();
        file += "</root></mxGraphModel></diagram>";
    }
    return file + "</mxfile>";
}

} // namespace

// Each kind runs on SQLite and on PostgreSQL. pages is the number of diagrams an accepted request
// adds: 1 for an import, 2 for the two-page draw.io file, 0 for a drive copy, which adds a file
// instead.
void TestServerGuards::concurrentCopiesAndImportsStayWithinQuota_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("pages"); // diagrams one request makes; 0 for a drive copy
    const QStringList databases { QString(), qEnvironmentVariable("LUMORA_TEST_POSTGRES") };
    for (const char* backend : { "sqlite", "postgresql" }) {
        const QString database = databases.at(QByteArray(backend) == "sqlite" ? 0 : 1);
        QTest::addRow("%s: drive copy", backend) << database << "copy" << 0;
        QTest::addRow("%s: drive import", backend) << database << "native" << 1;
        QTest::addRow("%s: drive import of a Visio drawing", backend) << database << "vsdx" << 1;
        QTest::addRow("%s: draw.io upload of two pages", backend) << database << "drawio" << 2;
    }
}

void TestServerGuards::concurrentCopiesAndImportsStayWithinQuota()
{
    QFETCH(QString, database);
    QFETCH(QString, kind);
    QFETCH(int, pages);
    // PostgreSQL rows are skipped when LUMORA_TEST_POSTGRES is empty.
    if (QByteArray(QTest::currentDataTag()).startsWith("postgresql") && database.isEmpty())
        QSKIP("LUMORA_TEST_POSTGRES is not set; scripts/test starts a PostgreSQL and sets it.");
    const std::unique_ptr<Store> store = openRowStore(m_dir.path());
    QVERIFY(store);
    // A random id and address, so this owner does not clash with users made by earlier rows in the
    // same directory.
    const UserRecord owner { randomId(), randomId() + "@example.org", "Owner", "Personal", false, "-" };
    QCOMPARE(store->addUser(owner), StoreStatus::Ok);
    const QString token = newToken();
    // The stored token's third time is one hour after now, in microseconds; only its hash goes
    // into the store.
    QCOMPARE(store->addToken(tokenHash(token), owner.id,
                 SignInSession { nowMicros(), nowMicros(), nowMicros() + 3600LL * 1000000, {}, {} }),
        StoreStatus::Ok);

    // Nine requests that each take the same room: one alone to measure it, eight at once.
    const DiagramBody plan { "Plan", someNodes(60), {} };
    QList<QByteArray> requests;
    for (int i = 0; i < 9; ++i) {
        // Each copy request needs a diagram of its own to copy, all of them the same size.
        if (kind == "copy") {
            const QString id = store->createDiagram(owner.id, plan.title, plan.nodes, plan.edges).value.id;
            requests << httpRequest("POST", "/api/diagrams/drive/save/" + id, token, {});
        } else if (kind == "drawio") {
            const auto [body, type] = multipartFile(twoPageDrawio(), "Flow.drawio");
            requests << httpRequest("POST", "/api/diagrams/import/drawio", token, body, {}, type);
        } else {
            const QByteArray content
                = kind == "vsdx" ? writeVsdx(plan.title, plan.nodes, plan.edges) : nativeDocument(plan);
            const QString file = store->addDriveFile(owner.id, "Plan", kind, content).value.id;
            requests << httpRequest("POST", "/api/diagrams/drive/import", token,
                QJsonDocument(QJsonObject { { "file_id", file } }).toJson());
        }
    }
    QString error;
    qint64 room = 0;
    {
        // Scoped so the measuring server is destroyed before the main server starts on the same
        // store.
        ApiServer measuring(*store, ServerSettings {});
        QVERIFY2(measuring.start("127.0.0.1", 0, &error), qPrintable(error));
        const qint64 before = store->storedBytes(owner.id).value;
        // Imports answer 201 because they create diagrams; a drive copy answers 200.
        QCOMPARE(sendAtOnce({ { measuring.port(), requests.takeFirst() } }).value(0), pages ? 201 : 200);
        // room is what one request adds, measured as the growth of stored bytes.
        room = store->storedBytes(owner.id).value - before;
        QVERIFY(room > 1000);
    }
    const qint64 used = store->storedBytes(owner.id).value;
    ServerSettings settings;
    // With used U and room R, the quota is U + 3.5R. After three accepted requests usage is U +
    // 3R, and a fourth would reach U + 4R, past the quota, so exactly three of the eight fit.
    settings.limits.quotaBytes = used + 3 * room + room / 2;
    // All eight reach the quota step together rather than waiting for an import place.
    settings.limits.importsPerUser = 8;
    ApiServer server(*store, settings);
    QVERIFY2(server.start("127.0.0.1", 0, &error), qPrintable(error));
    const qsizetype diagrams = store->diagrams(owner.id).value.size();
    const qsizetype files = store->driveFiles(owner.id).value.size();

    QList<std::pair<int, QByteArray>> atOnce;
    for (const QByteArray& request : std::as_const(requests))
        atOnce.append({ server.port(), request });
    const QList<int> statuses = sendAtOnce(atOnce);
    // Three accepted and five refused accounts for all eight requests, with none lost or failing
    // another way.
    QCOMPARE(statuses.count(pages ? 201 : 200), 3);
    QCOMPARE(statuses.count(507), 5);
    // Each refused request left nothing behind, each accepted one all of its pages.
    QCOMPARE(store->storedBytes(owner.id).value, used + 3 * room);
    // summedStoredBytes recomputes usage from the directory, so the running total must agree with
    // what is really stored.
    QCOMPARE(store->storedBytes(owner.id).value, summedStoredBytes(m_dir.path(), owner.id));
    // Draw.io adds 3 × 2 = 6 diagrams, an import 3, and a copy none.
    QCOMPARE(store->diagrams(owner.id).value.size(), diagrams + 3 * pages);
    QCOMPARE(store->driveFiles(owner.id).value.size(), files + (pages ? 0 : 3));
}

// Export and import places are taken and released straight through UsageLimits, so the limit of
// two can be tested without keeping a real conversion running.
void TestServerGuards::concurrentExports()
{
    InProcessService service;
    const QString user = service.addUser("cy@example.org");
    const QString token = service.tokenFor(user);
    TestClient client = service.client();
    const QString id = client.postJson("/api/diagrams", { { "title", "Plan" } }, token).json["id"].toString();
    const QString path = "/api/diagrams/" + id + "/export.vsdx";
    // Two exports of this user under way, held as a running export holds them.
    UsageLimits& limits = service.server().limits();
    // within() is true when the place is granted.
    QVERIFY(limits.startConversion(user, Conversion::Export).within());
    QVERIFY(limits.startConversion(user, Conversion::Export).within());
    const HttpResult busy = client.get(path, token);
    QCOMPARE(busy.status, 429);
    QCOMPARE(busy.json["detail"].toString(),
        QString("You have 2 exports under way; please wait until one has finished."));
    // A 429 answer tells the client to wait five seconds.
    QCOMPARE(busy.header("Retry-After"), std::string("5"));
    // Imports have places of their own.
    QCOMPARE(
        service.upload("/api/diagrams/import/drawio", twoPageDrawio(), "a.drawio", "application/xml", token)
            .status,
        201);
    const QString other = service.tokenFor(service.addUser("dee@example.org"));
    // Another user gets 404, not 429: the request passes the place check and fails only because
    // the diagram is not theirs.
    QCOMPARE(client.get(path, other).status, 404); // held places are per user
    limits.finishConversion(user, Conversion::Export);
    QCOMPARE(client.get(path, token).status, 200);
    // Two exports in a row both succeed while one place is held, so a finished export gives its
    // place back.
    QCOMPARE(client.get(path, token).status, 200);
    limits.finishConversion(user, Conversion::Export);
    QVERIFY(limits.startConversion(user, Conversion::Import).within());
    QVERIFY(limits.startConversion(user, Conversion::Import).within());
    const HttpResult importBusy = service.upload(
        "/api/diagrams/import/drawio", twoPageDrawio(), "b.drawio", "application/xml", token);
    QCOMPARE(importBusy.status, 429);
    QCOMPARE(importBusy.json["detail"].toString(),
        QString("You have 2 imports under way; please wait until one has finished."));
    // With both import places held, an export still goes through.
    QCOMPARE(client.get(path, token).status, 200);
    limits.finishConversion(user, Conversion::Import);
    // Releases the two import places taken above, leaving no places held.
    limits.finishConversion(user, Conversion::Import);
}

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
    // An IPv4 address mapped into IPv6 is reduced to plain IPv4, both in the result and when it is
    // matched against the proxy list.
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
    // A host name is not accepted as a proxy; set fails and the error names the entry.
    QVERIFY(!proxies.set({ "10.0.0.2", "proxy.example" }, &error));
    QCOMPARE(error, QStringLiteral("The trusted proxy \"proxy.example\" is not an IP address."));
}

QTEST_GUILESS_MAIN(TestServerGuards)
#include "tst_serverguards.moc"
