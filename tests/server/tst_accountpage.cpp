// The account page's routes as a browser calls them: the session cookie, CSRF tokens, the
// page's headers, and what each route changes in the account.
#include "servertestkit.h"
#include "sqlconnector.h"
#include "tlscertificate.h"
#include "zipreader.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSqlQuery>
#include <QtTest>

using namespace lumora;

namespace {

// Every test signs in with this account, which init creates with this password.
const QString kEmail = QStringLiteral("ada@example.org");
const QString kPassword = QStringLiteral("correct horse battery");

// A browser's view of the service: it keeps the session cookie the service sets and sends
// the CSRF token the page would.
class Browser {
public:
    // Holds only the port; the cookie and the CSRF token both start empty, as for a first visit.
    explicit Browser(int port)
        : m_port(port)
    { }

    // Each call uses a new QNetworkAccessManager with Qt's own cookie handling switched off, so
    // the only cookie sent is the one this object keeps. The CSRF header is left out when csrf is
    // empty, and the Content-Type is left out when there is no body, which is how the tests send
    // an empty POST or a request without a token.
    HttpResult send(const QByteArray& method, const QString& path, const QByteArray& body = {},
        const QByteArray& contentType = "application/json")
    {
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path)));
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        if (!m_cookie.isEmpty())
            request.setRawHeader("Cookie", m_cookie);
        if (!csrf.isEmpty())
            request.setRawHeader("X-CSRF-Token", csrf);
        if (!body.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        QNetworkAccessManager manager;
        const HttpResult result = awaitReply(manager.sendCustomRequest(request, method, body));
        // A Set-Cookie reply replaces the kept cookie with its name=value part, the text before
        // the first ';', dropping the attributes; a reply without one leaves the cookie as it was.
        const std::string setCookie = result.header("Set-Cookie");
        if (!setCookie.empty())
            m_cookie = QByteArray::fromStdString(setCookie.substr(0, setCookie.find(';')));
        return result;
    }
    HttpResult sendJson(const QByteArray& method, const QString& path, const QJsonObject& body)
    {
        return send(method, path, QJsonDocument(body).toJson());
    }
    // The CSRF token is taken from the sign-in reply; a refused sign-in has no csrf_token member,
    // so csrf becomes empty.
    HttpResult signIn(const QString& email, const QString& password)
    {
        const HttpResult reply = sendJson(
            "POST", "/account/api/sign-in", QJsonObject { { "email", email }, { "password", password } });
        csrf = reply.json["csrf_token"].toString().toLatin1();
        return reply;
    }
    const QByteArray& cookie() const { return m_cookie; }

    // Public so that a test can overwrite it with a wrong token or an empty one after signing in.
    QByteArray csrf;

private:
    int m_port;
    QByteArray m_cookie;
};

// Signs in through the app's own login route instead of the page's cookie session; the result is
// empty when the sign-in is refused, and the tests use that to tell a refusal from a success.
QString signInNatively(InProcessService& service, const QString& password = kPassword)
{
    return service.client()
        .postJson("/api/auth/native-login", QJsonObject { { "email", kEmail }, { "password", password } }, {})
        .json["token"]
        .toString();
}

// The keys sign-in failures are counted under in the service's SQLite database.
QStringList failureKeys(const QString& dataDir)
{
    QString error;
    // Opens a second connection to the data directory the running service uses, so it sees the
    // rows the service has written.
    const std::unique_ptr<SqlConnector> connector = SqlConnector::fromSetting({}, dataDir, &error);
    QSqlQuery q(connector->connection());
    QStringList keys;
    // When the query fails the list stays empty, so a test that expects a key fails instead of
    // crashing.
    if (q.exec("SELECT failure_key FROM login_failures"))
        while (q.next())
            keys << q.value(0).toString();
    return keys;
}

} // namespace

// QtTest runs each private slot as a test and each _data slot as its table of rows; init runs
// before every test, so each one starts from a new service and a new account.
class TestAccountPage : public QObject {
    Q_OBJECT

private slots:
    void init();
    void pageFiles_data();
    void pageFiles();
    void signInSetsASessionCookie();
    void cookieIsSecureOverTls();
    void changesNeedTheCsrfToken_data();
    void changesNeedTheCsrfToken();
    void nameChangeReachesTheApp();
    void nameMustBeGiven();
    void passwordChangeEndsOtherSessions();
    void passwordChangeRefusals_data();
    void passwordChangeRefusals();
    void sessionsAreListedAndEnded();
    void signOutEverywhereEndsAll();
    void exportHoldsEverything();
    void driveFileDownloads();
    void versionsAreListedAndRestored();
    void listsAreTheAppsOwn_data();
    void listsAreTheAppsOwn();
    void deleteAccountRemovesEverything();

private:
    // Replaced in each init; the previous service and its temporary directory are destroyed at
    // that point.
    std::unique_ptr<InProcessService> m_service;
    QString m_userId;
};

