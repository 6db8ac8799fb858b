/*
 * Exercises the account button and its menu, accent themes, sign-out and the update check, against
 * a real server process or against a WireStub where the exact requests matter. initTestCase starts
 * the server once, adds two accounts, signs both in and publishes releases under several app
 * names. init then gives each test a new credential store, empty settings and stylesheet, the
 * server address in LUMORAOFFICE_API, the first account's token and a fresh parent window. Dialogs
 * and opened links are caught through UpdateCheck::prompt and an http URL handler, recorded in
 * shown and opened, and answered from answer.
 */
#include "apiclient.h"
#include "awaitcall.h"
#include "fakecredentials.h"
#include "profilemenu.h"
#include "serviceprocess.h"
#include "session.h"
#include "tokenstore.h"
#include "updatecheck.h"
#include "wirestub.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QTcpServer>
#include <QToolButton>
#include <QWidgetAction>
#include <QtTest>

namespace {

// One message the update check would have shown: its icon and its text.
struct Shown {
    QMessageBox::Icon icon;
    QString text;
};

QSettings settings()
{
    return QSettings("LumoraOffice", "Draw");
}

// The menu's first action is the header panel; its labels are, in order, name, address and plan.
QList<QLabel*> headerLabels(QToolButton* button)
{
    auto* header = qobject_cast<QWidgetAction*>(button->menu()->actions().at(0));
    return header->defaultWidget()->findChildren<QLabel*>();
}

} // namespace

// The account button and its menu, the accent theme, sign-out and the update check.
class AccountTest : public QObject {
    Q_OBJECT

public slots:
    // Registered as the http handler, so every link the code under test opens is recorded instead
    // of launched.
    void openUrl(const QUrl& url) { opened += url; }

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void initials_data();
    void initials();
    void menuWithoutStoredAccent();
    void choosingAnAccentIsStoredAndApplied();
    void detailsFillIn_data();
    void detailsFillIn();
    void profileSettingsOpensTheAccountPage();
    void signOutEndsTheSignIn_data();
    void signOutEndsTheSignIn();
    void signOutAsksTheServiceToRevoke();
    void updateAnswers_data();
    void updateAnswers();
    void downloadOpensTheServiceLink();
    void downloadLinks_data();
    void downloadLinks();
    void declinedUpdateSendsNothingMore();
    void unreachableUpdateCheck();

private:
    QToolButton* makeButton();

    ServiceProcess service;
    // Tokens signed in once for the whole run; tests that revoke a token sign in afresh.
    QString turingToken;
    QString hopperToken;
    QWidget* window = nullptr;
    // Owned by TokenStore; this pointer is kept only to seed and inspect the saved tokens.
    FakeCredentials* credentials = nullptr;
    QList<QUrl> opened;
    QList<Shown> shown;
    // What the stubbed prompt returns; reset to No before each test.
    QMessageBox::StandardButton answer = QMessageBox::No;
};

void AccountTest::initTestCase()
{
    QVERIFY2(service.start(), qPrintable(service.error()));
    QVERIFY2(service.addUser("alan@example.com", "Alan Turing <QA>", "pw-alan-turing",
                 { "--plan", "Pro", "--suite-included" }),
        qPrintable(service.error()));
    QVERIFY2(service.addUser("grace@example.com", "Grace", "pw-grace-hopper", { "--plan", "Free <trial>" }),
        qPrintable(service.error()));
    turingToken = service.signIn("alan@example.com", "pw-alan-turing");
    hopperToken = service.signIn("grace@example.com", "pw-grace-hopper");
    QVERIFY(!turingToken.isEmpty() && !hopperToken.isEmpty());
    // Each app name carries one release, and the update tests ask as version 0.3.0, so these give
    // the same, newer, older and v-prefixed cases; draw is the app the menu button checks.
    for (const auto& [app, version] : { std::pair { "same", "0.3.0" }, { "newer", "0.3.1" },
             { "older", "0.2.9" }, { "vee", "v0.3.0" }, { "draw", "0.3.1" } })
        QVERIFY2(service.publishRelease(app, version), qPrintable(service.error()));

    QDesktopServices::setUrlHandler("http", this, "openUrl");
    // Replaces the real message box so no dialog blocks the test; each prompt is recorded and
    // answered from answer.
    UpdateCheck::prompt
        = [this](QWidget*, QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons) {
              shown += Shown { icon, text };
              return answer;
          };
}

