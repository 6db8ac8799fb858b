#include "apiclient.h"
#include "awaitcall.h"
#include "serviceprocess.h"
#include "session.h"

#include <QJsonDocument>
#include <QtTest>

// Every ApiClient operation against the real lumora-server.
class ApiClientTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void createListSaveAndFetch();
    void unknownIdentifiersFail();
    void deleteRemovesTheDiagram();
    void driveSaveListAndImport();
    void vsdxFailuresAreFailures();
    void vsdxRoundTrip();
    void withoutTokenEverythingFails();
    void meNamesTheUser();
    void serviceDiesAndComesBack();

private:
    QString createdId(const QString& title);

    ServiceProcess service;
    ApiClient api;
    QString token;
};

void ApiClientTest::initTestCase()
{
    QVERIFY2(service.start(), qPrintable(service.error()));
    QVERIFY2(service.addUser("ada@example.com", "Ada Lovelace", "correct horse", { "--plan", "Team" }),
        qPrintable(service.error()));
    token = service.signIn("ada@example.com", "correct horse");
    QVERIFY(!token.isEmpty());
    qputenv("LUMORAOFFICE_API", service.url().toUtf8());
}

void ApiClientTest::cleanup()
{
    Session::token = token;
}

void ApiClientTest::cleanupTestCase()
{
    qunsetenv("LUMORAOFFICE_API");
    Session::token.clear();
}

QString ApiClientTest::createdId(const QString& title)
{
    Session::token = token;
    const ApiResult<QJsonObject> created = awaited(api.createDiagram(title));
    return created.ok ? created.value.value("id").toString() : QString();
}

void ApiClientTest::createListSaveAndFetch()
{
    Session::token = token;
    const ApiResult<QJsonObject> created = awaited(api.createDiagram("Site plan"));
    QVERIFY(created.ok);
    QCOMPARE(created.httpStatus, 201);
    QCOMPARE(created.value.value("title").toString(), QString("Site plan"));
    const QString id = created.value.value("id").toString();
    QVERIFY(!id.isEmpty());

    const QJsonArray nodes = QJsonDocument::fromJson(R"([
        {"id":"a1b2c3d4","shape":"rect","x":10.5,"y":20,"w":120,"h":60,"text":"Start","custom":{"k":[1,2]}},
        {"id":"b1b2c3d4","shape":"diamond","x":200,"y":20,"w":100,"h":80}])")
                                 .array();
    const QJsonArray edges
        = QJsonDocument::fromJson(R"([{"id":"e1","from":"a1b2c3d4","to":"b1b2c3d4","dash":"dotted"}])")
              .array();
    const ApiStatus saved = awaited(api.saveDiagram(id, "Site plan v2", nodes, edges));
    QVERIFY(saved.ok);
    QCOMPARE(saved.httpStatus, 200);

    const ApiResult<QJsonObject> fetched = awaited(api.getDiagram(id));
    QVERIFY(fetched.ok);
    QCOMPARE(fetched.value.value("title").toString(), QString("Site plan v2"));
    QCOMPARE(fetched.value.value("nodes").toArray(), nodes);
    QCOMPARE(fetched.value.value("edges").toArray(), edges);

    const ApiResult<QJsonArray> list = awaited(api.listDiagrams());
    QVERIFY(list.ok);
    bool listed = false;
    for (const QJsonValue& row : list.value) {
        if (row.toObject().value("id").toString() == id) {
            listed = true;
            QCOMPARE(row.toObject().value("title").toString(), QString("Site plan v2"));
            QCOMPARE(row.toObject().value("node_count").toInt(), 2);
        }
    }
    QVERIFY(listed);
}

void ApiClientTest::unknownIdentifiersFail()
{
    Session::token = token;
    const ApiResult<QJsonObject> fetched = awaited(api.getDiagram("no-such-diagram"));
    QVERIFY(!fetched.ok);
    QCOMPARE(fetched.httpStatus, 404);
    QVERIFY(!fetched.value.value("detail").toString().isEmpty());
    QVERIFY(!fetched.value.contains("nodes"));

    const ApiStatus saved = awaited(api.saveDiagram("no-such-diagram", "T", {}, {}));
    QVERIFY(!saved.ok);
    QCOMPARE(saved.httpStatus, 404);
}

void ApiClientTest::deleteRemovesTheDiagram()
{
    const QString id = createdId("Scratch");
    QVERIFY(!id.isEmpty());
    QVERIFY(awaited(api.deleteDiagram(id)).ok);
    QCOMPARE(awaited(api.getDiagram(id)).httpStatus, 404);
}