// Ada is created on the "Team" plan with a password, because only accounts that have one can sign
// in; m_userId lets the tests check the store directly.
void TestAccountPage::init()
{
    m_service = std::make_unique<InProcessService>();
    QVERIFY(m_service->isRunning());
    m_userId = m_service->addUser(kEmail, kPassword, "Ada Lovelace", "Team");
    QVERIFY(!m_userId.isEmpty());
}

// The rows cover the page itself, its style and script, a JSON call, and unknown addresses both
// under /account/ and under /account/api/; every one of them must carry the same security headers,
// and the unknown ones answer in JSON.
void TestAccountPage::pageFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<QByteArray>("contains");
    QTest::newRow("page") << "/account"
                          << "text/html; charset=utf-8" << QByteArray("<script src=\"/account/account.js\"");
    QTest::newRow("style") << "/account/account.css"
                           << "text/css; charset=utf-8" << QByteArray(":focus-visible");
    QTest::newRow("script") << "/account/account.js"
                            << "text/javascript; charset=utf-8" << QByteArray("X-CSRF-Token");
    // Without a cookie the session call is refused, and the body of that refusal holds the sign-in
    // prompt.
    QTest::newRow("json") << "/account/api/session"
                          << "application/json" << QByteArray("Please sign in again");
    QTest::newRow("no such file") << "/account/nothing.js"
                                  << "application/json"
                                  << QByteArray("There is no such address on this service.");
    QTest::newRow("no such call") << "/account/api/nothing"
                                  << "application/json"
                                  << QByteArray("There is no such address on this service.");
}

// No one is signed in here; if the body check fails, its first 200 bytes are printed.
void TestAccountPage::pageFiles()
{
    QFETCH(QString, path);
    QFETCH(QString, contentType);
    QFETCH(QByteArray, contains);
    const HttpResult reply = Browser(m_service->port()).send("GET", path);
    QCOMPARE(QString::fromStdString(reply.header("Content-Type")), contentType);
    QVERIFY2(reply.body.contains(contains), reply.body.left(200).constData());
    QCOMPARE(reply.header("Content-Security-Policy"),
        std::string("default-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'self'"));
    QCOMPARE(reply.header("X-Content-Type-Options"), std::string("nosniff"));
    QCOMPARE(reply.header("Referrer-Policy"), std::string("no-referrer"));
    // Plain HTTP here; only a service that serves TLS itself asks browsers to keep to it.
    QVERIFY(reply.header("Strict-Transport-Security").empty());
    // No script or style inside the page: the policy would block it.
    QVERIFY(!reply.body.contains("<script>"));
    QVERIFY(!reply.body.contains("style="));
}

// A wrong password is tried first: it must give 401, name the password field and set no cookie, so
// the browser still holds none when the right password is sent.
void TestAccountPage::signInSetsASessionCookie()
{
    Browser browser(m_service->port());
    HttpResult reply = browser.signIn(kEmail, "wrong password");
    QCOMPARE(reply.status, 401);
    QCOMPARE(reply.json["field"].toString(), QString("password"));
    QCOMPARE(reply.json["detail"].toString(), QString("The e-mail address or password is not correct."));
    QVERIFY(reply.header("Set-Cookie").empty());

    reply = browser.signIn(kEmail, kPassword);
    QCOMPARE(reply.status, 200);
    const QString cookie = QString::fromStdString(reply.header("Set-Cookie"));
    // Max-Age=43200 seconds is 12 × 3600, the same 12 hours that is later checked in microseconds
    // against the stored session.
    QVERIFY2(QRegularExpression("^lumora_session=[A-Za-z0-9_-]{43}; Path=/account; Max-Age=43200; HttpOnly; "
                                "SameSite=Strict$")
                 .match(cookie)
                 .hasMatch(),
        qPrintable(cookie));
    QCOMPARE(reply.json["user"].toObject()["name"].toString(), QString("Ada Lovelace"));
    QCOMPARE(reply.json["plan_label"].toString(), QString("Team"));

    // The cookie is a token of the same table: the session lists it, by the browser's name.
    reply = browser.send("GET", "/account/api/session");
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.json["csrf_token"].toString().toLatin1(), browser.csrf);
    const Stored<QList<SignInSession>> sessions = m_service->store().sessions(m_userId, nowMicros());
    QCOMPARE(sessions.value.size(), 1);
    const qint64 lifetime = sessions.value[0].expiresAt - sessions.value[0].createdAt;
    QCOMPARE(lifetime, qint64(12) * 3600 * 1000000);

    // The browser still sends the old cookie value, so the 401 shows that the session was ended on
    // the service.
    QCOMPARE(browser.send("POST", "/account/api/sign-out").status, 204);
    QCOMPARE(browser.send("GET", "/account/api/session").status, 401);
}

