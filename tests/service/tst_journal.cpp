#include "editjournal.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/wait.h>
#include <unistd.h>

namespace {

JournalEntry entry(const QString& service, const QString& account, const QString& id, const QString& text)
{
    return { service, account, id, "Plan " + text, 7,
        QJsonArray { QJsonObject { { "id", "n1" }, { "text", text } } }, QJsonArray {} };
}

} // namespace

// The on-disk copies of edits the service has not acknowledged.
class JournalTest : public QObject {
    Q_OBJECT

private slots:
    void keptPerServiceAccountAndDiagram();
    void replacedWholeAndRemoved();
    void unreadableCopyPassedOverAndKept_data();
    void unreadableCopyPassedOverAndKept();
    void interruptedWriteLeavesThePreviousCopy();
    void privateToTheUser();
    void unwritableFolderFails();
};

void JournalTest::keptPerServiceAccountAndDiagram()
{
    QTemporaryDir dir;
    const EditJournal journal(dir.filePath("journal"));
    QVERIFY(journal.write(entry("https://a.example:443", "Ada@Example.com", "d1", "one")));
    QVERIFY(journal.write(entry("https://a.example:443", "ada@example.com", "../d/2", "two")));
    QVERIFY(journal.write(entry("https://b.example:443", "ada@example.com", "d1", "other service")));
    QVERIFY(journal.write(entry("https://a.example:443", "bob@example.com", "d1", "other account")));

    const QList<JournalEntry> mine = journal.pending("https://a.example:443", "ada@example.com");
    QStringList found;
    for (const JournalEntry& e : mine)
        found << e.diagramId + "=" + e.nodes.at(0).toObject().value("text").toString();
    found.sort();
    QCOMPARE(found, QStringList({ "../d/2=two", "d1=one" }));
    const JournalEntry& first = mine.at(0).diagramId == "d1" ? mine.at(0) : mine.at(1);
    QCOMPARE(first.title, QString("Plan one"));
    QCOMPARE(first.baseRevision, qint64(7));
    QCOMPARE(journal.pending("https://c.example:443", "ada@example.com").size(), 0);
    // An identifier never becomes part of a path.
    QCOMPARE(QDir(dir.filePath("journal")).entryList(QDir::Files).size(), 4);
    QVERIFY(!QFileInfo::exists(dir.filePath("d")));
}

void JournalTest::replacedWholeAndRemoved()
{
    QTemporaryDir dir;
    const EditJournal journal(dir.filePath("journal"));
    QVERIFY(journal.write(entry("s", "a", "d1", "first")));
    QVERIFY(journal.write(entry("s", "a", "d1", "second")));
    QList<JournalEntry> left = journal.pending("s", "a");
    QCOMPARE(left.size(), 1);
    QCOMPARE(left.at(0).nodes.at(0).toObject().value("text").toString(), QString("second"));
    journal.remove("s", "a", "d1");
    QVERIFY(journal.pending("s", "a").isEmpty());
    QVERIFY(QDir(dir.filePath("journal")).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

void JournalTest::unreadableCopyPassedOverAndKept_data()
{
    QTest::addColumn<QByteArray>("damage"); // "cut" keeps the first half of the file
    QTest::newRow("cut short") << QByteArray("cut");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not JSON") << QByteArray("\x89PNG\r\n\x1a\n\0\0garbage");
    QTest::newRow("a list") << QByteArray("[1, 2]");
    QTest::newRow("without shapes") << QByteArray(
        R"({"service":"s","account":"a","diagram_id":"d2","title":"t","base_revision":3,"edges":[]})");
    QTest::newRow("shapes not a list")
        << QByteArray(R"({"service":"s","account":"a","diagram_id":"d2","title":"t","base_revision":3,)"
                      R"("nodes":{"n1":{}},"edges":[]})");
    QTest::newRow("without revision")
        << QByteArray(R"({"service":"s","account":"a","diagram_id":"d2","title":"t","nodes":[],"edges":[]})");
}

// Nothing that is not a whole copy is offered back (an empty "copy" would wipe the diagram), and
// nothing is deleted on a guess; the readable copies beside it still come back.
void JournalTest::unreadableCopyPassedOverAndKept()
{
    QFETCH(QByteArray, damage);
    QTemporaryDir dir;
    const EditJournal journal(dir.filePath("journal"));
    QVERIFY(journal.write(entry("s", "a", "d2", "damaged")));
    const QString damaged = QDir(dir.filePath("journal")).entryInfoList(QDir::Files).at(0).filePath();
    QFile file(damaged);
    QVERIFY(file.open(QIODevice::ReadWrite));
    const QByteArray bytes = damage == "cut" ? file.readAll().left(file.size() / 2) : damage;
    QVERIFY(file.resize(0) && file.write(bytes) == bytes.size());
    file.close();
    QVERIFY(journal.write(entry("s", "a", "d1", "whole")));

    const QList<JournalEntry> left = journal.pending("s", "a");
    QCOMPARE(left.size(), 1);
    QCOMPARE(left.at(0).diagramId, QString("d1"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
}

// A process killed in the middle of replacing a copy (here a child that ends between writing and
// committing, as SIGKILL would leave it) leaves the previous copy whole; the next write works.
void JournalTest::interruptedWriteLeavesThePreviousCopy()
{
    QTemporaryDir dir;
    const EditJournal journal(dir.filePath("journal"));
    QVERIFY(journal.write(entry("s", "a", "d1", "before")));
    const QString path = QDir(dir.filePath("journal")).entryInfoList(QDir::Files).at(0).filePath();

    const pid_t child = fork();
    if (child == 0) {
        QSaveFile replacement(path);
        replacement.open(QIODevice::WriteOnly);
        replacement.write(R"({"service":"s","account":"a","diagram_id":"d1","nodes":[{"te)");
        replacement.flush();
        _exit(0); // no destructor runs, nothing is committed or cleaned up
    }
    QVERIFY(child > 0);
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);

    QList<JournalEntry> left = journal.pending("s", "a");
    QCOMPARE(left.size(), 1);
    QCOMPARE(left.at(0).nodes.at(0)["text"].toString(), QString("before"));
    QVERIFY(journal.write(entry("s", "a", "d1", "after")));
    left = journal.pending("s", "a");
    QCOMPARE(left.size(), 1);
    QCOMPARE(left.at(0).nodes.at(0)["text"].toString(), QString("after"));
}

void JournalTest::privateToTheUser()
{
    QTemporaryDir dir;
    const EditJournal journal(dir.filePath("journal"));
    QVERIFY(journal.write(entry("s", "a", "d1", "secret")));
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
        | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    const QFileInfo folder(dir.filePath("journal"));
    QCOMPARE(folder.permissions() & others, QFile::Permissions());
    const QFileInfoList files = QDir(folder.filePath()).entryInfoList(QDir::Files);
    QCOMPARE(files.size(), 1);
    QCOMPARE(files.at(0).permissions() & others, QFile::Permissions());
    QVERIFY(files.at(0).permissions().testFlags(QFile::ReadOwner | QFile::WriteOwner));
}

void JournalTest::unwritableFolderFails()
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath("journal"));
    QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    QVERIFY(!EditJournal(dir.filePath("journal")).write(entry("s", "a", "d1", "x")));
}

int runJournalTests(int argc, char** argv)
{
    JournalTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_journal.moc"
