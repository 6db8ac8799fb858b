// Signing in and out: passwords, throttling of failed attempts, and the sessions a sign-in
// opens.
#include "servertestkit.h"

#include <QJsonArray>
#include <QtTest>

#include <thread>
#include <vector>

class TestServerSignIn : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void signInGivesAWorkingToken();
    void failures_data();
    void failures();
    void throttle_data();
    void throttle();
    void parallelAttemptsStayWithinTheLimit();
    void logoutRevokesThePresentedToken();

private:
    HttpResult signIn(InProcessService& service, const QString& email, const QString& password);

    std::unique_ptr<InProcessService> m_service;
};

namespace {

const QString kWrong = QStringLiteral("The e-mail address or password is not correct.");
const QString kOwner = QStringLiteral("gus@example.org");
const QString kOwnerPassword = QStringLiteral("right horse battery");

} // namespace

HttpResult TestServerSignIn::signIn(InProcessService& service, const QString& email, const QString& password)
{
    return service.client().postJson(
        "/api/auth/native-login", QJsonObject { { "email", email }, { "password", password } }, {});
}

void TestServerSignIn::initTestCase()
{
    m_service = std::make_unique<InProcessService>();
    QVERIFY(!m_service->addUser("fay@example.org", " pass word ", "Fay Fox").isEmpty());
}

void TestServerSignIn::signInGivesAWorkingToken()
{
    const HttpResult reply = signIn(*m_service, "Fay@Example.org", " pass word ");
    QCOMPARE(reply.status, 200);
    const QString token = reply.json["token"].toString();
    QCOMPARE(QByteArray::fromBase64(token.toLatin1(), QByteArray::Base64UrlEncoding).size(), 32);
    QCOMPARE(reply.json.keys(), QStringList { "token" });
    const HttpResult me = m_service->client().get("/api/me", token);
    QCOMPARE(me.json.value("user")["email"].toString(), QString("fay@example.org"));
    // A second sign-in is a second session; the first stays valid.
    QVERIFY(signIn(*m_service, "fay@example.org", " pass word ").json["token"].toString() != token);
    QCOMPARE(m_service->client().get("/api/me", token).status, 200);
}

void TestServerSignIn::failures_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::newRow("wrong password") << "fay@example.org"
                                    << "pass word";
    QTest::newRow("unknown address") << "nobody@example.org"
                                     << " pass word ";
    QTest::newRow("empty password") << "fay@example.org"
                                    << "";
    QTest::newRow("address longer than any account's") << QString(300, 'f') + "@example.org"
                                                       << " pass word ";
}

void TestServerSignIn::failures()
{
    QFETCH(QString, email);
    QFETCH(QString, password);
    InProcessService service;
    service.addUser("fay@example.org", " pass word ");
    const HttpResult reply = signIn(service, email, password);
    QCOMPARE(reply.status, 401);
    QCOMPARE(reply.json, (QJsonObject { { "detail", kWrong } }));
}

void TestServerSignIn::throttle_data()
{
    // Wrong attempts made first, each "email address" or "email address right" (the right
    // password), then the owner's own attempt from 192.0.2.1 with the right password.
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<int>("status");
    const QString owner = kOwner + ' ';
    QTest::newRow("own address locked") << QStringList { owner + "192.0.2.1", owner + "192.0.2.1" } << 429;
    QTest::newRow("a stranger's failures do not lock the owner out")
        << QStringList(10, owner + "198.51.100.7") << 200;
    QTest::newRow("one address spraying many accounts") << QStringList { "a@example.org 192.0.2.1",
        "b@example.org 192.0.2.1", "c@example.org 192.0.2.1", "d@example.org 192.0.2.1" }
                                                        << 429;
    QTest::newRow("many addresses guessing one account") << QStringList { owner + "198.51.100.1",
        owner + "198.51.100.1", owner + "198.51.100.2", owner + "198.51.100.2", owner + "198.51.100.3",
        owner + "198.51.100.3" } << 429;
    QTest::newRow("a sign-in clears its own failures")
        << QStringList { owner + "192.0.2.1", owner + "192.0.2.1 right", owner + "192.0.2.1" } << 200;
}

void TestServerSignIn::throttle()
{
    QFETCH(QStringList, before);
    QFETCH(int, status);
    InProcessService service;
    service.addUser(kOwner, kOwnerPassword);
    AuthSettings limits;
    limits.maxFailuresPerEmailAndAddress = 2;
    limits.maxFailuresPerAddress = 4;
    limits.maxFailuresPerEmail = 6;
    Auth auth(service.store(), limits);
    for (const QString& attempt : before) {
        const QStringList words = attempt.split(' ');
        const bool right = words.value(2) == "right";
        const int answer = auth.login(words[0], right ? kOwnerPassword : "wrong guess", words[1], {}).status;
        QVERIFY(right ? answer == 200 : answer == 401 || answer == 429);
    }
    const LoginOutcome outcome = auth.login(kOwner, kOwnerPassword, "192.0.2.1", {});
    QCOMPARE(outcome.status, status);
    QCOMPARE(outcome.token.isEmpty(), status != 200);
    if (status == 429)
        QCOMPARE(outcome.detail,
            QString("Too many failed sign-in attempts. Please wait 15 minutes and try again."));
}

void TestServerSignIn::parallelAttemptsStayWithinTheLimit()
{
    InProcessService service;
    service.addUser(kOwner, kOwnerPassword);
    const int limit = AuthSettings().maxFailuresPerEmailAndAddress;
    std::vector<int> statuses(10);
    std::vector<std::thread> attempts;
    for (size_t i = 0; i < statuses.size(); ++i)
        attempts.emplace_back([&, i] { statuses[i] = signIn(service, kOwner, "wrong guess").status; });
    for (std::thread& attempt : attempts)
        attempt.join();
    QCOMPARE(int(std::count(statuses.begin(), statuses.end(), 401)), limit);
    QCOMPARE(int(std::count(statuses.begin(), statuses.end(), 429)), int(statuses.size()) - limit);
    const HttpResult after = signIn(service, kOwner, kOwnerPassword);
    QCOMPARE(after.status, 429);
    QVERIFY(!after.json.contains("token"));
}

void TestServerSignIn::logoutRevokesThePresentedToken()
{
    TestClient client = m_service->client();
    client.setUserAgent("LumoraDraw/0.3.0 (Linux)");
    const QString kept = signIn(*m_service, "fay@example.org", " pass word ").json["token"].toString();
    const QString ended
        = client
              .postJson("/api/auth/native-login",
                  QJsonObject { { "email", "fay@example.org" }, { "password", " pass word " } }, {})
              .json["token"]
              .toString();
    const QString user = m_service->store().userByEmail("fay@example.org").value.id;
    const QList<Session> sessions = m_service->store().sessions(user, nowMicros()).value;
    QVERIFY(std::any_of(sessions.begin(), sessions.end(),
        [](const Session& s) { return s.clientLabel == "LumoraDraw/0.3.0 (Linux)"; }));

    const HttpResult out = client.send("POST", "/api/auth/logout", {}, ended);
    QCOMPARE(out.status, 204);
    QVERIFY(out.body.isEmpty());
    QCOMPARE(client.get("/api/me", ended).status, 401);
    const HttpResult again = client.send("POST", "/api/auth/logout", {}, ended);
    QCOMPARE(again.status, 401);
    QCOMPARE(again.json["detail"].toString(),
        QString("Please sign in: the request carries no valid access token."));
    QCOMPARE(client.get("/api/me", kept).status, 200);
}

QTEST_GUILESS_MAIN(TestServerSignIn)
#include "tst_serversignin.moc"