// Uses its own service with TLS settings. The certificate also serves as the client's CA file, so
// the self-signed certificate is accepted. HSTS max-age 31536000 is 365 × 86400 seconds.
void TestAccountPage::cookieIsSecureOverTls()
{
    QTemporaryDir dir;
    ServerSettings settings;
    settings.tlsCert = dir.filePath("cert.pem");
    settings.tlsKey = dir.filePath("key.pem");
    QVERIFY(writeSelfSignedCertificate(settings.tlsCert, settings.tlsKey));
    InProcessService service(settings);
    QVERIFY(service.isRunning());
    service.addUser(kEmail, kPassword);
    const HttpResult reply = TestClient(service.port(), true, settings.tlsCert)
                                 .postJson("/account/api/sign-in",
                                     QJsonObject { { "email", kEmail }, { "password", kPassword } }, {});
    QCOMPARE(reply.status, 200);
    QVERIFY2(
        QString::fromStdString(reply.header("Set-Cookie")).endsWith("; HttpOnly; SameSite=Strict; Secure"),
        reply.header("Set-Cookie").c_str());
    QCOMPARE(reply.header("Strict-Transport-Security"), std::string("max-age=31536000"));
}

// Four changes without a valid token: none at all, a wrong 64-character token, a form-encoded
// delete such as another site's form could post, and a sign-out-everywhere with an empty body.
void TestAccountPage::changesNeedTheCsrfToken_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("csrf");
    const QByteArray name = R"({"name":"Mallory"})";
    QTest::newRow("no token") << QByteArray("PUT") << "/account/api/profile" << name << QByteArray();
    QTest::newRow("wrong token") << QByteArray("PUT") << "/account/api/profile" << name
                                 << QByteArray(64, 'a');
    QTest::newRow("form post") << QByteArray("POST") << "/account/api/delete"
                               << QByteArray("password=correct+horse+battery&email=ada%40example.org")
                               << QByteArray();
    QTest::newRow("sign out everywhere")
        << QByteArray("POST") << "/account/api/sign-out-everywhere" << QByteArray() << QByteArray();
}

// The CSRF token from sign-in is overwritten with the row's value. The Content-Type is chosen by
// the first character of the body, and the empty body gets none because send then leaves it out.
void TestAccountPage::changesNeedTheCsrfToken()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, csrf);
    Browser browser(m_service->port());
    QCOMPARE(browser.signIn(kEmail, kPassword).status, 200);
    browser.csrf = csrf;
    const HttpResult reply = browser.send(
        method, path, body, body.startsWith('{') ? "application/json" : "application/x-www-form-urlencoded");
    QCOMPARE(reply.status, 403);
    QCOMPARE(reply.json["detail"].toString(),
        QString("This request did not come from the account page. Please reload the page and try again."));
    // Nothing may have changed: the name is the same, and the single session is still there, which
    // shows that sign-out-everywhere did not run.
    QCOMPARE(m_service->store().userById(m_userId).value.name, QString("Ada Lovelace"));
    QCOMPARE(m_service->store().sessions(m_userId, nowMicros()).value.size(), 1);

    // A sign-in posted by a form of another site is refused before any password is checked.
    const HttpResult form = Browser(m_service->port())
                                .send("POST", "/account/api/sign-in", "email=ada%40example.org&password=x",
                                    "application/x-www-form-urlencoded");
    // A fresh browser without a cookie is used, so the refusal comes from the content type alone.
    QCOMPARE(form.status, 415);
}

