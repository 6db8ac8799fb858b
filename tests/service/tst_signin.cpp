#include "apiclient.h"
#include "awaitcall.h"
#include "fakecredentials.h"
#include "logindialog.h"
#include "request.h"
#include "serviceprocess.h"
#include "session.h"
#include "signingate.h"
#include "signinrenewal.h"
#include "tokenstore.h"
#include "wirestub.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTcpServer>
#include <QtTest>
#include <atomic>
#include <optional>

namespace {

struct Fields {
    QLineEdit* email;
    QLineEdit* password;
    QLabel* error;
    QPushButton* signIn;
};

Fields fieldsOf(QDialog& dialog)
{
    return { dialog.findChild<QLineEdit*>("emailEdit"), dialog.findChild<QLineEdit*>("passwordEdit"),
        dialog.findChild<QLabel*>("errorLabel"), dialog.findChild<QPushButton*>("signInButton") };
}

QSettings settings()
{
    return QSettings("LumoraOffice", "Draw");
}

// How a request of the tests goes: the test waiting for its reply (ApiClient and the uploads),
// the same from a thread of its own, or taken as it arrives (the account menu, the update check).
enum class Sending { Waiting, OtherThread, Async };

// GET /api/me, sent as `sending` says; true once it has succeeded.
bool fetchAccount(Sending sending, RenewalPrompt prompt = RenewalPrompt::UnlessDeclined)
{
    const auto request = [prompt] {
        return awaited(sendRequest("GET", Session::apiBase() + "/api/me", {}, false, {}, prompt)).ok;
    };
    if (sending == Sending::Waiting)
        return request();
    if (sending == Sending::OtherThread) {
        std::atomic<bool> succeeded = false;
        QScopedPointer<QThread> thread(QThread::create([&] { succeeded = request(); }));
        thread->start();
        return QTest::qWaitFor([&] { return thread->isFinished(); }, 60000) && succeeded;
    }
    QObject owner;
    std::optional<bool> succeeded;
    requestObject("GET", "/api/me", prompt).then(&owner, [&](const ApiResult<QJsonObject>& answer) {
        succeeded = answer.value.contains("user");
    });
    return QTest::qWaitFor([&] { return succeeded.has_value(); }, 60000) && *succeeded;
}

// The sign-in gate's outcome, once it has one.
SignInOutcome gate(const DialogRunner& run)
{
    QObject context;
    std::optional<SignInOutcome> outcome;
    runSignInGate(
        &context, [&](SignInOutcome reached) { outcome = reached; }, run);
    if (!QTest::qWaitFor([&] { return outcome.has_value(); }, 60000))
        qWarning("the sign-in gate gave no outcome within a minute");
    return outcome.value_or(SignInOutcome::Cancelled);
}

// What the user does with the sign-in dialog that opens when the sign-in has ended.
enum class Answer { SignIn, Cancel, SignInButEndedAgain };

} // namespace

Q_DECLARE_METATYPE(Sending)
Q_DECLARE_METATYPE(Answer)
Q_DECLARE_METATYPE(RenewalPrompt)
Q_DECLARE_METATYPE(SignInRenewal::State)

// The sign-in gate at start-up, the sign-in dialog and where the token is kept.
class SignInTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void dialogLayoutAndTexts();
    void storedTokenSkipsTheDialog();
    void noTokenShowsTheDialog_data();
    void noTokenShowsTheDialog();
    void signingInOpensTheWayAndIsRemembered();
    void signInsAreKeptPerServiceAddress();
    void tokenLeftInSettingsIsDropped();
    void withoutCredentialStoreSignInLastsThisRun();
    void refusedAddressesEndTheStartUp_data();
    void refusedAddressesEndTheStartUp();
    void failedSignIns_data();
    void failedSignIns();
    void unreachableService();
    void sentRequest();
    void answersTheServiceNeverGives_data();
    void answersTheServiceNeverGives();
    void endedSignIn_data();
    void endedSignIn();
    void declinedSignInStaysQuiet_data();
    void declinedSignInStaysQuiet();
    void requestsFailingTogetherShareOneDialog();

