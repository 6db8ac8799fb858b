/*
 * Tests the request layer byte for byte, driving ApiClient and Session against a WireStub that
 * records each request's method, target, headers and body and can be told how to answer. QtTest
 * calls init before each test function and each data row, and cleanup after it. init makes a fresh
 * stub, points LUMORAOFFICE_API at it and clears the token. cleanup also resets the transfer
 * timeout, so no row inherits another's token, address, timeout or recorded requests. Each call
 * goes through awaited(), so its result is ready before the checks. Data-driven tests pair a _data
 * function that adds columns and rows with a test that reads them through QFETCH.
 */
#include "apiclient.h"
#include "awaitcall.h"
#include "logindialog.h"
#include "request.h"
#include "session.h"
#include "wirestub.h"

#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QTcpServer>
#include <QtTest>
#include <algorithm>

// What the request layer puts on the wire and how it reads what comes back, against a local
// endpoint that records the exact bytes.
class WireTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void baseAddress_data();
    void baseAddress();
    void doubleSlashBaseStillReachesTheRoute();
    void bearerHeaderOnlyWithToken_data();
    void bearerHeaderOnlyWithToken();
    void bodiesAndContentTypes_data();
    void bodiesAndContentTypes();
    void identifiersAreOnePathSegment_data();
    void identifiersAreOnePathSegment();
    void unusableIdentifiersSendNothing_data();
    void unusableIdentifiersSendNothing();
    void repliesAndStatuses_data();
    void repliesAndStatuses();
    void listsReadTheirMember_data();
    void listsReadTheirMember();
    void brokenTransfersFail_data();
    void brokenTransfersFail();
    void unreachableServiceFails();
    void vsdxUploadIsOneFormPart_data();
    void vsdxUploadIsOneFormPart();
    void redirectsStayOnTheService_data();
    void redirectsStayOnTheService();
    void tokenOnlyForItsService_data();
    void tokenOnlyForItsService();
    void plainHttpElsewhereIsNeverContacted();
    void unpairedSurrogatesTravelUnchanged();

private:
    // Parented to the test object but deleted in cleanup, so each test sees only its own recorded
    // requests, not those of earlier tests.
    WireStub* stub = nullptr;
    // One client serves every test, yet its requests follow the address each test sets after it
    // was built, so the base address is resolved per call rather than held here.
    ApiClient api;
};

void WireTest::init()
{
    stub = new WireStub(this);
    // Session::apiBase reads this variable, as baseAddress shows, so every call below lands on the
    // stub unless a test points it elsewhere.
    qputenv("LUMORAOFFICE_API", stub->url().toUtf8());
    // Without a token no Authorization header is sent; tests that need one set it themselves.
    Session::token.clear();
}

void WireTest::cleanup()
{
    // Deleting here instead of relying on the parent frees each stub after its test rather than
    // holding all of them until the whole run ends.
    delete stub;
    stub = nullptr;
    qunsetenv("LUMORAOFFICE_API");
    Session::token.clear();
    // brokenTransfersFail lowers this to 300, and later tests must get the usual 30000 back.
    Session::transferTimeoutMs = 30000;
}

void WireTest::baseAddress_data()
{
    QTest::addColumn<QByteArray>("env");
    QTest::addColumn<bool>("set");
    QTest::addColumn<QString>("expected");
    // With the variable unset the address compiled in through LUMORA_DEFAULT_API is used.
    QTest::newRow("unset: the address built in") << QByteArray() << false << QString(LUMORA_DEFAULT_API);
    QTest::newRow("no slash") << QByteArray("https://api.test") << true << "https://api.test";
    QTest::newRow("one slash removed") << QByteArray("https://api.test/") << true << "https://api.test";
    QTest::newRow("only one of two removed")
        << QByteArray("https://api.test//") << true << "https://api.test/";
}

void WireTest::baseAddress()
{
    QFETCH(QByteArray, env);
    QFETCH(bool, set);
    QFETCH(QString, expected);
    // The flag separates the unset case from a set value, since the unset row carries an empty
    // QByteArray that is never written.
    if (set)
        qputenv("LUMORAOFFICE_API", env);
    else
        qunsetenv("LUMORAOFFICE_API");
    QCOMPARE(Session::apiBase(), expected);
}

