/*
 * Drives the Visio export, upload-import and drive-import routes over HTTP against one
 * InProcessService that initTestCase starts, along with the first user's token and a second user's
 * token that the tests reuse. Diagrams are either created through the JSON diagram routes and
 * exported, then parsed back with readVsdx, or built with writeVsdx and the test kit and sent
 * through upload. titles lists the first user's diagram titles, so a test can see what an import
 * added or check that a rejected file added nothing. All tests share the one service, so diagrams
 * made by earlier tests stay in the lists that later tests read.
 */
#include "servertestkit.h"
#include "vsdxreader.h"
#include "vsdxtestkit.h"
#include "vsdxwriter.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

using namespace lumora;

using namespace vsdxtest;

// The service's three Visio entry points against the real server on loopback.
class TstVsdxRoutes : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void exportGivesTheFileNamedAfterTheTitle();
    void exportNeedsTheOwner();
    void importMakesADiagram();
    void importOfSeveralPagesMakesOneDiagramEach();
    void importAnswersBadFiles_data();
    void importAnswersBadFiles();
    void driveFileOfKindVsdxImports();

private:
    // Posts the bytes to the upload-import route as the first user, with the Visio drawing content
    // type; the import tests expect the file name given here to become the diagram title.
    HttpResult upload(const QByteArray& data, const QString& fileName);
    QStringList titles();

    std::unique_ptr<InProcessService> m_service;
    QString m_user;
    QString m_token;
    // Token of a second user, used to show that another user cannot reach a diagram.
    QString m_otherToken;
};

void TstVsdxRoutes::initTestCase()
{
    // Started once for the whole class; a failed QVERIFY in initTestCase stops every test that
    // follows.
    m_service = std::make_unique<InProcessService>();
    QVERIFY(m_service->isRunning());
    m_user = m_service->addUser("ada@example.org");
    m_token = m_service->tokenFor(m_user);
    m_otherToken = m_service->tokenFor(m_service->addUser("eve@example.org"));
}

HttpResult TstVsdxRoutes::upload(const QByteArray& data, const QString& fileName)
{
    return m_service->upload(
        "/api/diagrams/import/vsdx", data, fileName, "application/vnd.ms-visio.drawing", m_token);
}

QStringList TstVsdxRoutes::titles()
{
    QStringList out;
    // Only diagrams visible with m_token, in the order the list route returns them;
    // importAnswersBadFiles compares two such lists for equality, so that order must not change
    // between calls.
    for (const QJsonValue& d : m_service->client().get("/api/diagrams", m_token).json["diagrams"].toArray())
        out.append(d["title"].toString());
    return out;
}

void TstVsdxRoutes::exportGivesTheFileNamedAfterTheTitle()
{
    const vsdxtest::Diagram all = allShapesDiagram();
    TestClient client = m_service->client();
    // The title holds a quote, a CR LF pair and a non-ASCII letter, so that the export's
    // Content-Disposition header has to escape all three.
    const QString id
        = client.postJson("/api/diagrams", { { "title", "Plan \"B\"\r\nX-Injected: 1 ü" } }, m_token)
              .json["id"]
              .toString();
    QVERIFY(!id.isEmpty());
    // The PUT repeats the title and fills the diagram with every stencil shape, so the export has
    // content to round-trip.
    QCOMPARE(client
                 .putJson("/api/diagrams/" + id,
                     { { "title", "Plan \"B\"\r\nX-Injected: 1 ü" }, { "nodes", all.nodes },
                         { "edges", all.edges } },
                     m_token)
                 .status,
        200);

    const HttpResult r = client.get("/api/diagrams/" + id + "/export.vsdx", m_token);
    QCOMPARE(r.status, 200);
    QCOMPARE(r.contentType, std::string("application/vnd.ms-visio.drawing"));
    // The title cannot break out of the header; the full name travels percent-encoded.
    // (Read as the desktop client reads it, with Qt.)
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(
        QStringLiteral("http://127.0.0.1:%1/api/diagrams/%2/export.vsdx").arg(m_service->port()).arg(id)));
    request.setRawHeader("Authorization", "Bearer " + m_token.toUtf8());
    QNetworkReply* raw = manager.get(request);
    QEventLoop loop;
    connect(raw, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The reply arrives asynchronously, so a local event loop runs until finished fires.
    loop.exec();
    // Worked example: in the plain filename the quotes, CR, LF and ü each become '_', giving "Plan
    // _B___X-Injected: 1 _". filename* carries the UTF-8 bytes percent-encoded, with ü as %C3%BC
    // and CR LF as %0D%0A.
    QCOMPARE(raw->rawHeader("Content-Disposition"),
        QByteArray("attachment; filename=\"Plan _B___X-Injected: 1 _.vsdx\"; "
                   "filename*=UTF-8''Plan%20%22B%22%0D%0AX-Injected%3A%201%20%C3%BC.vsdx"));
    // The reply belongs to the caller once get returns.
    delete raw;
    // If the CR LF had reached the raw header, X-Injected would show up here as a separate header.
    QVERIFY(r.header("X-Injected").empty());
    // The exported bytes must read back with as many nodes and edges on the first page as were
    // stored.
    const VsdxReadResult back = readVsdx(r.body);
    QVERIFY2(back.ok(), qPrintable(back.detail));
    QCOMPARE(back.pages[0].nodes.size(), all.nodes.size());
    QCOMPARE(back.pages[0].edges.size(), all.edges.size());
}

