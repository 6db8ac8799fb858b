// Signing in and out: passwords, throttling of failed attempts, and the sessions a sign-in
// opens.
#include "replies.h"
#include "servertestkit.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

using namespace lumora;

// Checks sign-in and sign-out against an in-process service, both through its HTTP client and, for
// the throttling rows, by calling Auth directly on the service's store with small limits.
// initTestCase must run first: it builds the shared m_service and its one user, Fay, on which
// signInGivesAWorkingToken and logoutRevokesThePresentedToken rely, so sessions pile up across
// those two tests. failures, throttle and the concurrency tests each build a service of their own,
// so failed-attempt counts from one test or data row never carry into another. The signIn helper
// posts email and password as JSON to /api/auth/native-login and returns the whole reply.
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
    void strangersCannotLockTheOwnerOut();
    void passwordChecksBeyondTheirPlacesAreRefused();
    void logoutRevokesThePresentedToken();

private:
    HttpResult signIn(InProcessService& service, const QString& email, const QString& password);

    // Shared by the tests that use Fay; every sign-in made through it opens another session in the
    // same store.
    std::unique_ptr<InProcessService> m_service;
};

namespace {

// One message for a wrong password and an unknown address alike; the failures rows expect exactly
// this body for both.
const QString kWrong = QStringLiteral("The e-mail address or password is not correct.");
const QString kOwner = QStringLiteral("gus@example.org");
const QString kOwnerPassword = QStringLiteral("right horse battery");

// The status a sign-in's outcome is answered with.
int statusOf(const LoginOutcome& outcome)
{
    // Maps Auth's outcome onto the HTTP status the endpoint would answer with, so the throttle
    // rows can compare with 200, 401 and 429 without going through HTTP; refused kinds take their
    // status from refusalStatus.
    return outcome.accepted() ? 200 : refusalStatus(outcome.kind);
}

} // namespace

HttpResult TestServerSignIn::signIn(InProcessService& service, const QString& email, const QString& password)
{
    return service.client().postJson(
        "/api/auth/native-login", QJsonObject { { "email", email }, { "password", password } }, {});
}

void TestServerSignIn::initTestCase()
{
    m_service = std::make_unique<InProcessService>();
    // The password keeps a leading and a trailing space; the tests send it with both, and the
    // "wrong password" row shows that "pass word" without them is refused, so nothing is trimmed.
    QVERIFY(!m_service->addUser("fay@example.org", " pass word ", "Fay Fox").isEmpty());
}

void TestServerSignIn::signInGivesAWorkingToken()
{
    // The address is sent in mixed case and still accepted, while /api/me below answers with the
    // all-lower-case address the account was made with.
    const HttpResult reply = signIn(*m_service, "Fay@Example.org", " pass word ");
    QCOMPARE(reply.status, 200);
    const QString token = reply.json["token"].toString();
    // The token must decode as base64url to exactly 32 bytes.
    QCOMPARE(QByteArray::fromBase64(token.toLatin1(), QByteArray::Base64UrlEncoding).size(), 32);
    // The reply carries the token and no other field.
    QCOMPARE(reply.json.keys(), QStringList { "token" });
    const HttpResult me = m_service->client().get("/api/me", token);
    QCOMPARE(me.json.value("user")["email"].toString(), QString("fay@example.org"));
    // A second sign-in is a second session; the first stays valid.
    QVERIFY(signIn(*m_service, "fay@example.org", " pass word ").json["token"].toString() != token);
    // The first token still answers 200 after the second sign-in, so a new session does not end
    // earlier ones.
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
    // 300 'f's plus "@example.org" make a 312-character address; it must fail with the same 401
    // and message as any other.
    QTest::newRow("address longer than any account's") << QString(300, 'f') + "@example.org"
                                                       << " pass word ";
}