// The network stack collapses the doubled slash, so such an address still reaches the route.
void WireTest::doubleSlashBaseStillReachesTheRoute()
{
    // The stub's address plus "//" leaves a base that still ends in a slash after apiBase trims
    // one, yet the stub must see the plain "/api/diagrams".
    qputenv("LUMORAOFFICE_API", (stub->url() + "//").toUtf8());
    awaited(api.listDiagrams());
    QCOMPARE(stub->requests.size(), 1);
    QCOMPARE(stub->requests.at(0).target, QByteArray("/api/diagrams"));
}

void WireTest::bearerHeaderOnlyWithToken_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("header");
    QTest::newRow("signed out") << QString() << false << QByteArray();
    // The token holds é and a space; the header must carry it as UTF-8 (é becomes C3 A9) with the
    // space left as is after "Bearer ".
    QTest::newRow("signed in") << "tok-\u00e9 1" << true << QByteArray("Bearer tok-\xc3\xa9 1");
}

void WireTest::bearerHeaderOnlyWithToken()
{
    QFETCH(QString, token);
    QFETCH(bool, present);
    QFETCH(QByteArray, header);
    Session::token = token;
    awaited(api.me());
    QCOMPARE(stub->requests.size(), 1);
    // value() gives an empty array for a missing header too, so contains() is what tells "absent"
    // from "present but empty".
    QCOMPARE(stub->requests.at(0).headers.contains("authorization"), present);
    QCOMPARE(stub->requests.at(0).headers.value("authorization"), header);
}

void WireTest::bodiesAndContentTypes_data()
{
    // The integer picks the call in the switch of bodiesAndContentTypes; row numbers and case
    // labels must stay in step.
    QTest::addColumn<int>("operation");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");

    // The expected bodies come from Qt's Indented writer, so the client must serialize the same
    // way, including the key order a QJsonObject keeps.
    const auto indented
        = [](const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Indented); };
    QTest::newRow("get has neither body nor type")
        << 0 << QByteArray("GET") << QByteArray("/api/diagrams/d1") << QByteArray() << QByteArray();
    // Empty node and edge lists are still sent, as empty arrays, next to the title.
    QTest::newRow("save sends all three members, also empty")
        << 1 << QByteArray("PUT") << QByteArray("/api/diagrams/d1") << QByteArray("application/json")
        << indented({ { "title", "Plan" }, { "nodes", QJsonArray() }, { "edges", QJsonArray() } });
    QTest::newRow("create") << 2 << QByteArray("POST") << QByteArray("/api/diagrams")
                            << QByteArray("application/json")
                            << indented({ { "title", "Untitled diagram" } });
    // A POST with no body must also carry no Content-Type header.
    QTest::newRow("drive save is an empty post without type")
        << 3 << QByteArray("POST") << QByteArray("/api/diagrams/drive/save/d1") << QByteArray()
        << QByteArray();
    QTest::newRow("drive import") << 4 << QByteArray("POST") << QByteArray("/api/diagrams/drive/import")
                                  << QByteArray("application/json") << indented({ { "file_id", "f1" } });
    QTest::newRow("delete") << 5 << QByteArray("DELETE") << QByteArray("/api/diagrams/d1") << QByteArray()
                            << QByteArray();
    QTest::newRow("vsdx export") << 6 << QByteArray("GET") << QByteArray("/api/diagrams/d1/export.vsdx")
                                 << QByteArray() << QByteArray();
    QTest::newRow("drive files") << 7 << QByteArray("GET") << QByteArray("/api/diagrams/drive/files")
                                 << QByteArray() << QByteArray();
}

void WireTest::bodiesAndContentTypes()
{
    QFETCH(int, operation);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);

    // There is no default case; an unknown number would send nothing and fail the size check
    // below.
    switch (operation) {
    case 0:
        awaited(api.getDiagram("d1"));
        break;
    case 1:
        awaited(api.saveDiagram("d1", "Plan", {}, {}));
        break;
    case 2:
        awaited(api.createDiagram("Untitled diagram"));
        break;
    case 3:
        awaited(api.driveSave("d1"));
        break;
    case 4:
        awaited(api.driveImport("f1"));
        break;
    case 5:
        awaited(api.deleteDiagram("d1"));
        break;
    case 6:
        awaited(api.exportVsdx("d1"));
        break;
    case 7:
        awaited(api.driveFiles());
        break;
    }
    QCOMPARE(stub->requests.size(), 1);
    const WireStub::Request& sent = stub->requests.at(0);
    QCOMPARE(sent.method, method);
    QCOMPARE(sent.target, target);
    // Requests without a body must omit Content-Type entirely, not send it empty.
    QCOMPARE(sent.headers.contains("content-type"), !contentType.isEmpty());
    QCOMPARE(sent.headers.value("content-type"), contentType);
    // The literals join into one string at compile time, for example "LumoraDraw/" plus the
    // version plus " (Linux)"; every call checked here must send it.
    QCOMPARE(sent.headers.value("user-agent"), QByteArray("LumoraDraw/" LUMORA_VERSION " (Linux)"));
    QCOMPARE(sent.body, body);
}

