#include "apiclient.h"
#include "appfixture.h"
#include "awaitcall.h"
#include "drawcanvas.h"
#include "editjournal.h"
#include "mainwindow.h"
#include "profilemenu.h"
#include "request.h"
#include "serviceprocess.h"
#include "session.h"
#include "signinrenewal.h"
#include "updatecheck.h"

#include <QApplication>
#include <QDialog>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

namespace {

QString storeDiagram(const QString& title, const QStringList& texts)
{
    ApiClient api;
    const QString id = awaited(api.createDiagram(title)).value.value("id").toString();
    QJsonArray nodes;
    for (const QString& text : texts) {
        QJsonObject node = testNode(QString("n%1").arg(nodes.size()), nodes.size() * 150, 40);
        node.insert("text", text);
        nodes.append(node);
    }
    awaited(api.saveDiagram(id, title, nodes, {}));
    return id;
}

QJsonObject stored(const QString& id)
{
    return awaited(ApiClient().getDiagram(id)).value;
}

QStringList textsOf(const QJsonArray& nodes)
{
    QStringList texts;
    for (const QJsonValue& node : nodes)
        texts << node.toObject().value("text").toString();
    return texts;
}

QPushButton* buttonNamed(QWidget* parent, const QString& text)
{
    for (QPushButton* b : parent->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// The journal entries this account has left on this computer.
QList<JournalEntry> journalled()
{
    return EditJournal().pending(Session::serviceAddress(), Session::accountEmail);
}

// Writes `widget` as a PNG into LUMORA_SCREENSHOT_DIR when it is set (looking at the real dialogs
// under a virtual screen); nothing otherwise.
void screenshot(QWidget* widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("LUMORA_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        widget->grab().save(folder + "/" + name + ".png");
}

// A window with the diagram `id` open and its first node selected, answering through `prompts`.
ScriptedPrompts* openIn(MainWindow& window, const QString& id)
{
    ScriptedPrompts* prompts = installPrompts(window);
    settle(window); // the list arrives from the service
    for (int i = 0; i < window.diagramList->count(); ++i)
        if (window.diagramList->item(i)->data(Qt::UserRole).toString() == id)
            window.diagramList->setCurrentRow(i);
    settle(window);
    window.canvas->selNode = 0;
    return prompts;
}

// The entry `text` of the account menu, as the menu shows it when it opens.
QAction* accountEntry(QWidget& window, const QString& text)
{
    for (QToolButton* button : window.findChildren<QToolButton*>())
        if (button->toolTip() == "Account") {
            emit button->menu()->aboutToShow();
            for (QAction* action : button->menu()->actions())
                if (action->text() == text)
                    return action;
        }
    return nullptr;
}

// Answers the sign-in dialog of an ended sign-in as the user would: with the password, or by
// cancelling; notes the address it found filled in.
void answerSignIn(ScriptedPrompts* prompts, const bool& signIn, QStringList& filledIn)
{
    prompts->onDialog = [&signIn, &filledIn](QDialog* dialog) {
        filledIn << dialog->findChild<QLineEdit*>("emailEdit")->text();
        if (!signIn) {
            dialog->reject();
            return;
        }
        dialog->findChild<QLineEdit*>("passwordEdit")->setText(kTestPassword);
        buttonNamed(dialog, "Sign in")->click();
    };
}

// What the update check told the user.
QStringList& updateMessages()
{
    static QStringList shown;
    UpdateCheck::prompt = [](QWidget*, QMessageBox::Icon, const QString& text, QMessageBox::StandardButtons) {
        shown << text;
        return QMessageBox::No;
    };
    return shown;
}

} // namespace

class TestSync : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        if (awaited(ApiClient().listDiagrams()).httpStatus == 0)
            QVERIFY2(testService().start(), qPrintable(testService().error()));
        signInFreshUser();
    }

    void conflictBetweenTwoWindows_data()
    {
        QTest::addColumn<ConflictChoice>("choice");
        QTest::addColumn<QStringList>("storedTexts");
        QTest::addColumn<QStringList>("shownTexts");
        QTest::addColumn<QString>("status");
        QTest::newRow("keep my version")
            << ConflictChoice::KeepMine << QStringList { "from B" } << QStringList { "from B" } << "Saved";
        QTest::newRow("open the other version")
            << ConflictChoice::OpenTheirs << QStringList { "from A" } << QStringList { "from A" }
            << "Opened the other version; yours is saved as \"Shared (my changes)\"";
        QTest::newRow("undecided") << ConflictChoice::Undecided << QStringList { "from A" }
                                   << QStringList { "from B" }
                                   << "Not saved: this diagram was changed on another device";
    }

    // Two windows (two devices) on one diagram: the second save meets the first and asks; no
    // choice loses either version.
    void conflictBetweenTwoWindows()
    {
        QFETCH(ConflictChoice, choice);
        QFETCH(QStringList, storedTexts);
        QFETCH(QStringList, shownTexts);
        QFETCH(QString, status);
        const QString id = storeDiagram("Shared", { "start" });
        MainWindow first;
        settle(first);
        MainWindow second;
        openIn(first, id);
        ScriptedPrompts* prompts = openIn(second, id);
        prompts->conflictAnswer = choice;

        first.canvas->editSelectedNode(NodeEdit::text("from A"));
        QTRY_COMPARE(first.statusLabel->text(), QString("Saved"));
        second.canvas->editSelectedNode(NodeEdit::text("from B"));

        QTRY_COMPARE(prompts->asked, QStringList { "conflict|Shared" });
        QTRY_COMPARE(second.statusLabel->text(), status);
        QTRY_COMPARE(textsOf(stored(id).value("nodes").toArray()), storedTexts);
        QTRY_COMPARE(textsOf(second.document.diagram().nodesJson()), shownTexts);
        QTRY_COMPARE(second.document.id(), id);

        // Nothing is lost: A's version is in the history, B's is stored, copied or journalled.
        QStringList everything;
        const ApiResult<QJsonArray> history = awaited(ApiClient().revisions(id, 0, 50));
        QTRY_VERIFY(history.ok);
        for (const QJsonValue& entry : history.value)
            everything += textsOf(
                awaited(ApiClient().revision(id, qint64(entry.toObject().value("revision").toDouble())))
                    .value.value("nodes")
                    .toArray());
        for (const QJsonValue& listed : awaited(ApiClient().listDiagrams()).value)
            everything += textsOf(stored(listed.toObject().value("id").toString()).value("nodes").toArray());
        for (const JournalEntry& entry : journalled())
            everything += textsOf(entry.nodes);
        QVERIFY2(
            everything.contains("from A") && everything.contains("from B"), qPrintable(everything.join(',')));

        if (choice == ConflictChoice::OpenTheirs) {
            QStringList titles;
            for (int i = 0; i < second.diagramList->count(); ++i)
                titles << second.diagramList->item(i)->text().section('\n', 0, 0);
            QTRY_VERIFY(titles.contains("Shared (my changes)"));
            QCOMPARE(second.diagramList->currentItem()->data(Qt::UserRole).toString(), id);
        }
        // Settled windows go on saving without asking again.
        if (choice != ConflictChoice::Undecided) {
            second.canvas->selNode = 0;
            second.canvas->editSelectedNode(NodeEdit::text("later"));
            QTRY_COMPARE(second.statusLabel->text(), QString("Saved"));
            QTRY_COMPARE(prompts->asked.size(), 1);
        }
    }

    void conflictDialog_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<ConflictChoice>("choice");
        QTest::newRow("keep") << "Keep my version" << ConflictChoice::KeepMine;
        QTest::newRow("open") << "Open the other version" << ConflictChoice::OpenTheirs;
        QTest::newRow("cancel") << "Cancel" << ConflictChoice::Undecided;
    }

