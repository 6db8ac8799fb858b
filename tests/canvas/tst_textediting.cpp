// Editing a shape's text and a connector's label in place.

#include "canvastesting.h"
#include "diagrampaint.h"
#include "texteditor.h"

#include <QTest>
#include <QUndoStack>

namespace {

// What is done in an open editor, one step of a row.
using EditorKeys = std::function<void(TextEditor&, DrawCanvas&)>;

// Sends each character as a separate key click, so the text passes through the editor's own key
// handling as typing would.
void type(TextEditor& editor, const QString& text)
{
    QTest::keyClicks(&editor, text);
}

// Builds the record the tests both load and compare against: the same node each time, with only
// its text varying. Because of that, a whole-record comparison shows that an edit changed the text
// and nothing else, and that the z member survived untouched.
QJsonObject shapeWith(const QString& text)
{
    QJsonObject record = node("a", 0, 0);
    record.insert("text", text);
    record.insert("z", 5); // a member no code here knows, kept verbatim
    return record;
}

// Connector record with the given label; its ends name a and b, the two nodes the opening test
// loads beside it.
QJsonObject connectorWith(const QString& label)
{
    QJsonObject record = edge("e", "a", "b");
    record.insert("label", label);
    return record;
}

} // namespace

// Lets a QTest data column carry the step callable.
Q_DECLARE_METATYPE(EditorKeys)

