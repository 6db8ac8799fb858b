// Unsaved edits that survive the app's process: LumoraDraw runs as a process of its own (the app's
// start-up and window, driven by appdriver as a user would), is killed with SIGKILL while the
// service is down, and is started again on the same user data (its saved sign-in included).

#include "apiclient.h"
#include "awaitcall.h"
#include "editjournal.h"
#include "serviceprocess.h"
#include "session.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <memory>

namespace {

const QString kTitle = QStringLiteral("Outage plan");
const QString kRecoverQuestion = QStringLiteral("Recover unsaved changes to Outage plan?");
const QString kDeletedQuestion = QStringLiteral("Recover unsaved changes to Outage plan? The diagram was "
                                                "deleted, so they will be saved as a new diagram.");
const QString kConflictQuestion = QStringLiteral("This diagram was changed on another device");
const QString kPassword = QStringLiteral("correct horse battery");

// What happens to the diagram on the service between the kill and the restart.
enum class Meanwhile { Nothing, Changed, Deleted };

// One run of LumoraDraw on the user data in `home`.
class AppProcess {
public:
    AppProcess(const QString& home, const QString& email, const QStringList& buttons)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.insert("XDG_DATA_HOME", home + "/data");
        env.insert("XDG_CONFIG_HOME", home + "/config");
        env.insert("XDG_CACHE_HOME", home + "/cache");
        env.insert("LUMORAOFFICE_API", Session::apiBase());
        env.remove("DBUS_SESSION_BUS_ADDRESS"); // nothing of the desktop session is touched
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(qEnvironmentVariable("LUMORA_APP_DRIVER"), QStringList { email, kPassword } + buttons);
    }
    ~AppProcess()
    {
        process.kill();
        process.waitForFinished();
    }

    // Waits until the app has reported `line`; false when it ends or goes quiet first.
    bool waitFor(const QString& line)
    {
        return waitUntil([&] { return lines.contains(line); });
    }
    bool waitForOneStarting(const QString& start)
    {
        return waitUntil([&] {
            return std::any_of(
                lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(start); });
        });
    }
    bool waitUntil(const std::function<bool()>& reported)
    {
        while (!reported()) {
            if (!process.waitForReadyRead(60000))
                return false;
            while (process.canReadLine())
                lines << QString::fromUtf8(process.readLine()).chopped(1);
        }
        return true;
    }
    void send(const QString& command) { process.write(command.toUtf8() + '\n'); }
    QStringList asked() const { return lines.filter(QRegularExpression("^asked ")); }
    // Closes the window as the user would; true when the app then ended normally.
    bool quit()
    {
        send("quit");
        return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
    }

    QProcess process;
    QStringList lines;
};

// Each shape as "text/fill", the members the edits change.
QStringList shapesOf(const QJsonArray& nodes)
{
    QStringList shapes;
    for (const QJsonValue& node : nodes)
        shapes << node["text"].toString() + "/" + node["fill"].toString();
    return shapes;
}

QJsonArray oneShape(const QString& text)
{
    return { QJsonObject { { "id", "n0" }, { "shape", "rect" }, { "x", 40 }, { "y", 40 }, { "w", 120 },
        { "h", 64 }, { "text", text } } };
}

} // namespace

Q_DECLARE_METATYPE(Meanwhile)

class CrashRecoveryTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(service.start(), qPrintable(service.error()));
        qputenv("LUMORAOFFICE_API", service.url().toUtf8());
    }

    void init()
    {
        if (awaited(ApiClient().listDiagrams()).httpStatus == 0)
            QVERIFY2(service.start(), qPrintable(service.error()));
        email = QUuid::createUuid().toString(QUuid::Id128).left(10) + "@example.com";
        QVERIFY2(service.addUser(email, "Ada Lovelace", kPassword), qPrintable(service.error()));
        Session::token = service.signIn(email, kPassword);
        diagramId = awaited(ApiClient().createDiagram(kTitle)).value["id"].toString();
        const ApiResult<QJsonObject> saved
            = awaited(ApiClient().saveDiagram(diagramId, kTitle, oneShape("start"), {}));
        QVERIFY(saved.ok);
        revision = ApiClient::revisionOf(saved);
        home = std::make_unique<QTemporaryDir>();
        QVERIFY(home->isValid());
    }

    void recoveredAfterKill_data()
    {
        QTest::addColumn<Meanwhile>("meanwhile");
        QTest::addColumn<bool>("signInKept"); // false: the keyring lost it, the app asks again
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("others"); // the account's other diagrams, "title: shapes"
        const QStringList mine { "unsent/#e53935" };
        const QStringList theirs { "from another device/" };
        const QString signIn = QStringLiteral("Sign in - LumoraDraw");
        QTest::newRow("recovered") << Meanwhile::Nothing << true << QStringList { "Yes" }
                                   << QStringList { kRecoverQuestion } << "Saved" << mine << QStringList {};
        QTest::newRow("recovered after signing in again")
            << Meanwhile::Nothing << false << QStringList { "Yes" }
            << QStringList { signIn, kRecoverQuestion } << "Saved" << mine << QStringList {};
        QTest::newRow("declined") << Meanwhile::Nothing << true << QStringList { "No" }
                                  << QStringList { kRecoverQuestion } << QString() << QStringList { "start/" }
                                  << QStringList {};
        QTest::newRow("changed elsewhere, keep my version")
            << Meanwhile::Changed << true << QStringList { "Yes", "Keep my version" }
            << QStringList { kRecoverQuestion, kConflictQuestion } << "Saved" << mine << QStringList {};
        QTest::newRow("changed elsewhere, open the other version")
            << Meanwhile::Changed << true << QStringList { "Yes", "Open the other version" }
            << QStringList { kRecoverQuestion, kConflictQuestion }
            << "Opened the other version; yours is saved as \"Outage plan (my changes)\"" << theirs
            << QStringList { "Outage plan (my changes): unsent/#e53935" };
        // In the trash: recovering never brings the deleted diagram back behind the user's back.
        QTest::newRow("deleted elsewhere, recovered as a new diagram")
            << Meanwhile::Deleted << true << QStringList { "Yes" } << QStringList { kDeletedQuestion }
            << "Saved as a new diagram" << QStringList {} << QStringList { "Outage plan: unsent/#e53935" };
    }

    // Edits made while the service is down outlive a killed process: the next start asks, sends
    // them on the revision they were made on (If-Match), and a version saved elsewhere meanwhile
    // goes through the conflict question, one deleted meanwhile gets them as a new diagram; no
    // answer loses a version.
    void recoveredAfterKill()
    {
        QFETCH(Meanwhile, meanwhile);
        QFETCH(bool, signInKept);
        QFETCH(QStringList, buttons);
        QFETCH(QStringList, asked);
        QFETCH(QString, status);
        QFETCH(QStringList, stored);
        QFETCH(QStringList, others);

        killWithUnsavedEdits();
        if (QTest::currentTestFailed())
            return;
        if (!signInKept)
            QVERIFY(QFile::remove(home->filePath("keyring.ini")));
        QVERIFY2(service.start(), qPrintable(service.error()));
        if (meanwhile == Meanwhile::Changed)
            QVERIFY(awaited(
                ApiClient().saveDiagram(diagramId, kTitle, oneShape("from another device"), {}, revision))
                        .ok);
        if (meanwhile == Meanwhile::Deleted)
            QVERIFY(awaited(ApiClient().deleteDiagram(diagramId)).ok);

        AppProcess restarted(home->path(), email, buttons);
        for (const QString& question : asked)
            QVERIFY2(restarted.waitFor("asked " + question), qPrintable(restarted.lines.join('\n')));
        if (!status.isEmpty())
            QVERIFY2(restarted.waitFor("status " + status), qPrintable(restarted.lines.join('\n')));
        QTRY_VERIFY_WITH_TIMEOUT(journal().pending(Session::serviceAddress(), email).isEmpty(), 30000);
        QVERIFY(restarted.quit());

        QCOMPARE(restarted.asked(), prefixed(asked));
        QCOMPARE(shapesOf(awaited(ApiClient().getDiagram(diagramId)).value["nodes"].toArray()), stored);
        QCOMPARE(otherDiagrams(), others);
        if (meanwhile == Meanwhile::Changed && others.isEmpty())
            QVERIFY(historyHolds(QStringList { "from another device/" }));
    }

    void unreadableJournalKept_data()
    {
        QTest::addColumn<bool>("renamed");
        QTest::addColumn<QString>("told"); // %1: the file
        QTest::newRow("cut short")
            << false
            << "Unsaved changes to Outage plan could not be read. Their file is kept as it "
               "is: %1";
        QTest::newRow("cut short, under another name")
            << true << "Unsaved changes to a diagram could not be read. Their file is kept as it is: %1";
    }

    // A journal file that cannot be read (cut short or overwritten by something else: the
    // journal's own writes replace a copy whole) is neither offered nor deleted: the app says so
    // once, naming the diagram when the file's name shows it and where the file is, and the
    // file stays as it is, for whoever can still rescue it.
    void unreadableJournalKept()
    {
        QFETCH(bool, renamed);
        QFETCH(QString, told);

        killWithUnsavedEdits();
        if (QTest::currentTestFailed())
            return;
        const QFileInfoList files = QDir(journalFolder()).entryInfoList(QDir::Files);
        QCOMPARE(files.size(), 1);
        QFile file(files.at(0).filePath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        const QByteArray cut = file.readAll().chopped(20);
        QVERIFY(file.resize(cut.size()));
        file.close();
        if (renamed)
            QVERIFY(file.rename(journalFolder() + "/copy.json"));
        QVERIFY2(service.start(), qPrintable(service.error()));

        const QString message = "asked " + told.arg(file.fileName());
        AppProcess restarted(home->path(), email, { "Yes", "OK" });
        QVERIFY2(restarted.waitFor(message), qPrintable(restarted.lines.join('\n')));
        QVERIFY2(restarted.waitFor("window"), qPrintable(restarted.lines.join('\n')));
        QVERIFY(restarted.quit());

        QCOMPARE(restarted.asked(), QStringList { message });
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), cut);
        QCOMPARE(shapesOf(awaited(ApiClient().getDiagram(diagramId)).value["nodes"].toArray()),
            QStringList { "start/" });
    }

    // Started while the service was away (with the saved sign-in), the window learns whose
    // diagrams it shows once the service is back: what it journals then comes back at the next start.
    void accountLearnedAfterStartingOffline()
    {
        {
            AppProcess signingIn(home->path(), email, {});
            QVERIFY2(signingIn.waitFor("window"), qPrintable(signingIn.lines.join('\n')));
            QVERIFY(signingIn.quit());
        }
        service.kill();
        AppProcess first(home->path(), email, {});
        QVERIFY2(first.waitFor("window"), qPrintable(first.lines.join('\n')));
        QVERIFY2(service.start(), qPrintable(service.error()));
        first.send("new"); // loads the diagram list again
        QVERIFY2(first.waitForOneStarting("showing "), qPrintable(first.lines.join('\n')));
        first.send("open " + diagramId);
        QVERIFY2(first.waitFor("showing " + diagramId), qPrintable(first.lines.join('\n')));
        editAndKill(first);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(service.start(), qPrintable(service.error()));

        AppProcess restarted(home->path(), email, { "Yes" });
        QVERIFY2(restarted.waitFor("status Saved"), qPrintable(restarted.lines.join('\n')));
        QVERIFY(restarted.quit());
        QCOMPARE(restarted.asked(), QStringList { "asked " + kRecoverQuestion });
        QCOMPARE(shapesOf(awaited(ApiClient().getDiagram(diagramId)).value["nodes"].toArray()),
            QStringList { "unsent/#e53935" });
    }