private:
    // Signs grace in, then ends that sign-in at the service as signing out elsewhere does; the
    // token stays here.
    bool endSignInElsewhere();
    // Opens the sign-in dialogs of ended sign-ins over `window`, answered as `answer` says;
    // each one is noted in `asked` as "<title>|<e-mail filled in>".
    void answerRenewals(QWidget* window, const Answer& answer, QStringList& asked);

    ServiceProcess service;
    FakeCredentials* credentials = nullptr;
};

void SignInTest::initTestCase()
{
    QVERIFY2(service.start(), qPrintable(service.error()));
    QVERIFY2(
        service.addUser("grace@example.com", "Grace Hopper", "  spaced pw  "), qPrintable(service.error()));
}

void SignInTest::init()
{
    credentials = new FakeCredentials;
    TokenStore::setCredentialStore(std::unique_ptr<CredentialStore>(credentials));
    settings().clear();
    Session::token.clear();
    qputenv("LUMORAOFFICE_API", service.url().toUtf8());
}

void SignInTest::cleanupTestCase()
{
    TokenStore::setCredentialStore(std::make_unique<FakeCredentials>());
    settings().clear();
    Session::token.clear();
    qunsetenv("LUMORAOFFICE_API");
}

void SignInTest::dialogLayoutAndTexts()
{
    LoginDialog dialog;
    const Fields f = fieldsOf(dialog);
    QCOMPARE(dialog.windowTitle(), QString("Sign in - LumoraDraw"));
    QCOMPARE(dialog.minimumWidth(), 380);
    QCOMPARE(f.email->placeholderText(), QString("Work email"));
    QCOMPARE(f.password->placeholderText(), QString("Password"));
    QCOMPARE(f.password->echoMode(), QLineEdit::Password);
    QCOMPARE(f.error->text(), QString());
    QCOMPARE(f.error->styleSheet(), QString("color:#c62828"));
    QCOMPARE(f.signIn->text(), QString("Sign in"));
    QCOMPARE(f.signIn->styleSheet(), QString("background:#EA6B22;color:white;padding:8px;font-weight:600;"));
}

void SignInTest::storedTokenSkipsTheDialog()
{
    credentials->saved.insert(Session::serviceAddress(), "  ");
    bool asked = false;
    QVERIFY(gate([&](QDialog&) {
        asked = true;
        return int(QDialog::Rejected);
    }) == SignInOutcome::SignedIn);
    QVERIFY(!asked);
    QCOMPARE(Session::token, QString("  "));
}

void SignInTest::noTokenShowsTheDialog_data()
{
    QTest::addColumn<bool>("emptyInSettings");
    QTest::newRow("nothing stored") << false;
    QTest::newRow("empty token in the settings file") << true;
}

void SignInTest::noTokenShowsTheDialog()
{
    QFETCH(bool, emptyInSettings);
    if (emptyInSettings)
        settings().setValue("token", "");
    QString shown;
    QVERIFY(gate([&](QDialog& dialog) {
        shown = dialog.windowTitle();
        return int(QDialog::Rejected);
    }) == SignInOutcome::Cancelled);
    QCOMPARE(shown, QString("Sign in - LumoraDraw"));
    QVERIFY(Session::token.isEmpty());
    QVERIFY(!settings().contains("token"));
}