void AccountTest::init()
{
    credentials = new FakeCredentials;
    // A new store per test keeps tokens saved by one test from leaking into the next.
    TokenStore::setCredentialStore(std::unique_ptr<CredentialStore>(credentials));
    settings().clear();
    qApp->setStyleSheet(QString());
    // Points the code under test at the server; tests that use a WireStub override this.
    qputenv("LUMORAOFFICE_API", service.url().toUtf8());
    Session::token = turingToken;
    window = new QWidget;
    opened.clear();
    shown.clear();
    answer = QMessageBox::No;
}

void AccountTest::cleanup()
{
    // Buttons are children of the window, so deleting it also removes the buttons made in the
    // test.
    delete window;
    window = nullptr;
}

void AccountTest::cleanupTestCase()
{
    // Resets the shared state this suite changed, for the suites that run after it.
    QDesktopServices::unsetUrlHandler("http");
    TokenStore::setCredentialStore(std::make_unique<FakeCredentials>());
    settings().clear();
    qApp->setStyleSheet(QString());
    Session::token.clear();
    qunsetenv("LUMORAOFFICE_API");
}

QToolButton* AccountTest::makeButton()
{
    // Made for the app draw at version 0.3.0 on the current window, the same app and version the
    // update tests use.
    return qobject_cast<QToolButton*>(ProfileMenu::makeButton(window, "Draw", "draw", "0.3.0"));
}

void AccountTest::initials_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("expected");
    // Initials take the first letter of the first two pieces split at spaces, hyphens, underscores
    // and full stops, falling back to the address before the @ and then to U; for example,
    // one_two.three gives O and T.
    QTest::newRow("two words") << "alpha beta" << QString() << "AB";
    QTest::newRow("one word") << "gamma" << QString() << "G";
    QTest::newRow("only the first two pieces") << "red-green blue" << QString() << "RG";
    QTest::newRow("underscore and full stop") << "one_two.three" << QString() << "OT";
    QTest::newRow("from the address") << QString() << "first.last@example.com"
                                      << "FL";
    QTest::newRow("address without @") << "  "
                                       << "solo"
                                       << "S";
    QTest::newRow("blank name, no address") << "   " << QString() << "U";
    QTest::newRow("leading separator") << "_delta" << QString() << "D";
    QTest::newRow("accented letters") << "\u00e9mile \u00f8rsted" << QString() << "\u00c9\u00d8";
    // A letter outside the basic plane is two UTF-16 units and must stay whole; the lowercase y is
    // capitalised.
    QTest::newRow("letter outside the basic plane") << "\U0001D4D0x y" << QString() << "\U0001D4D0Y";
}

void AccountTest::initials()
{
    QFETCH(QString, name);
    QFETCH(QString, email);
    QFETCH(QString, expected);
    QCOMPARE(ProfileMenu::initialsOf(name, email), expected);
}

void AccountTest::menuWithoutStoredAccent()
{
    QToolButton* button = makeButton();
    QCOMPARE(button->parent(), window);
    QCOMPARE(button->text(), QString("U"));
    QCOMPARE(button->toolTip(), QString("Account"));
    QCOMPARE(button->popupMode(), QToolButton::InstantPopup);
    // Without a stored accent the default blue is used on the button alone; the application
    // stylesheet stays empty.
    QVERIFY(button->styleSheet().startsWith("QToolButton{background:#2F6FED;color:white;"));
    QCOMPARE(qApp->styleSheet(), QString());

    QStringList entries;
    for (QAction* action : button->menu()->actions())
        entries += action->isSeparator()           ? "-"
            : qobject_cast<QWidgetAction*>(action) ? "[panel]"
                                                   : action->text();
    // Later tests reach entries by these positions: 3 is Profile settings, 4 Check for updates, 5
    // the theme panel and 7 Sign out.
    QCOMPARE(entries,
        QStringList({ "[panel]", "Sign in", "-", "Profile settings", "Check for updates", "[panel]", "-",
            "Sign out" }));

    const QList<QLabel*> labels = headerLabels(button);
    QCOMPARE(labels.size(), 3);
    // Right after creation the header shows the placeholder name, before any account details
    // arrive.
    QCOMPARE(labels.at(0)->text(), QString("User"));
    QCOMPARE(labels.at(2)->styleSheet(), QString("color:#2F6FED;font-size:11px;font-weight:bold;"));

    auto* theme = qobject_cast<QWidgetAction*>(button->menu()->actions().at(5));
    QCOMPARE(theme->defaultWidget()->findChild<QLabel*>()->text(), QString("Theme"));
    QStringList swatches;
    for (QToolButton* swatch : theme->defaultWidget()->findChildren<QToolButton*>())
        swatches += swatch->toolTip();
    QCOMPARE(swatches, QStringList({ "Blue", "Green", "Orange", "Red", "Purple", "Teal", "Slate" }));
}