void TestServerSignIn::failures()
{
    QFETCH(QString, email);
    QFETCH(QString, password);
    // A fresh service per row, so failures from earlier rows never add up to a throttle answer
    // here.
    InProcessService service;
    service.addUser("fay@example.org", " pass word ");
    const HttpResult reply = signIn(service, email, password);
    QCOMPARE(reply.status, 401);
    QCOMPARE(reply.json, (QJsonObject { { "detail", kWrong } }));
}

void TestServerSignIn::throttle_data()
{
    // Wrong attempts made first, each "email address" or "email address right" (the right
    // password), then the owner's own attempt from `from` with the right password.
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("status");
    const QString owner = kOwner + ' ';
    QTest::newRow("own address locked")
        << QStringList { owner + "192.0.2.1", owner + "192.0.2.1" } << "192.0.2.1" << 429;
    // Ten failures from another address leave the owner's own pair at zero, and the expected 200
    // shows these attempts do not lock the account at its per-account limit of 6.
    QTest::newRow("a stranger's failures do not lock the owner out")
        << QStringList(10, owner + "198.51.100.7") << "192.0.2.1" << 200;
    // Four accounts tried from one address reach the per-address limit of 4, locking that address
    // for every account, the owner's included.
    QTest::newRow("one address spraying many accounts") << QStringList { "a@example.org 192.0.2.1",
        "b@example.org 192.0.2.1", "c@example.org 192.0.2.1", "d@example.org 192.0.2.1" }
                                                        << "192.0.2.1" << 429;
    // Three addresses with two failures each: every pair sits at its limit of 2 and the account
    // reaches its limit of 6.
    const QStringList manyAddresses { owner + "198.51.100.1", owner + "198.51.100.1", owner + "198.51.100.2",
        owner + "198.51.100.2", owner + "198.51.100.3", owner + "198.51.100.3" };
    QTest::newRow("many addresses guessing one account") << manyAddresses << "192.0.2.1" << 429;
    QTest::newRow("many addresses guessing one account, the owner where they signed in before")
        << QStringList { owner + "192.0.2.1 right" } + manyAddresses << "192.0.2.1" << 200;
    // The same history, but from an address never used to sign in, so the account's count of 6
    // refuses the owner.
    QTest::newRow("many addresses guessing one account, the owner somewhere new")
        << QStringList { owner + "192.0.2.1 right" } + manyAddresses << "203.0.113.5" << 429;
    // Fail, succeed, fail leaves one failure for the pair; if the success did not clear the first
    // failure, the count would be 2 and the answer 429.
    QTest::newRow("a sign-in clears its own failures")
        << QStringList { owner + "192.0.2.1", owner + "192.0.2.1 right", owner + "192.0.2.1" } << "192.0.2.1"
        << 200;
    // ::1, ::2 and ::3 share the 2001:db8:1:2::/64, so the two failures count as one address's and
    // reach the pair limit.
    QTest::newRow("the addresses of one IPv6 /64 count as one")
        << QStringList { owner + "2001:db8:1:2::1", owner + "2001:db8:1:2::2" } << "2001:db8:1:2::3" << 429;
    // 2001:db8:1:3::1 is in another /64, so the two failures in 2001:db8:1:2:: do not count
    // against it.
    QTest::newRow("IPv6 /64s count apart")
        << QStringList { owner + "2001:db8:1:2::1", owner + "2001:db8:1:2::2" } << "2001:db8:1:3::1" << 200;
}

void TestServerSignIn::throttle()
{
    QFETCH(QStringList, before);
    QFETCH(QString, from);
    QFETCH(int, status);
    InProcessService service;
    service.addUser(kOwner, kOwnerPassword);
    // Limits small enough that a few rows reach each of them; they go only to the Auth built
    // below, not to the service's HTTP endpoint.
    AuthSettings limits;
    limits.maxFailuresPerEmailAndAddress = 2;
    limits.maxFailuresPerAddress = 4;
    limits.maxFailuresPerEmail = 6;
    Auth auth(service.store(), limits);
    for (const QString& attempt : before) {
        const QStringList words = attempt.split(' ');
        // value(2) is empty when there is no third word, so only attempts marked "right" use the
        // owner's password.
        const bool right = words.value(2) == "right";
        const int answer
            = statusOf(auth.login(words[0], right ? kOwnerPassword : "wrong guess", words[1], {}));
        // A wrong attempt may already be refused with 429 once some limit is reached, so both
        // answers are accepted.
        QVERIFY(right ? answer == 200 : answer == 401 || answer == 429);
    }
    const LoginOutcome outcome = auth.login(kOwner, kOwnerPassword, from, {});
    QCOMPARE(statusOf(outcome), status);
    // A token comes exactly with a 200; any refusal carries none.
    QCOMPARE(outcome.token.isEmpty(), status != 200);
    if (status == 429)
        QCOMPARE(outcome.detail,
            QString("Too many failed sign-in attempts. Please wait 15 minutes and try again."));
}

