/*
 * Drives the draw.io import routes of one service started in-process on loopback, which
 * initTestCase starts once and every test shares with its single signed-in user. Uploads go as
 * multipart form data through upload(), and titles() lists the user's diagrams so a test can see
 * which were made. The tests check four things: an exported diagram comes back with identical
 * nodes and edges, each page of a file becomes its own diagram, a bad file gets the listed status
 * and detail and creates nothing, and a drive file imports by its id.
 */
#include "drawio.h"
#include "servertestkit.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

// The service's draw.io import, from an upload and from the drive, against the real server
// on loopback.
using namespace lumora;

class TstDrawioRoutes : public QObject {
    Q_OBJECT

private slots:
    // Every later test shares this one store, so diagrams made by earlier tests stay in the user's
    // list; tests therefore compare lists or look for titles rather than counting them.
    void initTestCase();
    void importMakesTheDiagramItWasExportedFrom();
    void importOfSeveralPagesMakesOneDiagramEach();
    void importAnswersBadFiles_data();
    void importAnswersBadFiles();
    void importNeedsASignedInUserAndAFile();
    void driveFileOfKindDrawioImports();

private:
    // A default token is a null QString and means the signed-in user's token.
    HttpResult upload(const QByteArray& data, const QString& fileName, const QString& token = {});
    QStringList titles();

    std::unique_ptr<InProcessService> m_service;
    QString m_user;
    QString m_token;
};

void TstDrawioRoutes::initTestCase()
{
    m_service = std::make_unique<InProcessService>();
    QVERIFY(m_service->isRunning());
    m_user = m_service->addUser("ada@example.org");
    m_token = m_service->tokenFor(m_user);
}

HttpResult TstDrawioRoutes::upload(const QByteArray& data, const QString& fileName, const QString& token)
{
    // Only a null token falls back to m_token; an empty but non-null one, as
    // importNeedsASignedInUserAndAFile passes, is sent as it is.
    return m_service->upload("/api/diagrams/import/drawio", data, fileName, "application/vnd.jgraph.mxfile",
        token.isNull() ? m_token : token);
}

// Returns the titles in the order the service lists them, so two calls compare equal only if no
// diagram was added or removed in between.
QStringList TstDrawioRoutes::titles()
{
    QStringList out;
    for (const QJsonValue& d : m_service->client().get("/api/diagrams", m_token).json["diagrams"].toArray())
        out.append(d["title"].toString());
    return out;
}

// Round trip: the diagram written out by toDrawio and uploaded must come back with nodes and edges
// equal as JSON to what went in.
void TstDrawioRoutes::importMakesTheDiagramItWasExportedFrom()
{
    const QJsonArray nodes = QJsonDocument::fromJson(R"([
        {"id":"a","shape":"diamond","text":"Decide","x":100,"y":100,"w":120,"h":80,"fill":"#fde68a","stroke":"#334155"},
        {"id":"b","shape":"cylinder","text":"Store","x":400,"y":100,"w":100,"h":100,"fill":"#ffffff","stroke":"#334155"}])")
                                 .array();
    const QJsonArray edges = QJsonDocument::fromJson(R"([
        {"id":"e","from":"a","to":"b","label":"yes","color":"#dc2626","dash":"dashed","arrow":"both"}])")
                                 .array();
    // The title comes from the file name without its .drawio ending, so "Flow chart.drawio" gives
    // "Flow chart"; the name given to toDrawio plays no part.
    const HttpResult r = upload(toDrawio("ignored", nodes, edges).toUtf8(), "Flow chart.drawio");
    QCOMPARE(r.status, 201);
    QCOMPARE(r.json["title"].toString(), QString("Flow chart"));
    const HttpResult d = m_service->client().get("/api/diagrams/" + r.json["id"].toString(), m_token);
    QCOMPARE(d.status, 200);
    QCOMPARE(d.json["title"].toString(), QString("Flow chart"));
    QCOMPARE(d.json["nodes"].toArray(), nodes);
    QCOMPARE(d.json["edges"].toArray(), edges);
}

void TstDrawioRoutes::importOfSeveralPagesMakesOneDiagramEach()
{
    QFile f(LUMORA_FIXTURES_DIR "/jgraph__bpmn-example.drawio");
    QVERIFY(f.open(QIODevice::ReadOnly));
    const HttpResult r = upload(f.readAll(), "bpmn.drawio");
    QCOMPARE(r.status, 201);
    QCOMPARE(r.json["title"].toString(), QString("bpmn - Page-1"));
    const QStringList all = titles();
    QVERIFY(all.contains("bpmn - Page-1"));
    QVERIFY(all.contains("bpmn - Purchase stock"));
    const HttpResult first = m_service->client().get("/api/diagrams/" + r.json["id"].toString(), m_token);
    // Fixed counts for the first page of this fixture.
    QCOMPARE(first.json["nodes"].toArray().size(), 28);
    QCOMPARE(first.json["edges"].toArray().size(), 32);

    // The reply names every diagram made, in page order, the first as at the top.
    const QJsonArray made = r.json["diagrams"].toArray();
    QCOMPARE(made.size(), 2);
    QCOMPARE(made[0].toObject(), (QJsonObject { { "id", r.json["id"] }, { "title", r.json["title"] } }));
    QCOMPARE(made[1]["title"].toString(), QString("bpmn - Purchase stock"));
    const HttpResult second = m_service->client().get("/api/diagrams/" + made[1]["id"].toString(), m_token);
    QCOMPARE(second.status, 200);
    QCOMPARE(second.json["title"].toString(), QString("bpmn - Purchase stock"));
}

