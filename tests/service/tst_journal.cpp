#include "editjournal.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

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