// The name is trimmed and its inner runs of spaces collapsed, so "  Ada   King  " becomes "Ada
// King"; the app's /api/me then reports the same name, since both routes change one user record.
void TestAccountPage::nameChangeReachesTheApp()
{
    Browser browser(m_service->port());
    browser.signIn(kEmail, kPassword);
    const HttpResult reply
        = browser.sendJson("PUT", "/account/api/profile", QJsonObject { { "name", "  Ada   King  " } });
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.json["name"].toString(), QString("Ada King"));
    const QString token = signInNatively(*m_service);
    QCOMPARE(m_service->client().get("/api/me", token).json["user"].toObject()["name"].toString(),
        QString("Ada King"));
}

// A single space trims to nothing and gives 400 on the name field; 201 characters is one over the
// 200 limit. After both refusals the stored name must be unchanged.
void TestAccountPage::nameMustBeGiven()
{
    Browser browser(m_service->port());
    browser.signIn(kEmail, kPassword);
    HttpResult reply = browser.sendJson("PUT", "/account/api/profile", QJsonObject { { "name", " " } });
    QCOMPARE(reply.status, 400);
    QCOMPARE(reply.json["field"].toString(), QString("name"));
    QCOMPARE(reply.json["detail"].toString(), QString("Please enter your name."));
    reply = browser.sendJson("PUT", "/account/api/profile", QJsonObject { { "name", QString(201, 'x') } });
    QCOMPARE(reply.json["detail"].toString(), QString("The name can have at most 200 characters."));
    QCOMPARE(m_service->store().userById(m_userId).value.name, QString("Ada Lovelace"));
}

// Three sign-ins are made: the app token, another browser and this browser. Changing the password
// must end the first two, keep the browser that made the change signed in, refuse the old password
// and accept the new one.
void TestAccountPage::passwordChangeEndsOtherSessions()
{
    const QString appToken = signInNatively(*m_service);
    Browser other(m_service->port());
    other.signIn(kEmail, kPassword);
    Browser browser(m_service->port());
    browser.signIn(kEmail, kPassword);
    const QString next = QStringLiteral("a much longer secret");
    const HttpResult reply = browser.sendJson("POST", "/account/api/password",
        QJsonObject { { "current_password", kPassword }, { "new_password", next } });
    QCOMPARE(reply.status, 204);
    QCOMPARE(m_service->client().get("/api/me", appToken).status, 401);
    QCOMPARE(other.send("GET", "/account/api/session").status, 401);
    QCOMPARE(browser.send("GET", "/account/api/session").status, 200);
    QVERIFY(signInNatively(*m_service).isEmpty());
    QVERIFY(!signInNatively(*m_service, next).isEmpty());
}

// "short" has 5 characters, under the 10 that the second row's message requires; the wrong-current
// row uses a long enough new password, so only the current one is at fault.
void TestAccountPage::passwordChangeRefusals_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("next");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("detail");
    QTest::newRow("wrong current") << "not it at all"
                                   << "a much longer secret" << 403 << "current_password"
                                   << "The current password is not correct.";
    QTest::newRow("too short") << kPassword << "short" << 400 << "new_password"
                               << "The password must have at least 10 characters.";
}

// After either refusal the app token still works and the old password still signs in, which shows
// that nothing was changed.
void TestAccountPage::passwordChangeRefusals()
{
    QFETCH(QString, current);
    QFETCH(QString, next);
    QFETCH(int, status);
    QFETCH(QString, field);
    QFETCH(QString, detail);
    const QString appToken = signInNatively(*m_service);
    Browser browser(m_service->port());
    browser.signIn(kEmail, kPassword);
    const HttpResult reply = browser.sendJson("POST", "/account/api/password",
        QJsonObject { { "current_password", current }, { "new_password", next } });
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.json["field"].toString(), field);
    QCOMPARE(reply.json["detail"].toString(), detail);
    QCOMPARE(m_service->client().get("/api/me", appToken).status, 200);
    QVERIFY(!signInNatively(*m_service).isEmpty());
}