void SignInTest::signingInOpensTheWayAndIsRemembered()
{
    QString labelWhileWaiting;
    const bool signedIn = SignInOutcome::SignedIn == gate([&](QDialog& dialog) {
        const Fields f = fieldsOf(dialog);
        f.email->setText("  grace@example.com ");
        f.password->setText("  spaced pw  ");
        QTimer::singleShot(
            0, f.error, [&] { labelWhileWaiting = f.error->text() + (f.signIn->isEnabled() ? "+" : "-"); });
        QTest::mouseClick(f.signIn, Qt::LeftButton);
        awaitSignIn(dialog);
        return dialog.result();
    });
    QVERIFY(signedIn);
    QCOMPARE(labelWhileWaiting, QString("Signing in...-"));
    QVERIFY(!Session::token.isEmpty());
    QCOMPARE(credentials->saved, (QMap<QString, QString> { { Session::serviceAddress(), Session::token } }));
    QVERIFY(!settings().contains("token"));

    // The next start finds the sign-in without asking.
    const QString first = Session::token;
    Session::token.clear();
    QVERIFY(gate([](QDialog&) { return int(QDialog::Rejected); }) == SignInOutcome::SignedIn);
    QCOMPARE(Session::token, first);
}

// A sign-in belongs to the service that issued it: another address, even another port of
// the same host, finds none and asks again; the first address still has its own.
void SignInTest::signInsAreKeptPerServiceAddress()
{
    credentials->saved.insert(Session::serviceAddress(), "token-of-the-service");
    const auto rejected = [](QDialog&) { return int(QDialog::Rejected); };

    WireStub other;
    qputenv("LUMORAOFFICE_API", other.url().toUtf8());
    QVERIFY(gate(rejected) == SignInOutcome::Cancelled);
    QVERIFY(Session::token.isEmpty());

    qputenv("LUMORAOFFICE_API", QByteArray("https://Draw.Example.com/"));
    QCOMPARE(Session::serviceAddress(), QString("https://draw.example.com:443"));
    QVERIFY(gate(rejected) == SignInOutcome::Cancelled);

    qputenv("LUMORAOFFICE_API", (service.url() + "/").toUtf8());
    QVERIFY(gate(rejected) == SignInOutcome::SignedIn);
    QCOMPARE(Session::token, QString("token-of-the-service"));
}

// Older builds kept one token whatever the address: nothing says which service issued it, so
// it is removed and never sent.
void SignInTest::tokenLeftInSettingsIsDropped()
{
    settings().setValue("token", "from-an-older-build");
    QVERIFY(gate([](QDialog&) { return int(QDialog::Rejected); }) == SignInOutcome::Cancelled);
    QVERIFY(Session::token.isEmpty());
    QVERIFY(credentials->saved.isEmpty());
    QVERIFY(!settings().contains("token"));
}

void SignInTest::withoutCredentialStoreSignInLastsThisRun()
{
    credentials->available = false;
    QVERIFY(gate([](QDialog& dialog) {
        const Fields f = fieldsOf(dialog);
        f.email->setText("grace@example.com");
        f.password->setText("  spaced pw  ");
        QTest::keyClick(f.password, Qt::Key_Return);
        awaitSignIn(dialog);
        return dialog.result();
    }) == SignInOutcome::SignedIn);
    QVERIFY(!Session::token.isEmpty());
    QVERIFY(!settings().contains("token"));

    Session::token.clear();
    QVERIFY(gate([](QDialog&) { return int(QDialog::Rejected); }) == SignInOutcome::Cancelled);
}

void SignInTest::refusedAddressesEndTheStartUp_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("message");
    const QString plain = "LumoraDraw won't connect to \"%1\": a plain http:// address would send your "
                          "sign-in and diagrams over the network unencrypted. Set LUMORAOFFICE_API to the "
                          "https:// address of your diagram service (http:// is accepted only for this "
                          "computer, such as http://127.0.0.1).";
    const QString invalid = "The diagram service address \"%1\" is not a valid https:// address. "
                            "Set LUMORAOFFICE_API to the https:// address of your diagram service.";
    QTest::newRow("http to a name") << "http://draw.example.com" << plain.arg("http://draw.example.com");
    QTest::newRow("http to a private address") << "http://10.1.2.3:8080" << plain.arg("http://10.1.2.3:8080");
    QTest::newRow("password in the address is not shown")
        << "http://ada:secret@draw.example.com" << plain.arg("http://draw.example.com");
    QTest::newRow("another scheme") << "ftp://draw.example.com" << invalid.arg("ftp://draw.example.com");
    QTest::newRow("no scheme") << "draw.example.com" << invalid.arg("draw.example.com");
}