void AccountTest::choosingAnAccentIsStoredAndApplied()
{
    QToolButton* button = makeButton();
    auto* theme = qobject_cast<QWidgetAction*>(button->menu()->actions().at(5));
    const QList<QToolButton*> swatches = theme->defaultWidget()->findChildren<QToolButton*>();
    // Index 5 is Teal in the swatch order checked in the previous test.
    QTest::mouseClick(swatches.at(5), Qt::LeftButton);

    const QString teal = "QTabBar::tab:selected{color:#0F8F8F;border-bottom:2px solid #0F8F8F;}"
                         "QPushButton#loPrimary{background:#0F8F8F;color:white;}";
    QCOMPARE(settings().value("accent").toString(), QString("#0F8F8F"));
    QCOMPARE(qApp->styleSheet(), teal);
    QVERIFY(button->styleSheet().startsWith("QToolButton{background:#0F8F8F;"));
    QCOMPARE(
        headerLabels(button).at(2)->styleSheet(), QString("color:#0F8F8F;font-size:11px;font-weight:bold;"));

    // The next start applies the stored accent to the whole application.
    qApp->setStyleSheet(QString());
    QToolButton* next = makeButton();
    QCOMPARE(qApp->styleSheet(), teal);
    QVERIFY(next->styleSheet().startsWith("QToolButton{background:#0F8F8F;"));
}

void AccountTest::detailsFillIn_data()
{
    QTest::addColumn<int>("who");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("plan");
    QTest::addColumn<QString>("initials");
    QTest::newRow("suite included, markup in the name") << 0 << "Alan Turing <QA>"
                                                        << "alan@example.com"
                                                        << "Pro  \u00B7  LumoraOffice included"
                                                        << "AT";
    QTest::newRow("one name, plan alone") << 1 << "Grace"
                                          << "grace@example.com"
                                          << "Free <trial>"
                                          << "G";
    QTest::newRow("request refused") << 2 << "User" << QString() << QString() << "U";
}

void AccountTest::detailsFillIn()
{
    QFETCH(int, who);
    QFETCH(QString, name);
    QFETCH(QString, email);
    QFETCH(QString, plan);
    QFETCH(QString, initials);
    // An unknown token makes the details request fail, leaving the placeholders.
    Session::token = who == 0 ? turingToken : who == 1 ? hopperToken : QString("expired");

    QToolButton* button = makeButton();
    const QList<QLabel*> labels = headerLabels(button);
    // The placeholder is overwritten so the wait below ends only once a reply, success or failure,
    // has filled the labels in; the refused case's empty address also differs from it.
    labels.at(1)->setText("pending");
    QTRY_VERIFY(labels.at(1)->text() != QLatin1String("pending"));
    QCOMPARE(labels.at(0)->text(), name);
    QCOMPARE(labels.at(1)->text(), email);
    QCOMPARE(labels.at(2)->text(), plan);
    // Plain text keeps the angle brackets in the names and plans from being read as markup.
    for (QLabel* label : labels)
        QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(button->text(), initials);
}