void ApiClientTest::driveSaveListAndImport()
{
    const QString id = createdId("Network map");
    QVERIFY(!id.isEmpty());
    const QJsonArray nodes { QJsonObject { { "id", "n1" }, { "shape", "server" }, { "x", 1 }, { "y", 2 } } };
    QVERIFY(awaited(api.saveDiagram(id, "Network map", nodes, {})).ok);
    QVERIFY(awaited(api.driveSave(id)).ok);

    const ApiResult<QJsonArray> files = awaited(api.driveFiles());
    QVERIFY(files.ok);
    QString fileId;
    for (const QJsonValue& file : files.value) {
        if (file.toObject().value("title").toString() == QLatin1String("Network map"))
            fileId = file.toObject().value("id").toString();
    }
    QVERIFY(!fileId.isEmpty());

    const ApiResult<QJsonObject> imported = awaited(api.driveImport(fileId));
    QVERIFY(imported.ok);
    const QString copyId = imported.value.value("id").toString();
    QVERIFY(!copyId.isEmpty());
    QVERIFY(copyId != id);
    QCOMPARE(imported.value.value("title").toString(), QString("Network map"));
    QCOMPARE(awaited(api.getDiagram(copyId)).value.value("nodes").toArray(), nodes);

    const ApiResult<QJsonObject> missing = awaited(api.driveImport("no-such-file"));
    QVERIFY(!missing.ok);
    QVERIFY(!missing.value.contains("id"));
}

void ApiClientTest::vsdxFailuresAreFailures()
{
    Session::token = token;
    const ApiResult<QByteArray> exported = awaited(api.exportVsdx("no-such-diagram"));
    QVERIFY(!exported.ok);
    QVERIFY(exported.httpStatus >= 400);

    const ApiResult<QJsonObject> imported = awaited(api.importVsdx("this is not a drawing", "Broken.vsdx"));
    QVERIFY(!imported.ok);
    QVERIFY(imported.httpStatus >= 400);
    QVERIFY(!imported.value.contains("id"));
}

void ApiClientTest::vsdxRoundTrip()
{
    const QString id = createdId("Floor");
    QVERIFY(!id.isEmpty());
    const QJsonArray nodes = QJsonDocument::fromJson(R"([
        {"id":"a1b2c3d4","shape":"rect","x":40,"y":60,"w":120,"h":80,"text":"Lobby"},
        {"id":"b1b2c3d4","shape":"ellipse","x":300,"y":60,"w":100,"h":100,"text":"Stairs"}])")
                                 .array();
    const QJsonArray edges
        = QJsonDocument::fromJson(R"([{"id":"e1","from":"a1b2c3d4","to":"b1b2c3d4"}])").array();
    QVERIFY(awaited(api.saveDiagram(id, "Floor", nodes, edges)).ok);

    const ApiResult<QByteArray> exported = awaited(api.exportVsdx(id));
    QVERIFY(exported.ok);
    QVERIFY(exported.value.startsWith("PK"));

    const ApiResult<QJsonObject> imported = awaited(api.importVsdx(exported.value, "Floor.vsdx"));
    QVERIFY(imported.ok);
    const QString copyId = imported.value.value("id").toString();
    QVERIFY(!copyId.isEmpty());
    const QJsonArray copied = awaited(api.getDiagram(copyId)).value.value("nodes").toArray();
    QCOMPARE(copied.size(), 2);
    QCOMPARE(copied.at(0).toObject().value("text").toString(), QString("Lobby"));
}

void ApiClientTest::withoutTokenEverythingFails()
{
    const QString id = createdId("Private");
    Session::token.clear();
    const ApiResult<QJsonArray> list = awaited(api.listDiagrams());
    QVERIFY(!list.ok);
    QCOMPARE(list.httpStatus, 401);
    QVERIFY(list.value.isEmpty());
    QCOMPARE(awaited(api.getDiagram(id)).httpStatus, 401);
    QCOMPARE(awaited(api.saveDiagram(id, "Taken", {}, {})).httpStatus, 401);
}

void ApiClientTest::meNamesTheUser()
{
    Session::token = token;
    const ApiResult<QJsonObject> me = awaited(api.me());
    QVERIFY(me.ok);
    QCOMPARE(me.value.value("user").toObject().value("name").toString(), QString("Ada Lovelace"));
    QCOMPARE(me.value.value("user").toObject().value("email").toString(), QString("ada@example.com"));
    QCOMPARE(me.value.value("plan_label").toString(), QString("Team"));
}

void ApiClientTest::serviceDiesAndComesBack()
{
    const QString id = createdId("Outage");
    QVERIFY(!id.isEmpty());
    const QJsonArray before { QJsonObject { { "id", "n1" } } };
    QVERIFY(awaited(api.saveDiagram(id, "Outage", before, {})).ok);

    service.kill();
    const QJsonArray during { QJsonObject { { "id", "n1" } }, QJsonObject { { "id", "n2" } } };
    const ApiStatus lost = awaited(api.saveDiagram(id, "Outage", during, {}));
    QVERIFY(!lost.ok);
    QCOMPARE(lost.httpStatus, 0);
    QVERIFY(!awaited(api.getDiagram(id)).ok);

    QVERIFY2(service.start(), qPrintable(service.error()));
    QCOMPARE(awaited(api.getDiagram(id)).value.value("nodes").toArray(), before);
    QVERIFY(awaited(api.saveDiagram(id, "Outage", during, {})).ok);
    QCOMPARE(awaited(api.getDiagram(id)).value.value("nodes").toArray(), during);
}

int runApiClientTests(int argc, char** argv)
{
    ApiClientTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_apiclient.moc"