// The list holds the app token's session and this browser's. Only the browser's may be marked
// current, so the one that is not current belongs to the app. Ending it twice gives 204 and then
// 404, and afterwards one session is left.
void TestAccountPage::sessionsAreListedAndEnded()
{
    const QString appToken = signInNatively(*m_service);
    Browser browser(m_service->port());
    browser.signIn(kEmail, kPassword);
    HttpResult reply = browser.send("GET", "/account/api/sessions");
    QCOMPARE(reply.status, 200);
    const QJsonArray sessions = reply.json["sessions"].toArray();
    QCOMPARE(sessions.size(), 2);
    QString appSession;
    int current = 0;
    for (const QJsonValue& session : sessions) {
        QCOMPARE(session["id"].toString().size(), 32);
        QVERIFY(session["created_at"].toString().endsWith('Z'));
        QVERIFY(session["last_used_at"].toString().endsWith('Z'));
        current += session["current"].toBool();
        if (!session["current"].toBool())
            appSession = session["id"].toString();
    }
    QCOMPARE(current, 1);
    QCOMPARE(browser.send("DELETE", "/account/api/sessions/" + appSession).status, 204);
    QCOMPARE(m_service->client().get("/api/me", appToken).status, 401);
    QCOMPARE(browser.send("DELETE", "/account/api/sessions/" + appSession).status, 404);
    QCOMPARE(browser.send("GET", "/account/api/sessions").json["sessions"].toArray().size(), 1);
}

// Besides ending every session, including the caller's own, the reply clears the cookie with
// Max-Age=0; the store must then list none.
void TestAccountPage::signOutEverywhereEndsAll()
{
    const QString appToken = signInNatively(*m_service);
    Browser browser(m_service->port());
    browser.signIn(kEmail, kPassword);
    const HttpResult reply = browser.send("POST", "/account/api/sign-out-everywhere");
    QCOMPARE(reply.status, 204);
    QVERIFY(reply.header("Set-Cookie").find("Max-Age=0") != std::string::npos);
    QCOMPARE(m_service->client().get("/api/me", appToken).status, 401);
    QCOMPARE(m_service->store().sessions(m_userId, nowMicros()).value.size(), 0);
}

// Two diagrams share a title and two drive files share a name, so the export has to number the
// second of each with " (2)". The title "../a/b:c" must come out as "_a_b_c". Each diagram appears
// both as .json and as .vsdx.
void TestAccountPage::exportHoldsEverything()
{
    Store& store = m_service->store();
    QVERIFY(store.createDiagram(m_userId, "Plan", someNodes(3), {}).ok());
    QVERIFY(store.createDiagram(m_userId, "Plan", someNodes(1), {}).ok());
    QVERIFY(store.createDiagram(m_userId, "../a/b:c", {}, {}).ok());
    QVERIFY(store.addDriveFile(m_userId, "notes.vsdx", "vsdx", "not really a drawing").ok());
    QVERIFY(store.addDriveFile(m_userId, "notes.vsdx", "vsdx", "another").ok());
    Browser browser(m_service->port());
    browser.signIn(kEmail, kPassword);
    const HttpResult reply = browser.send("GET", "/account/api/export");
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.header("Content-Type"), std::string("application/zip"));
    QVERIFY(reply.header("Content-Disposition").find("attachment") == 0);
    ZipReader zip(reply.body);
    QString error;
    QVERIFY2(zip.open(&error), qPrintable(error));
    const QStringList names { "diagrams/Plan.json", "diagrams/Plan.vsdx", "diagrams/Plan (2).json",
        "diagrams/Plan (2).vsdx", "diagrams/_a_b_c.json", "diagrams/_a_b_c.vsdx", "drive/notes.vsdx",
        "drive/notes (2).vsdx" };
    for (const QString& name : names)
        QVERIFY2(zip.contains(name), qPrintable(name));
    QByteArray content;
    QByteArrayList driveContents;
    // Which of the two same-named files gets " (2)" is not fixed, so their contents are sorted
    // before comparing.
    for (const QString name : { "drive/notes.vsdx", "drive/notes (2).vsdx" }) {
        QCOMPARE(zip.read(name, &content, &error), ZipReader::Status::Ok);
        driveContents << content;
    }
    std::sort(driveContents.begin(), driveContents.end());
    QCOMPARE(driveContents, QByteArrayList({ "another", "not really a drawing" }));
    int nodeCounts = 0;
    // The same holds for the diagrams, so their node counts are added up: 3 + 1 = 4.
    for (const QString name : { "diagrams/Plan.json", "diagrams/Plan (2).json" }) {
        QCOMPARE(zip.read(name, &content, &error), ZipReader::Status::Ok);
        const QJsonObject document = QJsonDocument::fromJson(content).object();
        QCOMPARE(document["title"].toString(), QString("Plan"));
        nodeCounts += document["nodes"].toArray().size();
    }
    QCOMPARE(nodeCounts, 4);
}