void AccountTest::profileSettingsOpensTheAccountPage()
{
    // Action 3 is Profile settings.
    makeButton()->menu()->actions().at(3)->trigger();
    QCOMPARE(opened, QList<QUrl>({ QUrl(service.url() + "/account") }));
    // The address leads to the service's account page, not to a 404.
    QNetworkAccessManager manager;
    QNetworkReply* page = manager.get(QNetworkRequest(opened.first()));
    QTRY_VERIFY(page->isFinished());
    QCOMPARE(page->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QVERIFY(page->readAll().contains("<title>Your LumoraDraw account</title>"));
    delete page;
}

void AccountTest::signOutEndsTheSignIn_data()
{
    QTest::addColumn<bool>("reachable");
    QTest::newRow("the service revokes the token") << true;
    QTest::newRow("service unreachable: signed out here all the same") << false;
}

void AccountTest::signOutEndsTheSignIn()
{
    QFETCH(bool, reachable);
    // A fresh token, so revoking it leaves the shared token of the first account usable for later
    // tests.
    const QString token = service.signIn("alan@example.com", "pw-alan-turing");
    QVERIFY(!token.isEmpty());
    Session::token = token;
    int relaunched = 0;
    // Relaunching is counted instead of done, and the count shows that sign-out has finished.
    ProfileMenu::relaunch = [&] { ++relaunched; };
    credentials->saved.insert(Session::serviceAddress(), token);
    // A token left in settings, and an accent that must survive sign-out.
    settings().setValue("token", "left by an older build");
    settings().setValue("accent", "#107C41");
    QToolButton* button = makeButton();

    // Killing the server makes the revoke request fail; it is started again on the same port so
    // the later checks and tests can use it.
    if (!reachable)
        service.kill();
    button->menu()->actions().at(7)->trigger();
    QTRY_COMPARE(relaunched, 1);
    if (!reachable)
        QVERIFY2(service.start(), qPrintable(service.error()));

    QVERIFY(Session::token.isEmpty());
    QVERIFY(credentials->saved.isEmpty());
    QVERIFY(!settings().contains("token"));
    QCOMPARE(settings().value("accent").toString(), QString("#107C41"));

    // Only a revoked token is worthless to whoever kept a copy.
    Session::token = token;
    // A revoked token gets 401; when the server was down the token was never revoked and still
    // gets 200.
    QCOMPARE(awaited(ApiClient().me()).httpStatus, reachable ? 401 : 200);
    Session::token = turingToken;
}

// The service is asked to end the session with the token itself, before it is forgotten.
void AccountTest::signOutAsksTheServiceToRevoke()
{
    WireStub stub;
    // The stub records each request, so the exact method, path and header can be checked.
    stub.answer(204, {});
    qputenv("LUMORAOFFICE_API", stub.url().toUtf8());
    ProfileMenu::relaunch = [] {};
    Session::token = "token-to-revoke";
    ProfileMenu::signOut();
    QTRY_VERIFY(Session::token.isEmpty());
    QCOMPARE(stub.requests.size(), 1);
    QCOMPARE(stub.requests.at(0).method, QByteArray("POST"));
    QCOMPARE(stub.requests.at(0).target, QByteArray("/api/auth/logout"));
    QCOMPARE(stub.requests.at(0).headers.value("authorization"), QByteArray("Bearer token-to-revoke"));
    QVERIFY(Session::token.isEmpty());
    Session::token = turingToken;
}

void AccountTest::updateAnswers_data()
{
    QTest::addColumn<QString>("app");
    QTest::addColumn<QMessageBox::Icon>("icon");
    QTest::addColumn<QString>("text");
    const QString question = "Update available: v%1 (you have v0.3.0).\n\nDownload now?";
    // Only the exact version string counts as current: 0.2.9 is offered as well, and v0.3.0 does
    // not equal 0.3.0.
    QTest::newRow("same") << "same" << QMessageBox::Information << "You're on the latest version (v0.3.0).";
    QTest::newRow("newer") << "newer" << QMessageBox::Question << question.arg("0.3.1");
    QTest::newRow("older is offered too") << "older" << QMessageBox::Question << question.arg("0.2.9");
    QTest::newRow("leading v differs") << "vee" << QMessageBox::Question << question.arg("v0.3.0");
    // An app name with no release published gives the warning, the same text as an unreachable
    // server.
    QTest::newRow("no release") << "unpublished" << QMessageBox::Warning
                                << "Couldn't check for updates right now.";
}

void AccountTest::updateAnswers()
{
    QFETCH(QString, app);
    QFETCH(QMessageBox::Icon, icon);
    QFETCH(QString, text);
    UpdateCheck::start(window, app, "0.3.0");
    QTRY_COMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0).icon, icon);
    QCOMPARE(shown.at(0).text, text);
}

