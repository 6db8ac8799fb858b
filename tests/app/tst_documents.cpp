/*
 * Tests of a MainWindow driven in-process against the live test service. They cover listing,
 * creating, saving on each edit and keystroke, undo and redo, rename and copy, and outages or
 * refused saves. They also cover the Drive dialog, and .vsdx and .drawio import and export. Each
 * test starts from a fresh account, stores diagrams through ApiClient, lets the window catch up
 * with settle, and then checks both the widgets and what the service holds. Questions are answered
 * by ScriptedPrompts, whose `asked` log shows what the window asked. Tests that kill the service
 * rely on init to start it again.
 */
#include "apiclient.h"
#include "appfixture.h"
#include "awaitcall.h"
#include "drawcanvas.h"
#include "mainwindow.h"
#include "serviceprocess.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// Row texts joined with " | "; each row holds the title and a shape count on two lines, as in
// "Flow\n12 shapes".
QString rowTitles(const QListWidget* list)
{
    QStringList rows;
    for (int i = 0; i < list->count(); ++i)
        rows << list->item(i)->text();
    return rows.join(" | ");
}

// Returns the first push button below parent whose text matches exactly, or null when none does.
QPushButton* buttonNamed(QWidget* parent, const QString& text)
{
    for (QPushButton* b : parent->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// A diagram stored on the service with `count` plain nodes.
QString storeDiagram(const QString& title, int count)
{
    // Nodes n0, n1, ... sit 10 apart on x at y 0, so a count of 3 gives x 0, 10 and 20.
    ApiClient api;
    const QString id = awaited(api.createDiagram(title)).value.value("id").toString();
    QJsonArray nodes;
    for (int i = 0; i < count; ++i)
        nodes.append(testNode(QString("n%1").arg(i), i * 10, 0));
    awaited(api.saveDiagram(id, title, nodes, {}));
    return id;
}

QJsonObject stored(const QString& id)
{
    // Reads the diagram as the service holds it now, so checks see what a save actually stored
    // rather than the window's copy.
    return awaited(ApiClient().getDiagram(id)).value;
}

QAction* fileEntry(MainWindow& w, const QString& text)
{
    // Searches the menu of the tool button labelled "File ▾" for an action with this text; returns
    // null when there is no such entry.
    for (QToolButton* b : w.findChildren<QToolButton*>())
        if (b->text() == "File ▾")
            for (QAction* action : b->menu()->actions())
                if (action->text() == text)
                    return action;
    return nullptr;
}

} // namespace

class TestDocuments : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void init()
    {
        // A test may have left the service stopped.
        if (awaited(ApiClient().listDiagrams()).httpStatus == 0)
            QVERIFY2(testService().start(), qPrintable(testService().error()));
        // A new account per test keeps the list empty at the start, so row numbers depend only on
        // what the test stores.
        signInFreshUser();
    }

    void listTexts()
    {
        storeDiagram("Site plan", 1);
        storeDiagram("Empty", 0);
        storeDiagram("Flow", 12);
        MainWindow w;
        settle(w);
        // Rows come newest first: Flow, stored last, is row 0, and each row's second line counts
        // its shapes.
        QCOMPARE(
            rowTitles(w.diagramList), QString("Flow\n12 shapes | Empty\n0 shapes | Site plan\n1 shape"));
        // Loading the list opens nothing: no row is selected, no document id is set and no status
        // is shown.
        QTRY_COMPARE(w.diagramList->currentRow(), -1);
        QTRY_VERIFY(w.document.id().isEmpty());
        QTRY_VERIFY(w.statusLabel->text().isEmpty());
    }

    void newDiagramOpensIt()
    {
        MainWindow w;
        settle(w);
        // The new diagram is the account's only one, so it lands in row 0 and opens with the
        // default title.
        buttonNamed(&w, "+ New diagram")->click();
        QTRY_COMPARE(w.diagramList->count(), 1);
        QTRY_COMPARE(w.diagramList->currentRow(), 0);
        QTRY_VERIFY(!w.document.id().isEmpty());
        QCOMPARE(w.titleEdit->text(), QString("Untitled diagram"));
        // The row keeps the diagram id under Qt::UserRole, and it must match the open document.
        QTRY_COMPARE(w.diagramList->item(0)->data(Qt::UserRole).toString(), w.document.id());
    }

    void editsAndKeystrokesSave()
    {
        const QString id = storeDiagram("Plan", 1);
        MainWindow w;
        settle(w);
        w.diagramList->setCurrentRow(0);
        settle(w);
        QTRY_COMPARE(w.document.id(), id);
        // The updated_at value at opening is kept so the next check can show that opening alone
        // wrote nothing.
        const QString loadedAt = stored(id).value("updated_at").toString();
        QTRY_VERIFY(w.statusLabel->text().isEmpty()); // opening saves nothing
        QTRY_COMPARE(stored(id).value("updated_at").toString(), loadedAt);

        // Selecting node 0 directly and changing its fill is a single edit, which starts a save.
        w.canvas->selNode = 0;
        w.canvas->setFillOfSelected("#fef3c7");
        QTRY_COMPARE(w.statusLabel->text(), QString("Saved"));
        QTRY_COMPARE(
            stored(id).value("nodes").toArray()[0].toObject().value("fill").toString(), QString("#fef3c7"));
        QCOMPARE(w.diagramList->item(0)->text(), QString("Plan\n1 shapes"));

        // Each keystroke in the title field is saved, so "Plan" plus "!" is stored as "Plan!".
        QTest::keyClicks(w.titleEdit, "!");
        QTRY_COMPARE(stored(id).value("title").toString(), QString("Plan!"));
        w.titleEdit->selectAll();
        QTest::keyClick(w.titleEdit, Qt::Key_Backspace);
        // An emptied title field is stored as the default title, while the row's title line is
        // left empty.
        QTRY_COMPARE(stored(id).value("title").toString(), QString("Untitled diagram"));
        QCOMPARE(w.diagramList->item(0)->text(), QString("\n1 shapes"));
    }

    // A palette button pressed with Space or Enter arms its shape, Enter on the canvas places
    // it in the view, C, Tab and Enter join two shapes: every step one edit, one save.
    void keyboardAloneMakesShapesAndAConnector()
    {
        const QString id = storeDiagram("Keys", 0);
        MainWindow w;
        settle(w);
        // The window must be shown and active, or focus and key events would not reach the palette
        // and the canvas.
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.diagramList->setCurrentRow(0);
        settle(w);
        QToolButton* process = nullptr;
        QToolButton* decision = nullptr;
        for (QToolButton* b : w.findChildren<QToolButton*>()) {
            if (b->accessibleName() == "Process")
                process = b;
            if (b->accessibleName() == "Decision")
                decision = b;
        }
        QVERIFY(process && decision);
        QSignalSpy changed(w.canvas, &DrawCanvas::changed);
        // Counts the stored revisions, up to 50, so each keyboard step can be checked to add
        // exactly one.
        const auto revisions = [&id] { return awaited(ApiClient().revisions(id, 0, 50)).value.size(); };
        const qsizetype before = revisions();

        process->setFocus();
        // Space on a palette button arms the shape and hands focus to the canvas, where Return
        // places the shape.
        QTest::keyClick(process, Qt::Key_Space);
        QCOMPARE(QApplication::focusWidget(), w.canvas);
        QTest::keyClick(w.canvas, Qt::Key_Return);
        QTRY_COMPARE(changed.count(), 1);
        QTRY_COMPARE(revisions(), before + 1);

        decision->setFocus();
        QTest::keyClick(decision, Qt::Key_Return);
        // Return on a palette button arms its shape as Space did; the Decision button arms
        // "diamond".
        QCOMPARE(w.canvas->pendingShape, QString("diamond"));
        QTest::keyClick(w.canvas, Qt::Key_Return);
        QTRY_COMPARE(revisions(), before + 2);
        // Saves are sent one at a time with the newest content, so each step is waited for to
        // be kept as a version of its own.
        for (int step = 0; step < 3; ++step) { // out from under the first
            // Each Shift+Right press moves the diamond and is saved as its own revision; the three
            // presses leave it 30 to the right of the first shape, as checked below.
            QTest::keyClick(w.canvas, Qt::Key_Right, Qt::ShiftModifier);
            QTRY_COMPARE(revisions(), before + 3 + step);
        }
        // Two placements plus three moves make five change signals.
        QTRY_COMPARE(changed.count(), 5);

        // C, Tab and Return join the shapes: the stored edge runs from the diamond, nodes[1], to
        // the first shape, nodes[0].
        QTest::keyClick(w.canvas, Qt::Key_C);
        QTest::keyClick(w.canvas, Qt::Key_Tab);
        QTest::keyClick(w.canvas, Qt::Key_Return);
        QTRY_COMPARE(changed.count(), 6);
        QTRY_COMPARE(revisions(), before + 6);
        const QJsonObject saved = stored(id);
        const QJsonArray nodes = saved.value("nodes").toArray();
        QCOMPARE(nodes.size(), 2);
        QCOMPARE(nodes[1].toObject().value("shape").toString(), QString("diamond"));
        QCOMPARE(
            nodes[1].toObject().value("x").toDouble() - nodes[0].toObject().value("x").toDouble(), 30.0);
        const QJsonObject connector = saved.value("edges").toArray().at(0).toObject();
        QCOMPARE(connector.value("from"), nodes[1].toObject().value("id"));
        QCOMPARE(connector.value("to"), nodes[0].toObject().value("id"));
    }

    void undoAndRedoSaveLikeEdits()
    {
        const QString second = storeDiagram("Second", 0);
        const QString id = storeDiagram("Plan", 1);
        MainWindow w;
        settle(w);
        // Both entries live in the File menu and must carry the platform's standard Undo and Redo
        // shortcuts.
        QAction* undo = fileEntry(w, "Undo");
        QAction* redo = fileEntry(w, "Redo");
        QVERIFY(undo && redo);
        QCOMPARE(undo->shortcut(), QKeySequence(QKeySequence::Undo));
        QCOMPARE(redo->shortcut(), QKeySequence(QKeySequence::Redo));
        w.diagramList->setCurrentRow(0);
        settle(w);
        QTRY_COMPARE(w.document.id(), id);
        // A freshly opened diagram has no history, so both actions start disabled.
        QVERIFY(!undo->isEnabled() && !redo->isEnabled());

        QSignalSpy changed(w.canvas, &DrawCanvas::changed);
        w.canvas->selNode = 0;
        w.canvas->setFillOfSelected("#fef3c7");
        QVERIFY(undo->isEnabled() && !redo->isEnabled());
        undo->trigger();
        // Undo is saved like any edit: the stored node is back to the plain one storeDiagram
        // wrote.
        QTRY_COMPARE(stored(id).value("nodes").toArray(), QJsonArray { testNode("n0", 0, 0) });
        QVERIFY(!undo->isEnabled() && redo->isEnabled());
        // Redo goes through its key sequence on the canvas, so the shortcut is tested as well as
        // the action.
        QTest::keySequence(w.canvas, QKeySequence::Redo);
        QTRY_COMPARE(
            stored(id).value("nodes").toArray()[0].toObject().value("fill").toString(), QString("#fef3c7"));
        QVERIFY(undo->isEnabled() && !redo->isEnabled());
        // The edit, the undo and the redo make three change signals.
        QTRY_COMPARE(changed.count(), 3);
        QTRY_COMPARE(w.statusLabel->text(), QString("Saved"));

        // The history belongs to the diagram it was made in.
        w.diagramList->setCurrentRow(1);
        settle(w);
        QTRY_COMPARE(w.document.id(), second);
        QVERIFY(!undo->isEnabled() && !redo->isEnabled());
        // The first diagram's history does not carry over: Undo here changes nothing, and the
        // count stays at 3.
        QTest::keySequence(w.canvas, QKeySequence::Undo);
        QTRY_COMPARE(changed.count(), 3);
    }

    void renameAndCopy()
    {
        storeDiagram("Plan", 2);
        MainWindow w;
        ScriptedPrompts* prompts = installPrompts(w);
        settle(w);
        w.diagramList->setCurrentRow(0);
        settle(w);
        const QString original = w.document.id();

        // A declined rename logs the question with the current title prefilled and leaves the
        // title and status untouched.
        prompts->accept = false;
        w.renameDiagram();
        QTRY_COMPARE(prompts->asked, QStringList { "Rename diagram|Title:|Plan" });
        QTRY_VERIFY(w.statusLabel->text().isEmpty());

        prompts->accept = true;
        prompts->textAnswer = "Floor";
        // An accepted answer becomes the title at once and is saved to the service.
        w.renameDiagram();
        QCOMPARE(w.titleEdit->text(), QString("Floor"));
        QTRY_COMPARE(stored(original).value("title").toString(), QString("Floor"));

        // The copy gets " copy" added to its title and a new id, keeps both nodes, and becomes the
        // open, selected diagram.
        w.saveCopy();
        QTRY_COMPARE(w.statusLabel->text(), QString("Saved a copy"));
        QTRY_VERIFY(w.document.id() != original);
        QCOMPARE(w.titleEdit->text(), QString("Floor copy"));
        QTRY_COMPARE(stored(w.document.id()).value("nodes").toArray().size(), 2);
        QTRY_COMPARE(w.diagramList->currentItem()->data(Qt::UserRole).toString(), w.document.id());
    }

    void saveQueuedWhileOneIsUnderWay()
    {
        const QString id = storeDiagram("Busy", 1);
        MainWindow w;
        settle(w);
        w.diagramList->setCurrentRow(0);
        settle(w);
        w.canvas->selNode = 0;
        // Selecting node 0 and editing its text starts the first save.
        w.canvas->editSelectedNode(NodeEdit::text("first"));
        // The second edit lands while the first save waits for its reply.
        QTRY_VERIFY(w.document.isSaving());
        // This edit arrives while the first save is still under way; the service must end up with
        // "second", so the later save is queued rather than dropped.
        w.canvas->editSelectedNode(NodeEdit::text("second"));
        QTRY_COMPARE(
            stored(id).value("nodes").toArray()[0].toObject().value("text").toString(), QString("second"));
        QTRY_COMPARE(w.statusLabel->text(), QString("Saved"));
    }

    void serviceDownKeepsChanges()
    {
        const QString id = storeDiagram("Outage", 1);
        storeDiagram("Other", 0);
        MainWindow w;
        ScriptedPrompts* prompts = installPrompts(w);
        settle(w);
        // Rows are newest first, so row 1 is Outage.
        w.diagramList->setCurrentRow(1);
        settle(w);
        QTRY_COMPARE(w.document.id(), id);
        w.canvas->selNode = 0;

        // With the service killed, the save of the next edit fails, but the edit stays in the open
        // document.
        testService().kill();
        w.canvas->editSelectedNode(NodeEdit::text("during outage"));
        QTRY_COMPARE(w.statusLabel->text(), QString("Save failed"));

        // Another diagram can't be opened over unsaved changes, nor while the service is away.
        w.diagramList->setCurrentRow(0);
        settle(w);
        QTRY_COMPARE(w.document.id(), id);
        QTRY_COMPARE(
            w.document.diagram().nodes().at(0).record().value("text").toString(), QString("during outage"));

        // Closing asks before the changes are thrown away.
        prompts->accept = false;
        // The refused close shows up in the prompts log as one "title|question" entry.
        QVERIFY(!w.close());
        QTRY_COMPARE(prompts->asked,
            QStringList {
                "Unsaved changes|The latest changes to this diagram could not be saved to the service. "
                "They stay on this computer and are offered again when LumoraDraw starts. Close "
                "LumoraDraw now?" });

        // Once the service is back, the next edit saves the whole diagram, including the text
        // typed during the outage.
        QVERIFY(testService().start());
        w.canvas->editSelectedNode(NodeEdit::fontSize(20));
        QTRY_COMPARE(w.statusLabel->text(), QString("Saved"));
        const QJsonObject node = stored(id).value("nodes").toArray()[0].toObject();
        QCOMPARE(node.value("text").toString(), QString("during outage"));
        QCOMPARE(node.value("fontSize").toInt(), 20);
        // `accept` is still false, so the close succeeding shows that no question was asked once
        // everything was saved.
        QVERIFY(w.close());
    }

    // A save the service refuses says why, and the title keeps what was typed: a lone surrogate
    // is sent as it stands, never turned into another character.
    void refusedSaveSaysWhy()
    {
        const QString id = storeDiagram("Plan", 1);
        MainWindow w;
        settle(w);
        w.diagramList->setCurrentRow(0);
        settle(w);
        // QChar 0xD800 on its own is a lone UTF-16 high surrogate.
        const QString broken = QString("Plan ") + QChar(0xD800);
        w.titleEdit->setText(broken);
        // setText does not emit textEdited, so the signal is emitted here to make the window react
        // as it would to typing.
        emit w.titleEdit->textEdited(broken);

        // Sending the same title straight through ApiClient yields the service's refusal detail,
        // which the status must quote after "Not saved: ".
        const QString detail
            = awaited(ApiClient().saveDiagram(id, broken, {}, {})).value.value("detail").toString();
        QVERIFY2(detail.contains("title"), qPrintable(detail));
        QTRY_COMPARE(w.statusLabel->text(), "Not saved: " + detail);
        QTRY_COMPARE(w.document.title(), broken);
        QTRY_COMPARE(stored(id).value("title").toString(), QString("Plan"));
    }

    void failedOpenKeepsThePreviousDiagram()
    {
        storeDiagram("Second", 0);
        // First is stored last, so it is row 0 and Second is row 1.
        const QString first = storeDiagram("First", 3);
        MainWindow w;
        settle(w);
        w.diagramList->setCurrentRow(0);
        settle(w);
        QTRY_COMPARE(w.document.id(), first);
        testService().kill();
        // With the service down, opening row 1 fails, and the window keeps First: its id, title,
        // three nodes and selected row.
        w.diagramList->setCurrentRow(1);
        settle(w);
        QTRY_COMPARE(w.statusLabel->text(), QString("Couldn't open the diagram"));
        QTRY_COMPARE(w.document.id(), first);
        QCOMPARE(w.titleEdit->text(), QString("First"));
        QTRY_COMPARE(w.document.diagram().nodes().size(), 3);
        QTRY_COMPARE(w.diagramList->currentRow(), 0);
    }

    void failedCopyUploadsNothing()
    {
        storeDiagram("Plan", 1);
        MainWindow w;
        settle(w);
        w.diagramList->setCurrentRow(0);
        settle(w);
        // The copy is attempted while the service is down.
        testService().kill();
        w.saveCopy();
        QTRY_COMPARE(w.statusLabel->text(), QString("Copy failed"));
        QVERIFY(testService().start());
        // After the restart the account still holds only the original diagram, so the failed copy
        // created nothing.
        QTRY_COMPARE(awaited(ApiClient().listDiagrams()).value.size(), 1);
    }

    void driveSaveAndImport()
    {
        const QString id = storeDiagram("Drive me", 2);
        MainWindow w;
        ScriptedPrompts* prompts = installPrompts(w);
        settle(w);
        w.openDrive(); // nothing open: nothing asked
        QTRY_VERIFY(prompts->asked.isEmpty());

        w.diagramList->setCurrentRow(0);

        settle(w);
        // Adds a third node to the local diagram only; the Drive save below must bring the service
        // to three nodes.
        w.document.diagram().placeNode("rect", QPointF(460, 432)); // shown, not yet saved
        // The first dialog's handler checks its label and its 380 by 420 size, then presses Save
        // to Drive.
        prompts->onDialog = [](QDialog* dialog) {
            QCOMPARE(dialog->findChild<QLabel*>()->text(),
                QString("Open a diagram from your Drive, or save this one."));
            QCOMPARE(dialog->size(), QSize(380, 420));
            buttonNamed(dialog, "Save to Drive")->click();
        };
        w.openDrive();
        QTRY_COMPARE(w.statusLabel->text(), QString("Saved to LumoraDrive"));
        QTRY_COMPARE(stored(id).value("nodes").toArray().size(), 3);

        QString driveFile;
        // The second handler checks that the Drive list holds one entry titled like the diagram,
        // keeps that entry's id, and opens it with Return.
        prompts->onDialog = [&driveFile](QDialog* dialog) {
            auto* list = dialog->findChild<QListWidget*>();
            QCOMPARE(list->count(), 1);
            QCOMPARE(list->item(0)->text(), QString("Drive me"));
            QCOMPARE(list->accessibleName(), QString("Diagrams in LumoraDrive"));
            driveFile = list->item(0)->data(Qt::UserRole).toString();
            list->setCurrentRow(0);
            QTest::keyClick(list, Qt::Key_Return); // the keyboard opens it as a double click does
            QVERIFY(!dialog->isVisible());
        };
        w.openDrive();
        QTRY_VERIFY(!driveFile.isEmpty());
        // Opening from Drive creates a new diagram with its own id, so the account then lists two
        // diagrams.
        QTRY_VERIFY(w.document.id() != id);
        QTRY_COMPARE(w.statusLabel->text(), QString("Opened ") + w.titleEdit->text());
        QTRY_COMPARE(w.document.diagram().nodes().size(), 3);
        QTRY_COMPARE(w.diagramList->currentItem()->data(Qt::UserRole).toString(), w.document.id());
        QTRY_COMPARE(w.diagramList->count(), 2);

        // The service is killed while the dialog is up, so pressing Save to Drive fails.
        prompts->onDialog = [](QDialog* dialog) {
            testService().kill();
            buttonNamed(dialog, "Save to Drive")->click();
        };
        w.openDrive();
        QTRY_COMPARE(w.statusLabel->text(), QString("Save to LumoraDrive failed"));
    }

    void vsdxExportErrorWritesNothing()
    {
        storeDiagram("Visio", 1);
        MainWindow w;
        ScriptedPrompts* prompts = installPrompts(w);
        settle(w);
        w.diagramList->setCurrentRow(0);
        settle(w);
        // A file already exists at the chosen path and holds "old".
        prompts->fileAnswer = dir.filePath("keep.vsdx");
        QFile existing(prompts->fileAnswer);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("old");
        existing.close();

        // With the service down the export fails, and the checks below show the existing file is
        // left as it was.
        testService().kill();
        w.exportVsdx();
        // The save prompt proposes the diagram's title with the .vsdx suffix.
        QTRY_COMPARE(prompts->asked, QStringList { "Export .vsdx|Visio.vsdx|Visio (*.vsdx)" });
        QTRY_COMPARE(w.statusLabel->text(), QString("Export failed"));
        QVERIFY(existing.open(QIODevice::ReadOnly));
        QCOMPARE(existing.readAll(), QByteArray("old"));
    }

    void vsdxImportOfGarbageFails()
    {
        MainWindow w;
        ScriptedPrompts* prompts = installPrompts(w);
        settle(w);
        prompts->fileAnswer = dir.filePath("garbage.vsdx");
        QFile garbage(prompts->fileAnswer);
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write("this is not a drawing");
        garbage.close();
        // The chosen file holds plain text, so the import fails and no diagram is created.
        w.importVsdx();
        QTRY_COMPARE(prompts->asked, QStringList { "Import .vsdx|Visio (*.vsdx)" });
        QTRY_COMPARE(w.statusLabel->text(), QString("Import failed"));
        QTRY_COMPARE(w.diagramList->count(), 0);
    }

    void drawioImportOpensTheFirstPage()
    {
        MainWindow w;
        ScriptedPrompts* prompts = installPrompts(w);
        settle(w);
        // A sample with several pages from the source tree; the first page opens, titled with the
        // file name plus the page name.
        prompts->fileAnswer = LUMORA_SOURCE_DIR "/tests/drawio/fixtures/jgraph__bpmn-example.drawio";
        w.importDrawio();
        QTRY_COMPARE(prompts->asked, QStringList { "Import draw.io|draw.io (*.drawio *.xml)" });
        QTRY_COMPARE(w.statusLabel->text(), QString("Imported jgraph__bpmn-example - Page-1"));
        QTRY_COMPARE(w.document.title(), QString("jgraph__bpmn-example - Page-1"));
        QTRY_COMPARE(w.document.diagram().nodes().size(), 28);
        QTRY_COMPARE(w.document.diagram().edges().size(), 32);
        QTRY_COMPARE(w.diagramList->count(), 2); // one diagram per page
    }

    void drawioImportRefusedSaysWhy()
    {
        MainWindow w;
        ScriptedPrompts* prompts = installPrompts(w);
        settle(w);
        prompts->fileAnswer = dir.filePath("cycle.drawio");
        QFile file(prompts->fileAnswer);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Cells a and b each name the other as parent, and the status must quote the importer's
        // cycle message.
        file.write("<mxfile><diagram name=\"P\"><mxGraphModel><root><mxCell id=\"a\" parent=\"b\"/>"
                   "<mxCell id=\"b\" parent=\"a\"/></root></mxGraphModel></diagram></mxfile>");
        file.close();
        w.importDrawio();
        QTRY_COMPARE(w.statusLabel->text(),
            QString(
                "Import failed: Cell \"a\" on page \"P\" is its own ancestor: the parents form a cycle."));
        QTRY_COMPARE(w.diagramList->count(), 0);

        // With the service down, importing the same file shows only "Import failed", without the
        // cycle detail.
        testService().kill();
        w.importDrawio();
        QTRY_COMPARE(w.statusLabel->text(), QString("Import failed"));
    }
};

// Runs the suite with main's arguments and returns the number of failed tests that qExec reports.
int runDocumentTests(int argc, char** argv)
{
    TestDocuments suite;
    return QTest::qExec(&suite, argc, argv);
}

#include "tst_documents.moc"