// A refused address is explained before anything else happens: no saved sign-in is read, no
// dialog asks for a password, and no window opens.
void SignInTest::refusedAddressesEndTheStartUp()
{
    QFETCH(QString, address);
    QFETCH(QString, message);
    qputenv("LUMORAOFFICE_API", address.toUtf8());
    credentials->saved.insert(Session::serviceAddress(), "saved");
    QStringList shown;
    QCOMPARE(gate([&](QDialog& dialog) {
        auto* box = qobject_cast<QMessageBox*>(&dialog);
        shown << (box ? box->text() + "|" + QString::number(box->textFormat()) : dialog.windowTitle());
        return int(QDialog::Accepted);
    }),
        SignInOutcome::AddressRefused);
    QCOMPARE(shown, QStringList { message + "|" + QString::number(Qt::PlainText) });
    QVERIFY(Session::token.isEmpty());
}

void SignInTest::failedSignIns_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("sent");
    QTest::newRow("empty e-mail") << QString() << "pw" << false;
    QTest::newRow("empty password") << "grace@example.com" << QString() << false;
    QTest::newRow("wrong password") << "grace@example.com"
                                    << "spaced pw" << true;
    QTest::newRow("unknown account") << "nobody@example.com"
                                     << "pw" << true;
    QTest::newRow("blank e-mail is sent") << "   "
                                          << "pw" << true;
}

void SignInTest::failedSignIns()
{
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(bool, sent);

    // What the service itself answers to these credentials.
    QString detail = "Enter your email and password.";
    if (sent) {
        const QJsonObject body { { "email", email.trimmed() }, { "password", password } };
        const QByteArray reply = QJsonDocument(body).toJson();
        QNetworkAccessManager manager;
        QNetworkRequest request(QUrl(service.url() + "/api/auth/native-login"));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply* answer = manager.post(request, reply);
        QSignalSpy finished(answer, &QNetworkReply::finished);
        QVERIFY(finished.wait());
        detail = QJsonDocument::fromJson(answer->readAll()).object().value("detail").toString();
        QVERIFY(!detail.isEmpty());
        delete answer;
    }

    LoginDialog dialog;
    const Fields f = fieldsOf(dialog);
    f.email->setText(email);
    f.password->setText(password);
    dialog.doLogin();
    awaitSignIn(dialog);
    QCOMPARE(f.error->text(), detail);
    QVERIFY(f.signIn->isEnabled());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(f.email->text(), email);
    QCOMPARE(f.password->text(), password);
    QVERIFY(Session::token.isEmpty());
    QVERIFY(credentials->saved.isEmpty());
}

void SignInTest::unreachableService()
{
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    qputenv("LUMORAOFFICE_API", QString("http://127.0.0.1:%1").arg(closed.serverPort()).toUtf8());
    closed.close();

    LoginDialog dialog;
    const Fields f = fieldsOf(dialog);
    f.email->setText("grace@example.com");
    f.password->setText("pw");
    dialog.doLogin();
    awaitSignIn(dialog);
    QCOMPARE(f.error->text(), QString("Can't reach the server. Check your connection."));
    QVERIFY(f.signIn->isEnabled());
}