void TstVsdxRoutes::exportNeedsTheOwner()
{
    TestClient client = m_service->client();
    const QString id
        = client.postJson("/api/diagrams", { { "title", "mine" } }, m_token).json["id"].toString();
    // Another user's token gets 404, the same answer as for an id that does not exist, and a
    // missing token gets 401.
    QCOMPARE(client.get("/api/diagrams/" + id + "/export.vsdx", m_otherToken).status, 404);
    QCOMPARE(client.get("/api/diagrams/" + id + "/export.vsdx", {}).status, 401);
    QCOMPARE(client.get("/api/diagrams/nope/export.vsdx", m_token).status, 404);
}

void TstVsdxRoutes::importMakesADiagram()
{
    const QJsonArray nodes { node("a", "diamond", 100, 100, 120, 80, "Decide"),
        node("b", "cylinder", 400, 100, 100, 100, "Store") };
    QJsonObject e = edge("e", "a", "b");
    e["label"] = "yes";
    e["dash"] = "dotted";
    // The title written inside the drawing is "ignored"; the diagram title comes from the upload's
    // file name with ".vsdx" removed, as "Floor plan.vsdx" gives "Floor plan".
    const HttpResult r = upload(writeVsdx("ignored", nodes, { e }), "Floor plan.vsdx");
    QCOMPARE(r.status, 201);
    QCOMPARE(r.json["title"].toString(), QString("Floor plan"));
    const HttpResult d = m_service->client().get("/api/diagrams/" + r.json["id"].toString(), m_token);
    QCOMPARE(d.status, 200);
    QCOMPARE(d.json["title"].toString(), QString("Floor plan"));
    QCOMPARE(d.json["nodes"].toArray().size(), 2);
    // Nodes come back in the order they were written, so index 0 is the diamond and index 1 is the
    // cylinder.
    QCOMPARE(d.json["nodes"].toArray()[0].toObject()["shape"].toString(), QString("diamond"));
    QCOMPARE(d.json["nodes"].toArray()[1].toObject()["text"].toString(), QString("Store"));
    const QJsonObject edgeBack = d.json["edges"].toArray()[0].toObject();
    QCOMPARE(edgeBack["from"].toString(), QString("a"));
    QCOMPARE(edgeBack["to"].toString(), QString("b"));
    QCOMPARE(edgeBack["label"].toString(), QString("yes"));
    QCOMPARE(edgeBack["dash"].toString(), QString("dotted"));
}

void TstVsdxRoutes::importOfSeveralPagesMakesOneDiagramEach()
{
    QFile f(LUMORA_FIXTURES_DIR "/dhvsdx__test12_colors.vsdx");
    QVERIFY(f.open(QIODevice::ReadOnly));
    const HttpResult r = upload(f.readAll(), "colors.vsdx");
    QCOMPARE(r.status, 201);
    QCOMPARE(r.json["title"].toString(), QString("colors - Page-1"));
    const QStringList all = titles();
    QVERIFY(all.contains("colors - Page-1"));
    QVERIFY(all.contains("colors - Page-2"));
    // The reply names the first page's diagram, the one the client opens.
    const HttpResult first = m_service->client().get("/api/diagrams/" + r.json["id"].toString(), m_token);
    QCOMPARE(first.json["nodes"].toArray()[0].toObject()["stroke"].toString(), QString("#ff0000"));
}