private:
    // Opens the diagram in a first run, then editAndKill().
    void killWithUnsavedEdits()
    {
        AppProcess first(home->path(), email, {});
        QVERIFY2(first.waitFor("window"), qPrintable(first.lines.join('\n')));
        QCOMPARE(first.asked(), QStringList { "asked Sign in - LumoraDraw" });
        first.send("open " + diagramId);
        QVERIFY2(first.waitFor("showing " + diagramId), qPrintable(first.lines.join('\n')));
        editAndKill(first);
    }
    // Stops the service, edits the open diagram twice (both saves fail, so the edits go to the
    // journal only) and kills the run.
    void editAndKill(AppProcess& first)
    {
        service.kill();
        first.send("set text unsent");
        QVERIFY2(first.waitFor("status Save failed"), qPrintable(first.lines.join('\n')));
        first.send("set fill #e53935");
        QTRY_COMPARE_WITH_TIMEOUT(journalled(), QStringList { "unsent/#e53935" }, 30000);
        first.process.kill(); // SIGKILL: nothing of the app runs on the way out
        QVERIFY(first.process.waitForFinished());
        QCOMPARE(first.process.exitStatus(), QProcess::CrashExit);
    }

    QString journalFolder() const { return home->filePath("data/LumoraDraw/journal"); }
    EditJournal journal() const { return EditJournal(journalFolder()); }
    QStringList journalled() const
    {
        const QList<JournalEntry> entries = journal().pending(Session::serviceAddress(), email);
        return entries.size() == 1 ? shapesOf(entries.at(0).nodes) : QStringList {};
    }
    static QStringList prefixed(const QStringList& questions)
    {
        QStringList lines;
        for (const QString& question : questions)
            lines << "asked " + question;
        return lines;
    }
    // The account's diagrams besides the one the edits were made on, as "title: shapes".
    QStringList otherDiagrams() const
    {
        QStringList others;
        for (const QJsonValue& entry : awaited(ApiClient().listDiagrams()).value)
            if (entry["id"].toString() != diagramId)
                others << entry["title"].toString() + ": "
                        + shapesOf(
                            awaited(ApiClient().getDiagram(entry["id"].toString())).value["nodes"].toArray())
                              .join(", ");
        return others;
    }
    bool historyHolds(const QStringList& shapes) const
    {
        const ApiClient api;
        for (const QJsonValue& kept : awaited(api.revisions(diagramId, 0, 50)).value)
            if (shapesOf(awaited(api.revision(diagramId, qint64(kept["revision"].toDouble())))
                             .value["nodes"]
                             .toArray())
                == shapes)
                return true;
        return false;
    }

    ServiceProcess service;
    std::unique_ptr<QTemporaryDir> home; // the user's data, new for each test
    QString email;
    QString diagramId;
    qint64 revision = 0;
};

QTEST_GUILESS_MAIN(CrashRecoveryTest)
#include "tst_crashrecovery.moc"