// A second user's file exists as well; the list must show only Ada's, and asking for the other
// user's id gives 404.
void TestAccountPage::driveFileDownloads()
{
    const Stored<DriveFile> file = m_service->store().addDriveFile(m_userId, "Ein Plan", "vsdx", "bytes");
    QVERIFY(file.ok());
    const QString stranger = m_service->addUser("eve@example.org");
    const Stored<DriveFile> theirs = m_service->store().addDriveFile(stranger, "theirs", "native", "{}");
    Browser browser(m_service->port());
    browser.signIn(kEmail, kPassword);
    HttpResult reply = browser.send("GET", "/account/api/drive");
    QCOMPARE(reply.json["files"].toArray().size(), 1);
    reply = browser.send("GET", "/account/api/drive/" + file.value.id);
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.body, QByteArray("bytes"));
    QCOMPARE(reply.header("Content-Type"), std::string("application/octet-stream"));
    // The name is the title plus its type's extension, "Ein Plan.vsdx", given both quoted and in
    // the percent-encoded UTF-8 form, where the space becomes %20.
    QCOMPARE(reply.header("Content-Disposition"),
        std::string("attachment; filename=\"Ein Plan.vsdx\"; filename*=UTF-8''Ein%20Plan.vsdx"));
    QCOMPARE(browser.send("GET", "/account/api/drive/" + theirs.value.id).status, 404);
}

// Creating the diagram through the app makes revision 1, and the PUT with two nodes makes revision
// 2. The list is newest first, so entry 0 has 2 nodes and entry 1 is revision 1.
void TestAccountPage::versionsAreListedAndRestored()
{
    const QString token = signInNatively(*m_service);
    const QString id = m_service->client()
                           .postJson("/api/diagrams", QJsonObject { { "title", "Plan" } }, token)
                           .json["id"]
                           .toString();
    QCOMPARE(
        m_service->client().putJson("/api/diagrams/" + id, diagramBody("Plan", someNodes(2)), token).status,
        200);
    const QString stranger = m_service->addUser("eve@example.org");
    const QString theirs = m_service->store().createDiagram(stranger, "Theirs", someNodes(1), {}).value.id;
    Browser browser(m_service->port());
    browser.signIn(kEmail, kPassword);
    QVERIFY(browser.send("GET", "/account/api/diagrams").json["history"].toBool());
    HttpResult reply = browser.send("GET", "/account/api/diagrams/" + id + "/revisions");
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.json["current"].toInt(), 2);
    const QJsonArray revisions = reply.json["revisions"].toArray();
    QCOMPARE(revisions.size(), 2);
    QCOMPARE(revisions[0].toObject()["node_count"].toInt(), 2);
    QCOMPARE(revisions[1].toObject()["revision"].toInt(), 1);

    // Restoring revision 1 adds revision 3 with revision 1's content, which has no nodes, instead
    // of winding the history back; a revision that does not exist and another user's diagram both
    // give 404.
    reply = browser.send("POST", "/account/api/diagrams/" + id + "/revisions/1/restore");
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.json["revision"].toInt(), 3);
    QCOMPARE(m_service->store().diagram(m_userId, id).value.nodeCount, 0);
    QCOMPARE(browser.send("POST", "/account/api/diagrams/" + id + "/revisions/9/restore").status, 404);
    QCOMPARE(browser.send("GET", "/account/api/diagrams/" + theirs + "/revisions").status, 404);
    QCOMPARE(browser.send("POST", "/account/api/diagrams/" + theirs + "/revisions/1/restore").status, 404);
}

void TestAccountPage::listsAreTheAppsOwn_data()
{
    // The page's list, the app's, and what the page's adds to it.
    QTest::addColumn<QString>("pagePath");
    // "{id}" in a path is replaced by the id of the diagram the test creates.
    QTest::addColumn<QString>("appPath");
    QTest::addColumn<QJsonObject>("pageOnly");
    // The diagram had one change after creation, so the page's "current" is 2; the drive list adds
    // nothing to the app's.
    QTest::newRow("diagrams") << "/account/api/diagrams"
                              << "/api/diagrams" << QJsonObject { { "history", true } };
    QTest::newRow("versions") << "/account/api/diagrams/{id}/revisions"
                              << "/api/diagrams/{id}/revisions" << QJsonObject { { "current", 2 } };
    QTest::newRow("drive") << "/account/api/drive"
                           << "/api/diagrams/drive/files" << QJsonObject {};
}

