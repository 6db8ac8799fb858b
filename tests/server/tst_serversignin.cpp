// Signing in: passwords, throttling of failed attempts, and the tokens a sign-in hands out.
#include "servertestkit.h"

#include <QJsonArray>
#include <QtTest>

class TestServerSignIn : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void signInGivesAWorkingToken();
    void failures_data();
    void failures();
    void throttlesPerEmail();
    void throttlesPerAddress();

private:
    HttpResult signIn(InProcessService& service, const QString& email, const QString& password);

    std::unique_ptr<InProcessService> m_service;
};

namespace {

const QString kWrong = QStringLiteral("The e-mail address or password is not correct.");

ServerSettings smallLimits()
{
    ServerSettings settings;
    settings.auth.maxFailuresPerEmail = 2;
    settings.auth.maxFailuresPerAddress = 4;
    return settings;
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

void TestServerSignIn::throttlesPerEmail()
{
    InProcessService service(smallLimits());
    service.addUser("gus@example.org", "right");
    QCOMPARE(signIn(service, "gus@example.org", "wrong").status, 401);
    QCOMPARE(signIn(service, "GUS@example.org", "wrong").status, 401);
    const HttpResult blocked = signIn(service, "gus@example.org", "right");
    QCOMPARE(blocked.status, 429);
    QCOMPARE(blocked.json["detail"].toString(),
        QString("Too many failed sign-in attempts. Please wait 15 minutes and try again."));
    QVERIFY(!blocked.json.contains("token"));
}

void TestServerSignIn::throttlesPerAddress()
{
    InProcessService service(smallLimits());
    service.addUser("hal@example.org", "right");
    for (const char* email : { "a@example.org", "b@example.org", "c@example.org", "d@example.org" })
        QCOMPARE(signIn(service, email, "guess").status, 401);
    QCOMPARE(signIn(service, "hal@example.org", "right").status, 429);
}

QTEST_GUILESS_MAIN(TestServerSignIn)
#include "tst_serversignin.moc"
