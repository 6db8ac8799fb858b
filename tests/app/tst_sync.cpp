#include "apiclient.h"
#include "appfixture.h"
#include "drawcanvas.h"
#include "editjournal.h"
#include "mainwindow.h"
#include "serviceprocess.h"
#include "session.h"

#include <QApplication>
#include <QDialog>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

QString storeDiagram(const QString& title, const QStringList& texts)
{
    ApiClient api;
    const QString id = api.createDiagram(title).value.value("id").toString();
    QJsonArray nodes;
    for (const QString& text : texts) {
        QJsonObject node = testNode(QString("n%1").arg(nodes.size()), nodes.size() * 150, 40);
        node.insert("text", text);
        nodes.append(node);
    }
    api.saveDiagram(id, title, nodes, {});
    return id;
}

QJsonObject stored(const QString& id)
{
    return ApiClient().getDiagram(id).value;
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
    for (int i = 0; i < window.diagramList->count(); ++i)
        if (window.diagramList->item(i)->data(Qt::UserRole).toString() == id)
            window.diagramList->setCurrentRow(i);
    window.canvas->selNode = 0;
    return prompts;
}

} // namespace

class TestSync : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        if (ApiClient().listDiagrams().httpStatus == 0)
            QVERIFY2(testService().start(), qPrintable(testService().error()));
        signInFreshUser();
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
        ScriptedPrompts* prompts = openIn(w, id);
        // Signed out elsewhere with the same token.
        const QString revoked = Session::token;
        QVERIFY(ApiClient().logout().ok);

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
        w.canvas->setNodeProp("text", "edited");

        QCOMPARE(prompts->asked, QStringList { "Sign in - LumoraDraw" });
        QCOMPARE(filledIn, email);
        QCOMPARE(textsOf(w.canvas->diagram().nodesJson()), QStringList { "edited" });
        if (signIn) {
            QVERIFY(Session::token != revoked);
            QCOMPARE(w.statusLabel->text(), QString("Saved"));
            QCOMPARE(textsOf(stored(id).value("nodes").toArray()), QStringList { "edited" });
            QVERIFY(journalled().isEmpty());
        } else {
            QCOMPARE(w.statusLabel->text(), QString("Not saved: sign in again to save your changes"));
            QCOMPARE(journalled().size(), 1);
            QCOMPARE(textsOf(journalled().at(0).nodes), QStringList { "edited" });
        }
    }

    // Edits made while the service is down survive the process: the next start offers them back
    // and sends them on the revision they were made on.
    void journalRecoversAfterCrash()
    {
        const QString id = storeDiagram("Outage", { "start" });
        auto* crashed = new MainWindow;
        openIn(*crashed, id);
        testService().kill();
        crashed->canvas->setNodeProp("text", "unsent");
        QCOMPARE(crashed->statusLabel->text(), QString("Save failed"));
        delete crashed; // gone without closing, as in a crash: nothing runs on the way out
        QCOMPARE(journalled().size(), 1);

        QVERIFY2(testService().start(), qPrintable(testService().error()));
        MainWindow restarted;
        ScriptedPrompts* prompts = installPrompts(restarted);
        QTRY_COMPARE(prompts->asked, QStringList { "Unsaved changes|Recover unsaved changes to Outage?" });
        QCOMPARE(restarted.currentId, id);
        QCOMPARE(restarted.statusLabel->text(), QString("Saved"));
        QCOMPARE(textsOf(stored(id).value("nodes").toArray()), QStringList { "unsent" });
        QVERIFY(journalled().isEmpty());
    }
};

int runSyncTests(int argc, char** argv)
{
    TestSync suite;
    return QTest::qExec(&suite, argc, argv);
}

#include "tst_sync.moc"