void TestServerSignIn::parallelAttemptsStayWithinTheLimit()
{
    InProcessService service;
    service.addUser(kOwner, kOwnerPassword);
    // The default limit; the check below assumes it is no more than the ten attempts made.
    const int limit = AuthSettings().maxFailuresPerEmailAndAddress;
    std::vector<int> statuses(10);
    std::vector<std::thread> attempts;
    for (size_t i = 0; i < statuses.size(); ++i)
        attempts.emplace_back([&, i] { statuses[i] = signIn(service, kOwner, "wrong guess").status; });
    for (std::thread& attempt : attempts)
        attempt.join();
    // Exactly limit attempts are answered 401 and the rest 429, so parallel attempts cannot each
    // see a count below the limit and all get through.
    QCOMPARE(int(std::count(statuses.begin(), statuses.end(), 401)), limit);
    QCOMPARE(int(std::count(statuses.begin(), statuses.end(), 429)), int(statuses.size()) - limit);
    // With the limit reached, the right password is refused too and no token is given.
    const HttpResult after = signIn(service, kOwner, kOwnerPassword);
    QCOMPARE(after.status, 429);
    QVERIFY(!after.json.contains("token"));
}

// A stranger with many addresses makes as many failed attempts as every address allows; the
// owner still signs in, with the app and on the account page, from where they signed in
// before. (From an address new to the account the account's own count holds: a guesser
// with many addresses gets no more tries than that.)
void TestServerSignIn::strangersCannotLockTheOwnerOut()
{
    ServerSettings settings;
    settings.trustedProxies = QStringList { "127.0.0.1" };
    settings.auth.maxFailuresPerEmailAndAddress = 2;
    settings.auth.maxFailuresPerEmail = 10;
    InProcessService service(settings);
    service.addUser(kOwner, kOwnerPassword);
    const auto signInFrom = [&](const QString& address, const QString& password, const char* path) {
        return service.client().send("POST", path,
            QJsonDocument(QJsonObject { { "email", kOwner }, { "password", password } }).toJson(), {},
            "application/json", { { "X-Forwarded-For", address.toStdString() } });
    };
    QCOMPARE(signInFrom("192.0.2.10", kOwnerPassword, "/api/auth/native-login").status, 200);
    // Seven addresses, three wrong guesses each: the third from each address passes its pair limit
    // of 2, and the 21 guesses in all are more than the account's limit of 10.
    for (int address = 1; address <= 7; ++address) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const int status
                = signInFrom(QString("198.51.100.%1").arg(address), "wrong guess", "/api/auth/native-login")
                      .status;
            QVERIFY2(status == 401 || status == 429, QByteArray::number(status));
        }
    }
    // From an address new to the account, the account's own count refuses the owner.
    QCOMPARE(signInFrom("203.0.113.5", kOwnerPassword, "/api/auth/native-login").status, 429);
    const HttpResult app = signInFrom("192.0.2.10", kOwnerPassword, "/api/auth/native-login");
    QCOMPARE(app.status, 200);
    QVERIFY(!app.json["token"].toString().isEmpty());
    // The account page's sign-in also succeeds from the known address and answers with a cookie
    // marked HttpOnly.
    const HttpResult page = signInFrom("192.0.2.10", kOwnerPassword, "/account/api/sign-in");
    QCOMPARE(page.status, 200);
    QVERIFY(page.header("Set-Cookie").find("HttpOnly") != std::string::npos);
}