void SignInTest::sentRequest()
{
    WireStub stub;
    qputenv("LUMORAOFFICE_API", stub.url().toUtf8());
    Session::token = "must-not-be-sent";
    stub.answer(401, R"({"detail":"No."})");

    LoginDialog dialog;
    const Fields f = fieldsOf(dialog);
    f.email->setText(" \tgrace@example.com  ");
    f.password->setText(" p w ");
    dialog.doLogin();
    awaitSignIn(dialog);

    QCOMPARE(stub.requests.size(), 1);
    const WireStub::Request& sent = stub.requests.at(0);
    QCOMPARE(sent.method, QByteArray("POST"));
    QCOMPARE(sent.target, QByteArray("/api/auth/native-login"));
    QVERIFY(!sent.headers.contains("authorization"));
    QCOMPARE(sent.headers.value("content-type"), QByteArray("application/json"));
    const QJsonObject expected { { "email", "grace@example.com" }, { "password", " p w " } };
    QCOMPARE(sent.body, QJsonDocument(expected).toJson(QJsonDocument::Indented));
}

void SignInTest::answersTheServiceNeverGives_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("shown");
    QTest::newRow("empty token") << 200 << QByteArray(R"({"token":""})")
                                 << "Can't reach the server. Check your connection.";
    QTest::newRow("token that is not a string")
        << 200 << QByteArray(R"({"token":42,"detail":"Try again."})") << "Try again.";
    QTest::newRow("token in an error reply")
        << 500 << QByteArray(R"({"token":"t"})") << "Can't reach the server. Check your connection.";
    QTest::newRow("garbage") << 200 << QByteArray("<html>")
                             << "Can't reach the server. Check your connection.";
    QTest::newRow("markup in detail stays text")
        << 401 << QByteArray(R"({"detail":"<b>Locked</b> <img src=x>"})") << "<b>Locked</b> <img src=x>";
}

void SignInTest::answersTheServiceNeverGives()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, shown);
    WireStub stub;
    qputenv("LUMORAOFFICE_API", stub.url().toUtf8());
    stub.answer(status, body);

    LoginDialog dialog;
    const Fields f = fieldsOf(dialog);
    f.email->setText("grace@example.com");
    f.password->setText("pw");
    dialog.doLogin();
    awaitSignIn(dialog);
    QCOMPARE(f.error->text(), shown);
    QCOMPARE(f.error->textFormat(), Qt::PlainText);
    QVERIFY(f.signIn->isEnabled());
    QVERIFY(Session::token.isEmpty());
}

bool SignInTest::endSignInElsewhere()
{
    Session::token = service.signIn("grace@example.com", "  spaced pw  ");
    Session::accountEmail = "grace@example.com";
    return !Session::token.isEmpty() && awaited(ApiClient().logout()).ok && !Session::token.isEmpty();
}

void SignInTest::answerRenewals(QWidget* window, const Answer& answer, QStringList& asked)
{
    SignInRenewal::instance()->setWindow(window, [this, &answer, &asked, window](QDialog& dialog) {
        const Fields f = fieldsOf(dialog);
        asked << dialog.windowTitle() + "|" + f.email->text();
        if (dialog.parentWidget() != window)
            asked << "not over the window";
        if (answer == Answer::Cancel) {
            dialog.reject();
            return dialog.result();
        }
        if (answer == Answer::SignInButEndedAgain) {
            // Waiting requests go again the moment the dialog closes, so the new sign-in has
            // to end before that: signed in and ended while the dialog is still open.
            Session::token = service.signIn("grace@example.com", "  spaced pw  ");
            awaited(ApiClient().logout());
            dialog.accept();
            return dialog.result();
        }
        f.password->setText("  spaced pw  ");
        QTest::mouseClick(f.signIn, Qt::LeftButton);
        awaitSignIn(dialog);
        return dialog.result();
    });
}

void SignInTest::endedSignIn_data()
{
    QTest::addColumn<Sending>("sending");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<SignInRenewal::State>("after");
    using State = SignInRenewal::State;
    for (const auto& [name, sending] : { std::pair("waiting request", Sending::Waiting),
             std::pair("waiting request of another thread", Sending::OtherThread),
             std::pair("request without waiting", Sending::Async) }) {
        QTest::addRow("%s, signed in again", name) << sending << Answer::SignIn << true << State::Valid;
        QTest::addRow("%s, cancelled", name) << sending << Answer::Cancel << false << State::Declined;
        // The request goes once more, and a second 401 is its answer: no second dialog, no loop.
        QTest::addRow("%s, the new sign-in ended too", name)
            << sending << Answer::SignInButEndedAgain << false << State::Valid;
    }
}