// The page's JSON must equal the app's for the same data with pageOnly's members added; the
// comparison covers the whole object, so any other extra or missing member fails.
void TestAccountPage::listsAreTheAppsOwn()
{
    QFETCH(QString, pagePath);
    QFETCH(QString, appPath);
    QFETCH(QJsonObject, pageOnly);
    const QString token = signInNatively(*m_service);
    const QString id = m_service->client()
                           .postJson("/api/diagrams", QJsonObject { { "title", "Plan" } }, token)
                           .json["id"]
                           .toString();
    QCOMPARE(
        m_service->client().putJson("/api/diagrams/" + id, diagramBody("Plan", someNodes(2)), token).status,
        200);
    QVERIFY(m_service->store().addDriveFile(m_userId, "Plan", "vsdx", "bytes").ok());
    Browser browser(m_service->port());
    browser.signIn(kEmail, kPassword);
    const HttpResult page = browser.send("GET", QString(pagePath).replace("{id}", id));
    const HttpResult app = m_service->client().get(QString(appPath).replace("{id}", id), token);
    QCOMPARE(page.status, 200);
    QCOMPARE(app.status, 200);
    QJsonObject expected = app.json;
    for (auto member = pageOnly.begin(); member != pageOnly.end(); ++member)
        expected.insert(member.key(), member.value());
    QCOMPARE(page.json, expected);
}

// A wrong confirmation address gives 400 on the email field, and a wrong password gives 403 on the
// password field; after both the app token still works. The wrong password is also counted as a
// sign-in failure under a key that holds the address.
void TestAccountPage::deleteAccountRemovesEverything()
{
    Store& store = m_service->store();
    QVERIFY(store.createDiagram(m_userId, "Plan", someNodes(2), {}).ok());
    QVERIFY(store.addDriveFile(m_userId, "notes", "native", "{}").ok());
    const QString appToken = signInNatively(*m_service);
    Browser browser(m_service->port());
    browser.signIn(kEmail, kPassword);
    HttpResult reply = browser.sendJson("POST", "/account/api/delete",
        QJsonObject { { "password", kPassword }, { "email", "someone@else" } });
    QCOMPARE(reply.status, 400);
    QCOMPARE(reply.json["field"].toString(), QString("email"));
    reply = browser.sendJson(
        "POST", "/account/api/delete", QJsonObject { { "password", "wrong one" }, { "email", kEmail } });
    QCOMPARE(reply.status, 403);
    QCOMPARE(reply.json["field"].toString(), QString("password"));
    QCOMPARE(m_service->client().get("/api/me", appToken).status, 200);
    QVERIFY(!failureKeys(m_service->dataDir()).filter("ada@example.org").isEmpty());

    // The address is accepted even with its leading space and a different case.
    reply = browser.sendJson("POST", "/account/api/delete",
        QJsonObject { { "password", kPassword }, { "email", " ADA@example.org" } });
    QCOMPARE(reply.status, 204);
    // Every trace must be gone: the app token, the page session, the user, its diagrams and its
    // drive files.
    QCOMPARE(m_service->client().get("/api/me", appToken).status, 401);
    QCOMPARE(browser.send("GET", "/account/api/session").status, 401);
    QCOMPARE(store.userById(m_userId).status, StoreStatus::NotFound);
    QCOMPARE(store.diagrams(m_userId).value.size(), 0);
    QCOMPARE(store.driveFiles(m_userId).value.size(), 0);
    // The failed attempt counted under the address goes with the account at once; the
    // client address's own count stays.
    const QStringList after = failureKeys(m_service->dataDir());
    QVERIFY2(after.filter("ada@example.org").isEmpty(), qPrintable(after.join(", ")));
    QVERIFY(after.contains("address:127.0.0.1"));
    // The account no longer exists, so the native sign-in gives no token.
    QVERIFY(signInNatively(*m_service).isEmpty());
}

QTEST_GUILESS_MAIN(TestAccountPage)
#include "tst_accountpage.moc"