class TextEditingTest : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the keys pressed in an open editor, the text the shape ends with, the number
    // of undo steps made and the canvas signals logged afterwards. Most rows type two lines first
    // and vary only the key that ends the edit.
    void keys_data()
    {
        QTest::addColumn<EditorKeys>("keys");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("steps");
        QTest::addColumn<QStringList>("signalsSeen");
        // A plain Return inside the editor inserts a line break rather than finishing, as the
        // "Line one\ntwo" results show.
        const EditorKeys twoLines = [](TextEditor& editor, DrawCanvas&) {
            type(editor, "Line one");
            QTest::keyClick(&editor, Qt::Key_Return);
            type(editor, "two");
        };
        // Chains the two-line typing before a finishing step; both callables are captured by
        // value, so the returned step stays valid after this function returns.
        auto then = [twoLines](const EditorKeys& last) {
            return EditorKeys([twoLines, last](TextEditor& editor, DrawCanvas& canvas) {
                twoLines(editor, canvas);
                last(editor, canvas);
            });
        };
        const QStringList changed { "changed" };
        QTest::newRow("ctrl+enter keeps both lines") << then([](TextEditor& e, DrawCanvas&) {
            QTest::keyClick(&e, Qt::Key_Return, Qt::ControlModifier);
        }) << "Line one\ntwo" << 1 << changed;
        QTest::newRow("ctrl+keypad enter keeps") << then([](TextEditor& e, DrawCanvas&) {
            QTest::keyClick(&e, Qt::Key_Enter, Qt::ControlModifier);
        }) << "Line one\ntwo" << 1 << changed;
        QTest::newRow("tab keeps") << then([](TextEditor& e, DrawCanvas&) {
            QTest::keyClick(&e, Qt::Key_Tab);
        }) << "Line one\ntwo" << 1 << changed;
        // Escape leaves the loaded text, adds no history step and emits no signal.
        QTest::newRow("escape drops")
            << then([](TextEditor& e, DrawCanvas&) { QTest::keyClick(&e, Qt::Key_Escape); }) << "old" << 0
            << QStringList();
        // Press and release land at diagram point 500,500, away from the shape at the origin. This
        // is expected both to commit the text and to clear the selection, hence two signals.
        QTest::newRow("click outside keeps, then selects nothing") << then([](TextEditor&, DrawCanvas& c) {
            QTest::mousePress(&c, Qt::LeftButton, {}, c.toWidget(QPointF(500, 500)).toPoint());
            QTest::mouseRelease(&c, Qt::LeftButton, {}, c.toWidget(QPointF(500, 500)).toPoint());
        }) << "Line one\ntwo" << 1 << QStringList { "changed", "selectionChanged" };
        // Without any typing, End and Ctrl+Return finish with the loaded text, which must count as
        // no step and emit nothing.
        QTest::newRow("unchanged text is no step") << EditorKeys([](TextEditor& e, DrawCanvas&) {
            QTest::keyClick(&e, Qt::Key_End);
            QTest::keyClick(&e, Qt::Key_Return, Qt::ControlModifier);
        }) << "old" << 0 << QStringList();
        // The editor opens with its whole text selected, so Delete empties it; Tab then commits
        // the empty text as one step.
        QTest::newRow("emptied") << EditorKeys([](TextEditor& e, DrawCanvas&) {
            QTest::keyClick(&e, Qt::Key_Delete);
            QTest::keyClick(&e, Qt::Key_Tab);
        }) << "" << 1 << changed;
    }

    // Opens the editor with F2 on the selected shape and applies the row's keys. It then checks
    // that the editor closed, the history count, the stored record and the logged signals.
    void keys()
    {
        QFETCH(EditorKeys, keys);
        QFETCH(QString, text);
        QFETCH(int, steps);
        QFETCH(QStringList, signalsSeen);
        TestCanvas canvas;
        canvas.diagram().load(array({ shapeWith("old") }), {});
        canvas.selNode = 0;
        SignalLog log(canvas);
        QTest::keyClick(&canvas, Qt::Key_F2);
        TextEditor* editor = canvas.textEditor();
        QVERIFY(editor);
        QCOMPARE(editor->toPlainText(), QString("old"));
        // The log is taken here so that opening emits nothing and only the finishing keys' signals
        // are compared below.
        QCOMPARE(log.take(), QStringList());
        keys(*editor, canvas);
        QVERIFY(!canvas.textEditor());
        QCOMPARE(canvas.diagram().history().count(), steps);
        QCOMPARE(canvas.diagram().nodes().at(0).record(), shapeWith(text));
        QCOMPARE(log.take(), signalsSeen);
        // Where a step was made, one undo must give back the loaded record exactly.
        if (steps > 0) {
            canvas.undo();
            QCOMPARE(canvas.diagram().nodes().at(0).record(), shapeWith("old"));
        }
    }

    // Double-click, F2 and Enter open the editor over a shape or a connector's label, at
    // the zoom.
    void opening_data()
    {
        // A row either selects something and presses a key, or passes an empty key and
        // double-clicks a diagram point; an empty shown column means no editor may open.
        QTest::addColumn<int>("selNode");
        QTest::addColumn<int>("selEdge");
        QTest::addColumn<QKeySequence>("key");
        QTest::addColumn<QPointF>("doubleClickAt");
        QTest::addColumn<QString>("shown");
        const QPointF none(-1, -1);
        QTest::newRow("F2 on a shape") << 0 << -1 << QKeySequence(Qt::Key_F2) << none << "old";
        QTest::newRow("Enter on a shape") << 0 << -1 << QKeySequence(Qt::Key_Return) << none << "old";
        // Point 40,40 lies inside the shape's default 120 by 64 box at the origin.
        QTest::newRow("double-click a shape") << -1 << -1 << QKeySequence() << QPointF(40, 40) << "old";
        QTest::newRow("F2 on a connector") << -1 << 0 << QKeySequence(Qt::Key_F2) << none << "label";
        QTest::newRow("Enter on a connector") << -1 << 0 << QKeySequence(Qt::Key_Return) << none << "label";
        // The label editor is expected to cover point 200,32, which lies between a at the origin
        // and b at x 300.
        QTest::newRow("double-click a connector")
            << -1 << -1 << QKeySequence() << QPointF(200, 32) << "label";
        QTest::newRow("F2 with nothing selected") << -1 << -1 << QKeySequence(Qt::Key_F2) << none << "";
    }

    void opening()
    {
        QFETCH(int, selNode);
        QFETCH(int, selEdge);
        QFETCH(QKeySequence, key);
        QFETCH(QPointF, doubleClickAt);
        QFETCH(QString, shown);
        TestCanvas canvas;
        // Zoom 2 makes the checks below prove that the editor's geometry and font follow the zoom.
        canvas.setZoom(2);
        canvas.diagram().load(
            array({ shapeWith("old"), node("b", 300, 0) }), array({ connectorWith("label") }));
        canvas.selNode = selNode;
        canvas.selEdge = selEdge;
        if (!key.isEmpty())
            QTest::keySequence(&canvas, key);
        else
            QTest::mouseDClick(&canvas, Qt::LeftButton, {}, canvas.toWidget(doubleClickAt).toPoint());
        TextEditor* editor = canvas.textEditor();
        // An editor exists exactly when the row names text to show.
        QCOMPARE(editor != nullptr, !shown.isEmpty());
        if (!editor)
            return;
        QCOMPARE(editor->toPlainText(), shown);
        // The whole text starts selected, so typing replaces it.
        QCOMPARE(editor->textCursor().selectedText(), shown);
        if (shown == "old") {
            // A shape's editor covers its box, 0,0 and 120 by 64 in diagram units, mapped to
            // widget pixels. Its font pixel size is the node's own size doubled by the zoom.
            QCOMPARE(editor->geometry(), canvas.toWidget(QRectF(0, 0, 120, 64)).toAlignedRect());
            QCOMPARE(editor->font().pixelSize(), 2 * nodeFontPixels(canvas.diagram().nodes().at(0)));
        } else {
            QVERIFY(editor->geometry().contains(canvas.toWidget(QPointF(200, 32)).toPoint()));
        }
        type(*editor, "new");
        QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
        // Typing over the selection and Ctrl+Return make one step, whichever item was edited.
        QCOMPARE(canvas.diagram().history().count(), 1);
        if (shown == "old")
            QCOMPARE(canvas.diagram().nodes().at(0).record(), shapeWith("new"));
        else
            QCOMPARE(canvas.diagram().edges().at(0).record(), connectorWith("new"));
    }

    // Opening another document while the editor is open drops the edit.
    void anotherDocumentDropsTheEdit()
    {
        TestCanvas canvas;
        canvas.diagram().load(array({ shapeWith("old") }), {});
        canvas.selNode = 0;
        QTest::keyClick(&canvas, Qt::Key_F2);
        QVERIFY(canvas.textEditor());
        type(*canvas.textEditor(), "typed");
        // Loading while the editor is open must close it without committing "typed"; the new
        // document starts with an empty history.
        canvas.diagram().load(array({ shapeWith("other") }), {});
        QVERIFY(!canvas.textEditor());
        QCOMPARE(canvas.diagram().nodes().at(0).record(), shapeWith("other"));
        QCOMPARE(canvas.diagram().history().count(), 0);
    }

    // Shift+F2 asks in the "Edit text" dialog instead.
    void dialogStaysReachable()
    {
        // The test expects the dialog to be asked once with the current text, and its answer to be
        // stored as one undoable step.
        ScriptedCanvas canvas;
        canvas.diagram().load(array({ shapeWith("old") }), {});
        canvas.selNode = 0;
        canvas.answer = "From the dialog";
        QTest::keyClick(&canvas, Qt::Key_F2, Qt::ShiftModifier);
        QCOMPARE(canvas.asked, QStringList { "old" });
        QCOMPARE(canvas.diagram().nodes().at(0).record(), shapeWith("From the dialog"));
        QCOMPARE(canvas.diagram().history().count(), 1);
    }
};

int runTextEditingTests(int argc, char** argv)
{
    // QTest::qExec runs every private slot with the given arguments and returns zero when all
    // pass.
    TextEditingTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_textediting.moc"