// Each row holds the uploaded bytes, the expected status and the exact detail text of the reply.
void TstDrawioRoutes::importAnswersBadFiles_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("detail");
    QTest::newRow("not XML") << QByteArray("%PDF-1.4") << 400
                             << "The file is not well-formed XML (line 1: Start tag expected.).";
    QTest::newRow("entities")
        << QByteArray("<!DOCTYPE mxfile [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><mxfile>&x;</mxfile>")
        << 400 << "The file contains a document type declaration, which a draw.io file never has.";
    // Page A alone is valid, yet the duplicate cell on page B rejects the whole file with 422, so
    // neither page becomes a diagram.
    QTest::newRow("second page broken: none is made") << QByteArray(
        "<mxfile><diagram name=\"A\"><mxGraphModel><root><mxCell id=\"0\"/></root></mxGraphModel>"
        "</diagram><diagram name=\"B\"><mxGraphModel><root><mxCell id=\"0\"/><mxCell id=\"0\"/>"
        "</root></mxGraphModel></diagram></mxfile>") << 422
                                                      << "Cell \"0\" on page \"B\" appears twice.";
    // Packed, a page may unpack to no more than the service would take as a plain upload: its
    // body limit (32 MiB here), below the reader's own 64 MiB.
    const QByteArray big = "<mxGraphModel><root><mxCell id=\"" + QByteArray(40 * 1024 * 1024, 'a')
        + "\"/></root></mxGraphModel>";
    // qCompress puts a 4-byte length in front of a zlib stream; mid(4) keeps only the stream,
    // which is base64-encoded as a packed page's content, small on the wire but unpacking to over
    // 40 MiB.
    QTest::newRow("inflates past the body limit")
        << QByteArray(
               "<mxfile><diagram name=\"P\">" + qCompress(big, 9).mid(4).toBase64() + "</diagram></mxfile>")
        << 413 << "Page \"P\" unpacks to more than the 32 MiB a draw.io import may hold.";
}

// Titles are taken before and after so that a rejected file is shown to leave no diagram behind,
// not even for a page that parsed.
void TstDrawioRoutes::importAnswersBadFiles()
{
    QFETCH(QByteArray, data);
    QFETCH(int, status);
    QFETCH(QString, detail);
    const QStringList before = titles();
    const HttpResult r = upload(data, "bad.drawio");
    QCOMPARE(r.status, status);
    QCOMPARE(r.json["detail"].toString(), detail);
    QCOMPARE(titles(), before);
}

// An empty token must give 401, and an XML body sent without a multipart part named "file" must
// give 400 with the detail below.
void TstDrawioRoutes::importNeedsASignedInUserAndAFile()
{
    QCOMPARE(upload("<mxfile/>", "a.drawio", QStringLiteral("")).status, 401);
    const HttpResult noFile = m_service->client().send(
        "POST", "/api/diagrams/import/drawio", "<mxfile/>", m_token, "application/xml");
    QCOMPARE(noFile.status, 400);
    QCOMPARE(noFile.json["detail"].toString(),
        QString("The member \"file\" is missing: send the drawing as multipart form data in a part named "
                "\"file\"."));
}

// The drive file is put straight into the store with kind "drawio", then imported by its id
// through JSON; the title comes from the drive file's name.
void TstDrawioRoutes::driveFileOfKindDrawioImports()
{
    const QJsonArray nodes = QJsonDocument::fromJson(
        R"([{"id":"n1","shape":"cloud","text":"From the drive","x":50,"y":50,"w":160,"h":100,"fill":"#ffffff","stroke":"#334155"}])")
                                 .array();
    const Stored<DriveFile> file = m_service->store().addDriveFile(
        m_user, "Network", "drawio", toDrawio("Network", nodes, {}).toUtf8());
    QVERIFY(file.ok());
    const HttpResult r = m_service->client().postJson(
        "/api/diagrams/drive/import", { { "file_id", file.value.id } }, m_token);
    QCOMPARE(r.status, 201);
    QCOMPARE(r.json["title"].toString(), QString("Network"));
    const HttpResult d = m_service->client().get("/api/diagrams/" + r.json["id"].toString(), m_token);
    QCOMPARE(d.json["nodes"].toArray(), nodes);
}

QTEST_GUILESS_MAIN(TstDrawioRoutes)
#include "tst_drawioroutes.moc"