void TstVsdxRoutes::importAnswersBadFiles_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("detail");
    // Files that are not Visio packages at all get 400; Visio packages with broken content or over
    // a limit get 422. The detail text is compared exactly.
    QTest::newRow("not a zip") << QByteArray("%PDF-1.4 not a drawing") << 400
                               << "The file is not a .vsdx drawing: it is not a ZIP package.";
    QTest::newRow("zip, not Visio")
        << package({ { "word/document.xml", "<w/>" } }) << 400
        << "The file is a ZIP package but not a Visio drawing: it has no Visio document part.";
    QFile f(LUMORA_FIXTURES_DIR "/libvisio__recursion-cycle.vsdx");
    f.open(QIODevice::ReadOnly);
    QTest::newRow("circular relationships")
        << f.readAll() << 422 << "Page \"Page-1\" refers back to the page list instead of its content.";
    // Builds a package whose page list names the same page, with the same ID and relationship,
    // once more than kMaxVsdxPages allows.
    QList<std::pair<QString, QByteArray>> manyPages = visioFiles({});
    for (auto& [name, content] : manyPages) {
        if (name == "visio/pages/pages.xml") {
            const qsizetype start = content.indexOf("<Page ");
            const qsizetype end = content.indexOf("</Pages>");
            // left(start) keeps the opening "<Pages ...>" tag, and mid(start, end - start) is the
            // single Page element, which is repeated kMaxVsdxPages + 1 times before "</Pages>" is
            // added back.
            content = content.left(start) + content.mid(start, end - start).repeated(kMaxVsdxPages + 1)
                + "</Pages>";
        }
    }
    // The expected detail spells out 200, so this text must change if kMaxVsdxPages changes.
    QTest::newRow("one page listed more often than the page limit") << package(
        manyPages) << 422 << "The drawing has more than 200 pages; at most 200 can be imported at once.";
    // A page part of 20 * 1024 * 1024 = 20971520 spaces compresses far beyond the 200:1 ratio
    // named in the detail.
    QTest::newRow("zip bomb")
        << packageWithPage(QByteArray(20 * 1024 * 1024, ' ')) << 422
        << "The package entry visio/pages/page1.xml is compressed more than 200:1, as in a zip bomb.";
}

void TstVsdxRoutes::importAnswersBadFiles()
{
    QFETCH(QByteArray, data);
    QFETCH(int, status);
    QFETCH(QString, detail);
    const QStringList before = titles();
    const HttpResult r = upload(data, "bad.vsdx");
    QCOMPARE(r.status, status);
    QCOMPARE(r.json["detail"].toString(), detail);
    // A rejected file must leave the user's diagram list exactly as it was, so no partial diagram
    // is created.
    QCOMPARE(titles(), before);
}

void TstVsdxRoutes::driveFileOfKindVsdxImports()
{
    const QJsonArray nodes { node("n1", "cloud", 50, 50, 160, 100, "From the drive") };
    // The drawing is put straight into the store as a drive file of kind "vsdx", and the route
    // then reads it by id alone.
    const Stored<DriveFile> file
        = m_service->store().addDriveFile(m_user, "Network.vsdx", "vsdx", writeVsdx("x", nodes, {}));
    QVERIFY(file.ok());
    const HttpResult r = m_service->client().postJson(
        "/api/diagrams/drive/import", { { "file_id", file.value.id } }, m_token);
    QCOMPARE(r.status, 201);
    // The title is the drive file's name without its extension, "Network.vsdx" giving "Network".
    QCOMPARE(r.json["title"].toString(), QString("Network"));
    const HttpResult d = m_service->client().get("/api/diagrams/" + r.json["id"].toString(), m_token);
    QCOMPARE(d.json["nodes"].toArray()[0].toObject()["shape"].toString(), QString("cloud"));
    QCOMPARE(d.json["nodes"].toArray()[0].toObject()["text"].toString(), QString("From the drive"));
}

QTEST_GUILESS_MAIN(TstVsdxRoutes)
#include "tst_vsdxroutes.moc"