// The service refuses a token that has ended: the sign-in dialog opens over the window with the
// address filled in, and a new sign-in sends the request once more with the new token.
void SignInTest::endedSignIn()
{
    QFETCH(Sending, sending);
    QFETCH(Answer, answer);
    QFETCH(bool, succeeds);
    QFETCH(SignInRenewal::State, after);
    QVERIFY(endSignInElsewhere());
    const QString ended = Session::token;
    QWidget window;
    QStringList asked;
    answerRenewals(&window, answer, asked);

    QCOMPARE(fetchAccount(sending), succeeds);
    QCOMPARE(asked, QStringList { "Sign in - LumoraDraw|grace@example.com" });
    QVERIFY(SignInRenewal::instance()->state() == after);
    QCOMPARE(Session::token == ended, answer == Answer::Cancel);
}

void SignInTest::declinedSignInStaysQuiet_data()
{
    QTest::addColumn<Sending>("sending");
    QTest::addColumn<RenewalPrompt>("prompt");
    QTest::addColumn<bool>("asks");
    QTest::newRow("waiting request") << Sending::Waiting << RenewalPrompt::UnlessDeclined << false;
    QTest::newRow("request without waiting") << Sending::Async << RenewalPrompt::UnlessDeclined << false;
    QTest::newRow("signing out") << Sending::Waiting << RenewalPrompt::Never << false;
    QTest::newRow("asked for by the user, waiting") << Sending::Waiting << RenewalPrompt::Always << true;
    QTest::newRow("asked for by the user, without waiting")
        << Sending::Async << RenewalPrompt::Always << true;
}

// The user cancelled the sign-in: further requests fail without asking again, until the user
// asks for something that needs the service.
void SignInTest::declinedSignInStaysQuiet()
{
    QFETCH(Sending, sending);
    QFETCH(RenewalPrompt, prompt);
    QFETCH(bool, asks);
    QVERIFY(endSignInElsewhere());
    QWidget window;
    QStringList asked;
    Answer answer = Answer::Cancel;
    answerRenewals(&window, answer, asked);
    QVERIFY(!fetchAccount(Sending::Waiting));
    QVERIFY(SignInRenewal::instance()->state() == SignInRenewal::State::Declined);

    answer = Answer::SignIn;
    QCOMPARE(fetchAccount(sending, prompt), asks);
    QCOMPARE(asked.size(), asks ? 2 : 1);
    QCOMPARE(SignInRenewal::instance()->state() == SignInRenewal::State::Declined, !asks);
}

// Requests that meet the ended sign-in together, waiting for their replies or not, share one
// dialog and all go through once the user has signed in.
void SignInTest::requestsFailingTogetherShareOneDialog()
{
    QVERIFY(endSignInElsewhere());
    QWidget window;
    QStringList asked;
    const Answer answer = Answer::SignIn;
    answerRenewals(&window, answer, asked);

    QObject owner;
    QList<bool> answered;
    for (int i = 0; i < 3; ++i)
        requestObject("GET", "/api/me").then(&owner, [&](const ApiResult<QJsonObject>& account) {
            answered << account.value.contains("user");
        });
    QVERIFY(awaited(ApiClient().listDiagrams()).ok);
    QTRY_COMPARE_WITH_TIMEOUT(answered, (QList<bool> { true, true, true }), 60000);
    QCOMPARE(asked, QStringList { "Sign in - LumoraDraw|grace@example.com" });
}

int runSignInTests(int argc, char** argv)
{
    SignInTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_signin.moc"