// Sign-ins arriving together beyond the places for password checks and the few waiting
// behind them are refused at once with 503 instead of queueing; the health check is
// answered meanwhile.
void TestServerSignIn::passwordChecksBeyondTheirPlacesAreRefused()
{
    ServerSettings settings;
    // One place for password checks, so 30 sign-ins arriving together must overflow it.
    settings.passwordChecks = 1;
    InProcessService service(settings);
    std::vector<HttpResult> replies(30);
    // Start barrier: each thread counts itself in and spins until all 30 have, so the requests
    // arrive together.
    std::atomic<int> ready { 0 };
    std::vector<std::thread> signIns;
    for (size_t i = 0; i < replies.size(); ++i)
        signIns.emplace_back([&, i] {
            ++ready;
            while (ready < int(replies.size()))
                std::this_thread::yield();
            // A different unknown address for each sign-in, so each is answered 401 when checked
            // and 503 when refused.
            replies[i] = service.client().postJson("/api/auth/native-login",
                QJsonObject {
                    { "email", QString("nobody%1@example.org").arg(i) }, { "password", "wrong guess" } },
                {});
        });
    // Sent from the main thread while the sign-ins are under way; it must get its 200 without
    // waiting on them.
    const HttpResult health = service.client().get("/healthz", {});
    for (std::thread& signIn : signIns)
        signIn.join();
    QCOMPARE(health.status, 200);
    int refused = 0;
    for (const HttpResult& reply : replies) {
        QVERIFY2(reply.status == 401 || reply.status == 503, QByteArray::number(reply.status));
        if (reply.status != 503)
            continue;
        ++refused;
        QCOMPARE(reply.header("Retry-After"), std::string("1"));
        QCOMPARE(reply.json["detail"].toString(),
            QString("Too many sign-ins are being checked right now. Please try again in a moment."));
    }
    // At least one 503, otherwise the one place made every sign-in wait in turn.
    QVERIFY2(refused > 0, "every sign-in was queued");
}

void TestServerSignIn::logoutRevokesThePresentedToken()
{
    TestClient client = m_service->client();
    // Only this client sends this User-Agent; it becomes the label of the session it opens.
    client.setUserAgent("LumoraDraw/0.3.0 (Linux)");
    const QString kept = signIn(*m_service, "fay@example.org", " pass word ").json["token"].toString();
    const QString ended
        = client
              .postJson("/api/auth/native-login",
                  QJsonObject { { "email", "fay@example.org" }, { "password", " pass word " } }, {})
              .json["token"]
              .toString();
    const QString user = m_service->store().userByEmail("fay@example.org").value.id;
    const QList<SignInSession> sessions = m_service->store().sessions(user, nowMicros()).value;
    // The session opened through client is stored with its User-Agent as the client label.
    QVERIFY(std::any_of(sessions.begin(), sessions.end(),
        [](const SignInSession& s) { return s.clientLabel == "LumoraDraw/0.3.0 (Linux)"; }));

    // Logging out ends the token presented with the request, answering 204 with an empty body.
    const HttpResult out = client.send("POST", "/api/auth/logout", {}, ended);
    QCOMPARE(out.status, 204);
    QVERIFY(out.body.isEmpty());
    QCOMPARE(client.get("/api/me", ended).status, 401);
    // The ended token is no longer valid, so a second logout is answered like any request without
    // a valid token.
    const HttpResult again = client.send("POST", "/api/auth/logout", {}, ended);
    QCOMPARE(again.status, 401);
    QCOMPARE(again.json["detail"].toString(),
        QString("Please sign in: the request carries no valid access token."));
    // The session opened through the other client is untouched.
    QCOMPARE(client.get("/api/me", kept).status, 200);
}

QTEST_GUILESS_MAIN(TestServerSignIn)
#include "tst_serversignin.moc"