void WireTest::identifiersAreOnePathSegment_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QByteArray>("target");
    QTest::newRow("plain") << "d1" << QByteArray("/api/diagrams/d1");
    // The slash becomes %2F while the dots stay, so "../../me" remains a single segment under
    // /api/diagrams instead of climbing out of it.
    QTest::newRow("slash and dots") << "../../me" << QByteArray("/api/diagrams/..%2F..%2Fme");
    QTest::newRow("query and fragment") << "x?y=1#z" << QByteArray("/api/diagrams/x%3Fy%3D1%23z");
    // Space becomes %20, the percent sign %25, and é its UTF-8 bytes C3 A9 as %C3%A9.
    QTest::newRow("space, percent, non-ASCII") << "a b%\u00e9" << QByteArray("/api/diagrams/a%20b%25%C3%A9");
}

void WireTest::identifiersAreOnePathSegment()
{
    QFETCH(QString, id);
    QFETCH(QByteArray, target);
    awaited(api.getDiagram(id));
    // The export route reuses the same encoded segment, with only "/export.vsdx" appended.
    awaited(api.exportVsdx(id));
    QCOMPARE(stub->requests.size(), 2);
    QCOMPARE(stub->requests.at(0).target, target);
    QCOMPARE(stub->requests.at(1).target, target + "/export.vsdx");
}

void WireTest::unusableIdentifiersSendNothing_data()
{
    QTest::addColumn<QString>("id");
    // Empty, "." and ".." cannot stand as one segment of their own, so each call must fail without
    // a request.
    QTest::newRow("empty") << QString();
    QTest::newRow("dot") << ".";
    QTest::newRow("two dots") << "..";
}

void WireTest::unusableIdentifiersSendNothing()
{
    QFETCH(QString, id);
    const ApiResult<QJsonObject> fetched = awaited(api.getDiagram(id));
    const ApiStatus saved = awaited(api.saveDiagram(id, "T", {}, {}));
    const ApiStatus deleted = awaited(api.deleteDiagram(id));
    const ApiStatus drive = awaited(api.driveSave(id));
    const ApiResult<QByteArray> exported = awaited(api.exportVsdx(id));
    QVERIFY(stub->requests.isEmpty());
    // Each ApiResult is turned into its ApiStatus; httpStatus 0 marks a call that never got an
    // HTTP reply.
    for (const ApiStatus& s : { ApiStatus(fetched), saved, deleted, drive, ApiStatus(exported) }) {
        QVERIFY(!s.ok);
        QCOMPARE(s.httpStatus, 0);
    }
}

void WireTest::repliesAndStatuses_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QJsonObject>("expected");
    QTest::addColumn<bool>("ok");
    QTest::newRow("object") << 200 << QByteArray(R"({"id":"d1"})") << QJsonObject { { "id", "d1" } } << true;
    QTest::newRow("array") << 200 << QByteArray("[]") << QJsonObject() << true;
    // A 2xx body that is not a JSON object, whether an array, text or nothing, gives an empty
    // object but still counts as ok.
    QTest::newRow("plain text") << 200 << QByteArray("hello") << QJsonObject() << true;
    QTest::newRow("nothing") << 204 << QByteArray() << QJsonObject() << true;
    // An error body that is an object is kept as the value, so its detail can be shown, while ok
    // follows the status.
    QTest::newRow("error with detail") << 404 << QByteArray(R"({"detail":"Not found."})")
                                       << QJsonObject { { "detail", "Not found." } } << false;
    QTest::newRow("server error") << 500 << QByteArray("oops") << QJsonObject() << false;
}

void WireTest::repliesAndStatuses()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QJsonObject, expected);
    QFETCH(bool, ok);
    // The canned reply serves every call that follows, which listsReadTheirMember relies on for
    // its three calls.
    stub->answer(status, body);
    const ApiResult<QJsonObject> reply = awaited(api.reqObj("GET", "/api/diagrams/d1", nullptr));
    QCOMPARE(reply.value, expected);
    QCOMPARE(reply.httpStatus, status);
    QCOMPARE(reply.ok, ok);
}