void AccountTest::downloadOpensTheServiceLink()
{
    // Yes accepts the offer, so the download link is requested and opened.
    answer = QMessageBox::Yes;
    // Action 4 is Check for updates, for draw at 0.3.0, which has 0.3.1 published.
    makeButton()->menu()->actions().at(4)->trigger();
    QTRY_COMPARE(opened.size(), 1);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0).icon, QMessageBox::Question);
    QVERIFY2(opened.at(0).toString().startsWith(service.url() + "/downloads/"),
        qPrintable(opened.at(0).toString()));
}

void AccountTest::downloadLinks_data()
{
    QTest::addColumn<QByteArray>("url");
    QTest::addColumn<QString>("expected");
    // The second row, appended to the service address, reads as user information followed by
    // another host, so it must not be opened.
    QTest::newRow("path on the service") << QByteArray("/dl/x?sig=1") << "/dl/x?sig=1";
    QTest::newRow("another host") << QByteArray("@evil.example/x") << QString();
    QTest::newRow("no link") << QByteArray() << QString();
}

void AccountTest::downloadLinks()
{
    QFETCH(QByteArray, url);
    QFETCH(QString, expected);
    WireStub stub;
    qputenv("LUMORAOFFICE_API", stub.url().toUtf8());
    stub.answer(200, R"({"version":"0.4.0","url":")" + url + R"("})");
    answer = QMessageBox::Yes;

    UpdateCheck::start(window, "draw", "0.3.0");
    // The second request is the download one, sent only because the offer was accepted.
    QTRY_COMPARE(stub.requests.size(), 2);
    QCOMPARE(stub.requests.at(1).method, QByteArray("POST"));
    QCOMPARE(stub.requests.at(1).target, QByteArray("/api/download/qt/draw"));
    QCOMPARE(stub.requests.at(1).headers.value("authorization"), "Bearer " + turingToken.toUtf8());
    QCOMPARE(stub.requests.at(1).body, QByteArray());
    QVERIFY(!stub.requests.at(1).headers.contains("content-type"));
    // Each request's manager goes away once its reply has been handled.
    QTRY_VERIFY(window->findChildren<QNetworkAccessManager*>().isEmpty());
    // Waiting for the managers to go also means the link has been handled before opened is
    // checked.
    if (expected.isEmpty())
        QVERIFY(opened.isEmpty());
    else
        QCOMPARE(opened, QList<QUrl>({ QUrl(stub.url() + expected) }));
}

void AccountTest::declinedUpdateSendsNothingMore()
{
    WireStub stub;
    qputenv("LUMORAOFFICE_API", stub.url().toUtf8());
    stub.answer(200, R"({"version":"0.4.0","url":"/dl"})");
    // answer is still No from init, so the offer is declined.
    UpdateCheck::start(window, "draw", "0.3.0");
    QTRY_COMPARE(shown.size(), 1);
    // A declined offer sends no download request: the update query is the only one.
    QCOMPARE(stub.requests.size(), 1);
    QCOMPARE(stub.requests.at(0).target, QByteArray("/api/updates?client=qt&app=draw"));
}

void AccountTest::unreachableUpdateCheck()
{
    QTcpServer closed;
    // Listening on port 0 finds a free port; closing it at once leaves a port where connections
    // are refused.
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    qputenv("LUMORAOFFICE_API", QString("http://127.0.0.1:%1").arg(closed.serverPort()).toUtf8());
    closed.close();
    UpdateCheck::start(window, "draw", "0.3.0");
    QTRY_COMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0).icon, QMessageBox::Warning);
    QCOMPARE(shown.at(0).text, QString("Couldn't check for updates right now."));
}

int runAccountTests(int argc, char** argv)
{
    AccountTest test;
    // Returns this suite's failure count, which main adds up.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_account.moc"