    void conflictDialog()
    {
        QFETCH(QString, button);
        QFETCH(ConflictChoice, choice);
        QWidget parent;
        parent.resize(600, 400);
        parent.show();
        QStringList seen;
        QTimer::singleShot(0, &parent, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            seen << box->windowTitle() << box->text() << box->informativeText();
            // The title is the user's: shown as typed, never as markup.
            for (const char* name : { "qt_msgbox_label", "qt_msgbox_informativelabel" })
                QCOMPARE(box->findChild<QLabel*>(name)->textFormat(), Qt::PlainText);
            screenshot(box, "conflict-dialog");
            buttonNamed(box, button)->click();
        });
        QCOMPARE(UserPrompts().conflict(&parent, "Site <b>plan</b>"), choice);
        QCOMPARE(seen,
            QStringList({ "LumoraDraw", "This diagram was changed on another device",
                "\"Site <b>plan</b>\" was saved somewhere else after you opened it.\n\n"
                "Keep my version: yours becomes the newest version; the other one stays in Version "
                "history.\nOpen the other version: yours is first saved as the copy \"Site <b>plan</b> (my "
                "changes)\"." }));
    }

    // Every save is a revision; choosing one shows it read-only, and restoring it makes it the
    // newest revision and the window's diagram.
    void versionHistoryRestores()
    {
        const QString id = storeDiagram("History", { "first" });
        MainWindow w;
        settle(w);
        w.resize(1220, 780);
        ScriptedPrompts* prompts = openIn(w, id);
        w.canvas->editSelectedNode(NodeEdit::text("second"));
        w.canvas->duplicateSelected();
        QTRY_COMPARE(textsOf(stored(id).value("nodes").toArray()), QStringList({ "second", "second" }));

        QStringList rows;
        prompts->onDialog = [&](QDialog* dialog) {
            QCOMPARE(dialog->windowTitle(), QString("Version history"));
            auto* list = dialog->findChild<QListWidget*>("historyList");
            auto* note = dialog->findChild<QLabel*>("historyNote");
            QTRY_VERIFY(list->count() >= 2); // the versions arrive from the service
            for (int i = 0; i < list->count(); ++i)
                rows << list->item(i)->text();
            auto* preview = dialog->findChild<DrawCanvas*>("historyPreview");
            QVERIFY(preview->testAttribute(Qt::WA_TransparentForMouseEvents));
            QPushButton* restore = buttonNamed(dialog, "Restore this version");
            // Shown once its reply has arrived and the note names the chosen version's time
            // (versions saved within one second share it).
            const auto shows = [&](int row) {
                QCoreApplication::processEvents();
                return requestsUnderWay() == 0
                    && note->text().endsWith(list->item(row)->data(Qt::UserRole + 1).toString());
            };
            list->setCurrentRow(0);
            QTRY_VERIFY(shows(0));
            QVERIFY(!restore->isEnabled()); // the newest is what the window shows already
            // The version whose only node says "first".
            for (int i = 0; i < list->count(); ++i) {
                list->setCurrentRow(i);
                if (QTest::qWaitFor([&] { return shows(i); }, 30000)
                    && textsOf(preview->diagram().nodesJson()) == QStringList { "first" })
                    break;
            }
            QTRY_COMPARE(textsOf(preview->diagram().nodesJson()), QStringList { "first" });
            dialog->show();
            screenshot(dialog, "version-history");
            restore->click();
            QTRY_COMPARE(dialog->result(), int(QDialog::Accepted));
        };
        w.showVersionHistory();

        QTRY_VERIFY(rows.size() >= 2);
        QVERIFY2(
            rows.at(0).endsWith(" (current) · 2 shapes · LumoraDraw/0.3.0 (Linux)"), qPrintable(rows.at(0)));
        QVERIFY2(rows.at(1).contains(" · 1 shape · LumoraDraw/0.3.0 (Linux)"), qPrintable(rows.at(1)));
        QTRY_COMPARE(textsOf(w.document.diagram().nodesJson()), QStringList { "first" });
        QTRY_COMPARE(textsOf(stored(id).value("nodes").toArray()), QStringList { "first" });
        QTRY_VERIFY(w.statusLabel->text().startsWith("Restored the version of "));
        settle(w);
        QTRY_COMPARE(awaited(ApiClient().revisions(id, 0, 50)).value.size(), rows.size() + 1);

        // The restored diagram saves on top of the restored revision without a conflict.
        w.canvas->selNode = 0;
        w.canvas->editSelectedNode(NodeEdit::text("after restore"));
        QTRY_COMPARE(w.statusLabel->text(), QString("Saved"));
        QTRY_COMPARE(prompts->asked, QStringList { "Version history" });
    }

    void revokedSignIn_data()
    {
        QTest::addColumn<bool>("signIn");
        QTest::newRow("signing in sends the pending save") << true;
        QTest::newRow("cancelling keeps the edits unsaved") << false;
    }

    // The token is revoked mid-session (signed out elsewhere): the next save asks for the sign-in over
    // the window with the address filled in.
    void revokedSignIn()
    {
        QFETCH(bool, signIn);
        const QString email = Session::accountEmail;
        const QString id = storeDiagram("Expiring", { "start" });
        MainWindow w;
        settle(w);
        ScriptedPrompts* prompts = openIn(w, id);
        // Signed out elsewhere with the same token.
        const QString revoked = Session::token;
        QVERIFY(awaited(ApiClient().logout()).ok);

        QString filledIn;
        prompts->onDialog = [&](QDialog* dialog) {
            QCOMPARE(dialog->parentWidget(), static_cast<QWidget*>(&w));
            auto* emailEdit = dialog->findChild<QLineEdit*>("emailEdit");
            filledIn = emailEdit->text();
            if (!signIn) {
                dialog->reject();
                return;
            }
            dialog->findChild<QLineEdit*>("passwordEdit")->setText(kTestPassword);
            buttonNamed(dialog, "Sign in")->click();
        };
        w.canvas->editSelectedNode(NodeEdit::text("edited"));

        QTRY_COMPARE(prompts->asked, QStringList { "Sign in - LumoraDraw" });
        QCOMPARE(filledIn, email);
        QTRY_COMPARE(textsOf(w.document.diagram().nodesJson()), QStringList { "edited" });
        if (signIn) {
            QVERIFY(Session::token != revoked);
            QTRY_COMPARE(w.statusLabel->text(), QString("Saved"));
            QTRY_COMPARE(textsOf(stored(id).value("nodes").toArray()), QStringList { "edited" });
            QTRY_VERIFY(journalled().isEmpty());
        } else {
            QTRY_COMPARE(w.statusLabel->text(), QString("Not saved: sign in again to save your changes"));
            QTRY_COMPARE(journalled().size(), 1);
            QTRY_COMPARE(textsOf(journalled().at(0).nodes), QStringList { "edited" });
        }
    }

    void requestsMeetingTheEndedSignIn_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<bool>("accountMenu");
        QTest::addColumn<bool>("updateCheck");
        QTest::newRow("the account menu's details") << false << true << false;
        QTest::newRow("the update check") << false << false << true;
        QTest::newRow("a save, the account menu and the update check together") << true << true << true;
    }

    // Whatever meets the ended sign-in, and however many requests at once, one sign-in dialog
    // opens over the window and each of them goes through once the user has signed in.
    void requestsMeetingTheEndedSignIn()
    {
        QFETCH(bool, edit);
        QFETCH(bool, accountMenu);
        QFETCH(bool, updateCheck);
        static const bool released = testService().publishRelease("draw", "0.3.0");
        QVERIFY(released);
        const QString id = storeDiagram("Expiring", { "start" });
        MainWindow w;
        settle(w);
        ScriptedPrompts* prompts = openIn(w, id);
        QStringList filledIn;
        const bool signIn = true;
        answerSignIn(prompts, signIn, filledIn);
        QStringList& updates = updateMessages();
        updates.clear();
        QVERIFY(awaited(ApiClient().logout()).ok);

        auto* account = accountMenu
            ? qobject_cast<QToolButton*>(ProfileMenu::makeButton(&w, "Draw", "draw", "0.3.0"))
            : nullptr;
        if (updateCheck)
            accountEntry(w, "Check for updates")->trigger();
        if (edit)
            w.canvas->editSelectedNode(NodeEdit::text("edited"));

        if (account)
            QTRY_COMPARE_WITH_TIMEOUT(account->text(), QString("AL"), 30000);
        if (updateCheck)
            QTRY_COMPARE_WITH_TIMEOUT(
                updates, QStringList { "You're on the latest version (v0.3.0)." }, 30000);
        if (edit) {
            QTRY_COMPARE(w.statusLabel->text(), QString("Saved"));
            QTRY_COMPARE(textsOf(stored(id).value("nodes").toArray()), QStringList { "edited" });
        }
        QTRY_COMPARE(prompts->asked, QStringList { "Sign in - LumoraDraw" });
        QCOMPARE(filledIn, QStringList { Session::accountEmail });
    }

    void declinedSignIn_data()
    {
        QTest::addColumn<QString>("comeBack");
        QTest::newRow("signing in from the account menu") << "Sign in";
        QTest::newRow("checking for updates") << "Check for updates";
    }

    // The user cancels the sign-in dialog: the next edits fail quietly, kept and marked, with no
    // new dialog, until the user signs in; then they all go.
    void declinedSignIn()
    {
        QFETCH(QString, comeBack);
        const QString id = storeDiagram("Declined", { "start" });
        MainWindow w;
        settle(w);
        ScriptedPrompts* prompts = openIn(w, id);
        QStringList filledIn;
        bool signIn = false;
        answerSignIn(prompts, signIn, filledIn);
        updateMessages();
        QVERIFY(awaited(ApiClient().logout()).ok);
        QVERIFY(!accountEntry(w, "Sign in")->isVisible());

        w.canvas->editSelectedNode(NodeEdit::text("first edit"));
        QTRY_COMPARE(prompts->asked.size(), 1);
        w.canvas->editSelectedNode(NodeEdit::text("second edit"));
        QTRY_COMPARE(prompts->asked.size(), 1);
        QTRY_COMPARE(w.statusLabel->text(), QString("Not saved: sign in again to save your changes"));
        QTRY_COMPARE(textsOf(w.document.diagram().nodesJson()), QStringList { "second edit" });
        QTRY_COMPARE(journalled().size(), 1);
        QTRY_COMPARE(textsOf(journalled().at(0).nodes), QStringList { "second edit" });

        signIn = true;
        QAction* entry = accountEntry(w, comeBack);
        QVERIFY(entry->isVisible());
        entry->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(
            prompts->asked, QStringList({ "Sign in - LumoraDraw", "Sign in - LumoraDraw" }), 30000);
        QCOMPARE(filledIn, QStringList({ Session::accountEmail, Session::accountEmail }));
        QTRY_COMPARE_WITH_TIMEOUT(w.statusLabel->text(), QString("Saved"), 30000);
        QTRY_COMPARE(textsOf(stored(id).value("nodes").toArray()), QStringList { "second edit" });
        QTRY_VERIFY(journalled().isEmpty());
        QVERIFY(!accountEntry(w, "Sign in")->isVisible());
    }

    // Edits made while a save is under way go out after it, only the newest of them and on the
    // revision that save stored: the service ends with the newest content, and older content
    // never lands last.
    void burstOfEditsWhileSaving()
    {
        const QString id = storeDiagram("Burst", { "start" });
        MainWindow w;
        settle(w);
        ScriptedPrompts* prompts = openIn(w, id);
        w.canvas->editSelectedNode(NodeEdit::text("one"));
        // While the first save is under way, as the user's next clicks would.
        QTRY_VERIFY(w.document.isSaving());
        for (const char* text : { "two", "three", "four" })
            w.canvas->editSelectedNode(NodeEdit::text(text));

        QTRY_COMPARE(w.statusLabel->text(), QString("Saved"));
        QTRY_COMPARE(textsOf(stored(id).value("nodes").toArray()), QStringList { "four" });
        QStringList newestFirst;
        for (const QJsonValue& entry : awaited(ApiClient().revisions(id, 0, 50)).value)
            newestFirst += textsOf(
                awaited(ApiClient().revision(id, qint64(entry.toObject().value("revision").toDouble())))
                    .value.value("nodes")
                    .toArray());
        QCOMPARE(newestFirst, QStringList({ "four", "one", "start" }));
        QTRY_VERIFY(prompts->asked.isEmpty());
        QTRY_VERIFY(journalled().isEmpty());
    }

    // Edits made while the service is down survive the process: the next start offers them back
    // and sends them on the revision they were made on.
    void journalRecoversAfterCrash()
    {
        const QString id = storeDiagram("Outage", { "start" });
        auto* crashed = new MainWindow;
        openIn(*crashed, id);
        testService().kill();
        crashed->canvas->editSelectedNode(NodeEdit::text("unsent"));
        QTRY_COMPARE(crashed->statusLabel->text(), QString("Save failed"));
        delete crashed; // gone without closing, as in a crash: nothing runs on the way out
        QTRY_COMPARE(journalled().size(), 1);

        QVERIFY2(testService().start(), qPrintable(testService().error()));
        MainWindow restarted;
        ScriptedPrompts* prompts = installPrompts(restarted);
        settle(restarted);
        QTRY_COMPARE(prompts->asked, QStringList { "Unsaved changes|Recover unsaved changes to Outage?" });
        QTRY_COMPARE(restarted.document.id(), id);
        QTRY_COMPARE(restarted.statusLabel->text(), QString("Saved"));
        QTRY_COMPARE(textsOf(stored(id).value("nodes").toArray()), QStringList { "unsent" });
        QTRY_VERIFY(journalled().isEmpty());
    }
    // A reply that arrives while the sign-in dialog of an ended sign-in is open is taken at once:
    // nothing waits for the dialog but the requests the service refused. No handler runs in an
    // event loop nested in another.
    void replyArrivesWhileSignInIsAsked()
    {
        const QString id = storeDiagram("Asking", { "start" });
        MainWindow w;
        ScriptedPrompts* prompts = openIn(w, id);
        QVERIFY(awaited(ApiClient().logout()).ok);
        QList<int> loopLevels;
        bool arrivedWhileAsking = false;
        prompts->onDialog = [&](QDialog* dialog) {
            // Needs no sign-in, so the service answers it while the dialog is open.
            bool arrived = false;
            sendRequest("GET", testService().url() + "/healthz", {}, false)
                .then(&w, [&](const ApiResult<QByteArray>& health) {
                    loopLevels << QThread::currentThread()->loopLevel();
                    arrived = health.ok;
                    arrivedWhileAsking = SignInRenewal::instance()->state() == SignInRenewal::State::Asking;
                });
            QTRY_VERIFY(arrived);
            dialog->findChild<QLineEdit*>("passwordEdit")->setText(kTestPassword);
            buttonNamed(dialog, "Sign in")->click();
        };
        connect(&w.document, &Document::statusChanged, &w,
            [&loopLevels] { loopLevels << QThread::currentThread()->loopLevel(); });
        w.canvas->editSelectedNode(NodeEdit::text("edited"));

        QTRY_COMPARE(w.statusLabel->text(), QString("Saved"));
        QVERIFY(arrivedWhileAsking);
        QTRY_COMPARE(prompts->asked, QStringList { "Sign in - LumoraDraw" });
        QTRY_COMPARE(textsOf(stored(id).value("nodes").toArray()), QStringList { "edited" });
        QVERIFY(!loopLevels.isEmpty());
        QCOMPARE(loopLevels, QList<int>(loopLevels.size(), 0));
    }

    // The user opens another diagram while a save is under way: the save ends where it began,
    // its revision and list row go to the diagram it saved, and the window shows the other one.
    void saveFinishesWhileAnotherDiagramOpens()
    {
        const QString first = storeDiagram("First", { "one" });
        const QString second = storeDiagram("Second", { "two" });
        const qsizetype secondKept = awaited(ApiClient().revisions(second, 0, 50)).value.size();
        MainWindow w;
        ScriptedPrompts* prompts = openIn(w, first);
        QList<int> loopLevels;
        connect(&w.document, &Document::stored, &w,
            [&loopLevels] { loopLevels << QThread::currentThread()->loopLevel(); });
        w.canvas->editSelectedNode(NodeEdit::text("edited"));
        QTRY_VERIFY(w.document.isSaving());
        for (int i = 0; i < w.diagramList->count(); ++i)
            if (w.diagramList->item(i)->data(Qt::UserRole).toString() == second)
                w.diagramList->setCurrentRow(i);
        settle(w);

        QTRY_COMPARE(w.document.id(), second);
        QTRY_COMPARE(textsOf(w.document.diagram().nodesJson()), QStringList { "two" });
        QCOMPARE(w.titleEdit->text(), QString("Second"));
        QTRY_COMPARE(w.statusLabel->text(), QString("Saved"));
        QTRY_COMPARE(textsOf(stored(first).value("nodes").toArray()), QStringList { "edited" });
        QTRY_COMPARE(textsOf(stored(second).value("nodes").toArray()), QStringList { "two" });
        QCOMPARE(awaited(ApiClient().revisions(second, 0, 50)).value.size(), secondKept);
        QCOMPARE(w.document.revision(), ApiClient::revisionOf(awaited(ApiClient().getDiagram(second))));
        QStringList rows;
        for (int i = 0; i < w.diagramList->count(); ++i)
            rows << w.diagramList->item(i)->text();
        QVERIFY2(rows.contains("First\n1 shapes"), qPrintable(rows.join(" | ")));
        QTRY_VERIFY(prompts->asked.isEmpty());
        QCOMPARE(loopLevels, QList<int> { 0 });
        QTRY_VERIFY(journalled().isEmpty());
    }

    // A click that changes nothing (a press and release on a shape) is no edit: the window sends
    // nothing and the service keeps no revision; a drag is one edit and one save.
    void clickStoresNoRevision()
    {
        const QString id = storeDiagram("Clicks", { "start" });
        MainWindow w;
        openIn(w, id);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const qsizetype kept = awaited(ApiClient().revisions(id, 0, 50)).value.size();
        const QPoint onShape = w.canvas->toWidget(w.document.diagram().nodes().at(0).box().center()).toPoint();
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(w.canvas, Qt::LeftButton, {}, onShape);
        settle(w);
        QCOMPARE(w.canvas->selNode, 0);
        QTRY_VERIFY(w.statusLabel->text().isEmpty());
        QCOMPARE(awaited(ApiClient().revisions(id, 0, 50)).value.size(), kept);

        QTest::mousePress(w.canvas, Qt::LeftButton, {}, onShape);
        QTest::mouseMove(w.canvas, onShape + QPoint(30, 0));
        QTest::mouseMove(w.canvas, onShape + QPoint(60, 0));
        QTest::mouseRelease(w.canvas, Qt::LeftButton, {}, onShape + QPoint(60, 0));
        settle(w);
        QTRY_COMPARE(w.statusLabel->text(), QString("Saved"));
        QCOMPARE(awaited(ApiClient().revisions(id, 0, 50)).value.size(), kept + 1);
        QTRY_COMPARE(stored(id).value("nodes").toArray().at(0).toObject().value("x").toDouble(), 60.0);
    }
};

int runSyncTests(int argc, char** argv)
{
    TestSync suite;
    return QTest::qExec(&suite, argc, argv);
}

#include "tst_sync.moc"