void WireTest::listsReadTheirMember_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("count");
    // One body holds both members so the same reply serves listDiagrams and driveFiles; the empty
    // object in files still counts, giving two either way.
    QTest::newRow("two") << QByteArray(R"({"diagrams":[{"id":"a"},{"id":"b"}],"files":[{"id":"f"},{}]})")
                         << 200 << 2;
    QTest::newRow("empty array") << QByteArray(R"({"diagrams":[],"files":[]})") << 200 << 0;
    QTest::newRow("missing member") << QByteArray("{}") << 200 << 0;
    // A member of the wrong type reads as an empty list, not as a failure.
    QTest::newRow("member not an array") << QByteArray(R"({"diagrams":{},"files":"x"})") << 200 << 0;
    QTest::newRow("error object") << QByteArray(R"({"detail":"Sign in again."})") << 401 << 0;
}

void WireTest::listsReadTheirMember()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(int, count);
    stub->answer(status, body);
    QCOMPARE(awaited(api.listDiagrams()).value.size(), count);
    QCOMPARE(awaited(api.driveFiles()).value.size(), count);
    // ok follows the status alone: true for the 200 rows, false for the 401 row.
    QCOMPARE(awaited(api.listDiagrams()).ok, status < 400);
}

void WireTest::brokenTransfersFail_data()
{
    QTest::addColumn<WireStub::Reply>("reply");
    QTest::newRow("service never answers") << WireStub::Reply::Hang;
    QTest::newRow("connection drops mid-reply") << WireStub::Reply::CloseMidway;
}

void WireTest::brokenTransfersFail()
{
    QFETCH(WireStub::Reply, reply);
    stub->setReply(reply);
    // Short enough that the hanging reply fails within the test; cleanup restores 30000.
    Session::transferTimeoutMs = 300;
    const ApiStatus saved = awaited(api.saveDiagram("d1", "T", {}, {}));
    QVERIFY(!saved.ok);
    const ApiResult<QByteArray> exported = awaited(api.exportVsdx("d1"));
    QVERIFY(!exported.ok);

    // When the connection drops before Qt has read the reply, Qt may send the request once more
    // on a new connection; what matters is that each call reached the service.
    QList<QByteArray> sent;
    for (const WireStub::Request& request : stub->requests)
        sent += request.method + ' ' + request.target;
    // Sorting and dropping repeats removes any resent request and fixes the order, so GET comes
    // before PUT in the expected list.
    std::sort(sent.begin(), sent.end());
    sent.erase(std::unique(sent.begin(), sent.end()), sent.end());
    QCOMPARE(sent, (QList<QByteArray> { "GET /api/diagrams/d1/export.vsdx", "PUT /api/diagrams/d1" }));
}

void WireTest::unreachableServiceFails()
{
    QTcpServer closed;
    // Port 0 lets the system pick a free port; closing the server right after leaves an address
    // where nothing listens.
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    qputenv("LUMORAOFFICE_API", QByteArray("http://127.0.0.1:") + QByteArray::number(port));

    const ApiResult<QJsonObject> created = awaited(api.createDiagram("T"));
    QVERIFY(!created.ok);
    QCOMPARE(created.httpStatus, 0);
    QCOMPARE(created.value, QJsonObject());
    // A failed export yields empty bytes rather than partial data.
    QVERIFY(awaited(api.exportVsdx("d1")).value.isEmpty());
}

void WireTest::vsdxUploadIsOneFormPart_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("disposition");
    QTest::newRow("plain name unchanged")
        << "Floor plan.vsdx" << QByteArray("form-data; name=\"file\"; filename=\"Floor plan.vsdx\"");
    // Quote, CR and LF become %22, %0D and %0A, so the name cannot end the quoted filename or
    // begin a new header line; the colon and space stay.
    QTest::newRow("quote and line break encoded")
        << "a\"b\r\nX: y.vsdx" << QByteArray("form-data; name=\"file\"; filename=\"a%22b%0D%0AX: y.vsdx\"");
}

void WireTest::vsdxUploadIsOneFormPart()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, disposition);
    Session::token = "t1";
    stub->answer(201, R"({"id":"d9","title":"Floor plan"})");
    // The payload holds a line break followed by dashes, so the exact body comparison shows it is
    // sent as raw bytes inside the part.
    const QByteArray data("PK\x03\x04 bytes\r\n--not a boundary", 30);

    const ApiResult<QJsonObject> reply = awaited(api.importVsdx(data, fileName));
    QVERIFY(reply.ok);
    QCOMPARE(reply.value.value("id").toString(), QString("d9"));

    QCOMPARE(stub->requests.size(), 1);
    const WireStub::Request& sent = stub->requests.at(0);
    QCOMPARE(sent.method, QByteArray("POST"));
    QCOMPARE(sent.target, QByteArray("/api/diagrams/import/vsdx"));
    QCOMPARE(sent.headers.value("authorization"), QByteArray("Bearer t1"));
    const QByteArray type = sent.headers.value("content-type");
    QVERIFY2(type.startsWith("multipart/form-data; boundary="), type);
    // The boundary is everything after the first '=', with any quotes dropped, since the header
    // may quote it.
    const QByteArray boundary = type.mid(type.indexOf('=') + 1).replace('"', "");
    // The body must be exactly one part: its two headers, a blank line, the raw data, then the
    // closing delimiter with its trailing dashes.
    const QByteArray expected = "--" + boundary + "\r\nContent-Type: application/vnd.ms-visio.drawing\r\n"
        + "Content-Disposition: " + disposition + "\r\n\r\n" + data + "\r\n--" + boundary + "--\r\n";
    QCOMPARE(sent.body, expected);
}

void WireTest::redirectsStayOnTheService_data()
{
    QTest::addColumn<QString>("location"); // %1: the other endpoint's address, %2: this one's port
    QTest::addColumn<bool>("signIn");
    QTest::addColumn<bool>("followed");
    QTest::newRow("another port") << "%1/api/me" << false << false;
    // Only the host name differs here, yet that alone makes another origin.
    QTest::newRow("another host name, same port") << "http://localhost:%2/api/me" << false << false;
    QTest::newRow("same origin") << "/api/elsewhere" << false << true;
    QTest::newRow("sign-in to another port") << "%1/api/auth/native-login" << true << false;
}

// A redirect to another origin would hand it the token (or the password); it is not followed.
void WireTest::redirectsStayOnTheService()
{
    QFETCH(QString, location);
    QFETCH(bool, signIn);
    QFETCH(bool, followed);
    // A second stub stands in for the other origin; it must record nothing in any row.
    WireStub other;
    Session::token = "secret-token";
    // %1 and %2 are filled in on a copy of the row's text, giving either an absolute address or a
    // path on this stub.
    stub->redirectOnce(QString(location)
                           .replace("%1", other.url())
                           .replace("%2", QString::number(QUrl(stub->url()).port()))
                           .toUtf8());

    bool ok = false;
    if (signIn) {
        // Sign-in goes through the dialog itself, finding its fields by object name, so the
        // password request meets the same redirect rule.
        LoginDialog dialog;
        dialog.findChild<QLineEdit*>("emailEdit")->setText("grace@example.com");
        dialog.findChild<QLineEdit*>("passwordEdit")->setText("secret password");
        dialog.doLogin();
        awaitSignIn(dialog);
        ok = dialog.result() == QDialog::Accepted;
    } else {
        ok = awaited(api.me()).ok;
    }

    QVERIFY(other.requests.isEmpty());
    QCOMPARE(ok, followed);
    // A refused redirect leaves only the first request; a followed one adds the request for the
    // redirected path.
    QCOMPARE(stub->requests.size(), followed ? 2 : 1);
    if (followed) {
        QCOMPARE(stub->requests.at(1).target, QByteArray("/api/elsewhere"));
        // A redirect within the service keeps the bearer header on the repeated request.
        QCOMPARE(stub->requests.at(1).headers.value("authorization"), QByteArray("Bearer secret-token"));
    }
}

void WireTest::tokenOnlyForItsService_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("carried");
    QTest::newRow("its service") << "https://api.test/"
                                 << "https://api.test/api/me" << true;
    // Host case and an explicit default port do not change the origin, so the token still goes.
    QTest::newRow("default port spelt out") << "https://api.test"
                                            << "https://API.test:443/api/me" << true;
    QTest::newRow("another port") << "https://api.test"
                                  << "https://api.test:8443/api/me" << false;
    QTest::newRow("another host") << "https://api.test"
                                  << "https://api.test.evil/api/me" << false;
    // Same host and port but without TLS is another origin.
    QTest::newRow("same host without TLS") << "https://api.test"
                                           << "http://api.test:443/api/me" << false;
    // A plain http base is refused outright, so even a matching address gets no token.
    QTest::newRow("a refused service") << "http://api.test"
                                       << "http://api.test/api/me" << false;
}

void WireTest::tokenOnlyForItsService()
{
    QFETCH(QString, base);
    QFETCH(QString, url);
    QFETCH(bool, carried);
    qputenv("LUMORAOFFICE_API", base.toUtf8());
    Session::token = "t";
    // Only the built request is inspected; nothing is sent.
    QCOMPARE(Session::authReq(QUrl(url)).hasRawHeader("Authorization"), carried);
}

// A service at a plain http:// address on the network is never contacted, even though it
// answers: neither the token, nor a password, nor a diagram would be encrypted.
void WireTest::plainHttpElsewhereIsNeverContacted()
{
    QHostAddress networkAddress;
    // The last non-loopback IPv4 address found is used; the test skips when there is none.
    for (const QHostAddress& address : QNetworkInterface::allAddresses())
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            networkAddress = address;
    if (networkAddress.isNull())
        QSKIP("this machine has no network address besides loopback");
    WireStub remote(nullptr, networkAddress);
    QNetworkAccessManager manager;
    // A plain QNetworkAccessManager shows the remote stub answers, so the later failures come from
    // the client refusing, not from the network.
    QNetworkReply* healthz = manager.get(QNetworkRequest(QUrl(remote.url() + "/healthz")));
    QTRY_VERIFY(healthz->isFinished());
    QVERIFY(takeReply(healthz).ok);
    QCOMPARE(remote.requests.size(), 1);

    qputenv("LUMORAOFFICE_API", remote.url().toUtf8());
    Session::token = "secret-token";
    // Status 0 on each call shows it failed before any byte went out.
    QCOMPARE(awaited(api.me()).httpStatus, 0);
    QCOMPARE(awaited(api.saveDiagram("d1", "T", {}, {})).httpStatus, 0);
    QCOMPARE(awaited(api.importVsdx("PK", "a.vsdx")).httpStatus, 0);
    bool answered = false;
    // The continuation must still run for a refused address, which QTRY_VERIFY waits for through
    // the event loop.
    requestObject("GET", "/api/me").then(this, [&](const ApiResult<QJsonObject>&) { answered = true; });
    QTRY_VERIFY(answered);

    LoginDialog dialog;
    dialog.findChild<QLineEdit*>("emailEdit")->setText("grace@example.com");
    dialog.findChild<QLineEdit*>("passwordEdit")->setText("secret password");
    dialog.doLogin();
    awaitSignIn(dialog);
    // The dialog shows the same message Session::addressProblem returns instead of trying to sign
    // in.
    QCOMPARE(dialog.findChild<QLabel*>("errorLabel")->text(), Session::addressProblem());
    QVERIFY(Session::addressProblem().startsWith("LumoraDraw won't connect to"));
    // Only the health check ever reached the remote stub.
    QCOMPARE(remote.requests.size(), 1);
}

// Qt's JSON writer spells a lone surrogate as a \u escape, so a title that holds one reaches
// the service as it stands (which refuses it by name) instead of as a replacement character.
void WireTest::unpairedSurrogatesTravelUnchanged()
{
    // 0xD800 is a high surrogate with no low one after it; 0xDC01 below is a low surrogate with
    // none before it.
    const QString title = QString("Plan ") + QChar(0xD800) + " end";
    const QJsonArray nodes { QJsonObject { { "id", "n1" }, { "text", QString(QChar(0xDC01)) } } };
    awaited(api.saveDiagram("d1", title, nodes, {}));
    QCOMPARE(stub->requests.size(), 1);
    const QByteArray body = stub->requests.at(0).body;
    QVERIFY2(body.contains(R"("title": "Plan \ud800 end")"), body);
    QVERIFY2(body.contains(R"("text": "\udc01")"), body);
    // Parsing the body back must give the same title and nodes, so the escapes survive a round
    // trip.
    const QJsonObject received = QJsonDocument::fromJson(body).object();
    QCOMPARE(received.value("title").toString(), title);
    QCOMPARE(received.value("nodes").toArray(), nodes);
}

// Runs every private slot of WireTest through QTest::qExec, passing the command line on to QtTest,
// and returns its exit status.
int runWireTests(int argc, char** argv)
{
    WireTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_wire.moc"
