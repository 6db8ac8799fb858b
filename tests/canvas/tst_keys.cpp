/*
 * Drives a TestCanvas through keyboard shortcuts and one mouse drag, starting each time from nodes
 * a and b joined by edge e. keys() sets the selection directly, sends a row's key sequences, and
 * compares a summary of node positions, edge count and selection with the row, along with the
 * signals the canvas emitted. The other slots check that copies keep every member of a record,
 * that Escape backs out one mode per press, and that a whole drag becomes one undo step.
 */
#include "canvastesting.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

namespace {

using Keys = QList<QKeySequence>;

// Nodes a and b joined by e; a is selected unless a row says otherwise.
QJsonArray keyNodes()
{
    // z is not a position or size member; copiesKeepTheWholeRecord checks that it survives a copy
    // and paste.
    return array(
        { QJsonObject { { "id", "a" }, { "x", 100 }, { "y", 100 }, { "z", "kept" } }, node("b", 400, 100) });
}

// Ids of eight characters are printed as "new". The one-letter ids loaded here never have that
// length, while generated ids are eight hex digits.
QString summary(const DrawCanvas& canvas)
{
    QStringList parts;
    for (const DiagramNode& node : canvas.diagram().nodes())
        parts << QString("%1@%2,%3")
                     .arg(node.id().size() == 8 ? "new" : node.id())
                     .arg(node.box().x())
                     .arg(node.box().y());
    parts << QString("%1 edges").arg(canvas.diagram().edges().size());
    parts << QString("sel %1/%2").arg(canvas.selNode).arg(canvas.selEdge);
    return parts.join(' ');
}

} // namespace

class KeyTest : public QObject {
    Q_OBJECT

private slots:
    void keys_data()
    {
        QTest::addColumn<int>("selNode");
        QTest::addColumn<int>("selEdge");
        QTest::addColumn<Keys>("keys");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QStringList>("signalsSeen");
        const QStringList both { "selectionChanged", "changed" };
        const QStringList edit { "changed" };
        // Deleting a node also removes the connector attached to it and clears the selection,
        // emitting both signals.
        QTest::newRow("Delete a node with its connector")
            << 0 << -1 << Keys { QKeySequence(Qt::Key_Delete) } << "b@400,100 0 edges sel -1/-1" << both;
        QTest::newRow("Backspace a connector") << -1 << 0 << Keys { QKeySequence(Qt::Key_Backspace) }
                                               << "a@100,100 b@400,100 0 edges sel -1/-1" << both;
        QTest::newRow("Delete with nothing selected")
            << -1 << -1 << Keys { QKeySequence(Qt::Key_Delete) } << "a@100,100 b@400,100 1 edges sel -1/-1"
            << QStringList();
        // A plain arrow moves the selected node 1 unit and Shift+arrow moves it 10. Up then
        // Shift+right takes a from 100,100 to 100,99 and then to 110,99, with one changed signal
        // per key.
        QTest::newRow("left") << 0 << -1 << Keys { QKeySequence(Qt::Key_Left) }
                              << "a@99,100 b@400,100 1 edges sel 0/-1" << edit;
        QTest::newRow("Shift+down") << 1 << -1 << Keys { QKeySequence(Qt::ShiftModifier | Qt::Key_Down) }
                                    << "a@100,100 b@400,110 1 edges sel 1/-1" << edit;
        QTest::newRow("up, then Shift+right")
            << 0 << -1 << Keys { QKeySequence(Qt::Key_Up), QKeySequence(Qt::ShiftModifier | Qt::Key_Right) }
            << "a@110,99 b@400,100 1 edges sel 0/-1" << edit + edit;
        // Arrows do nothing when only a connector is selected.
        QTest::newRow("arrows move no connector") << -1 << 0 << Keys { QKeySequence(Qt::Key_Right) }
                                                  << "a@100,100 b@400,100 1 edges sel -1/0" << QStringList();
        // Ctrl+D, and Copy followed by Paste, add a copy 20 units right and down from the source
        // node: at 120,120 for a and 420,120 for b. The copy gets a new id and is selected at
        // index 2.
        QTest::newRow("Ctrl+D") << 0 << -1 << Keys { QKeySequence(Qt::ControlModifier | Qt::Key_D) }
                                << "a@100,100 b@400,100 new@120,120 1 edges sel 2/-1" << both;
        QTest::newRow("Ctrl+C, Ctrl+V")
            << 1 << -1 << Keys { QKeySequence(QKeySequence::Copy), QKeySequence(QKeySequence::Paste) }
            << "a@100,100 b@400,100 new@420,120 1 edges sel 2/-1" << both;
        QTest::newRow("Ctrl+D with a connector selected")
            << -1 << 0 << Keys { QKeySequence(Qt::ControlModifier | Qt::Key_D) }
            << "a@100,100 b@400,100 1 edges sel -1/0" << QStringList();
        // Undo and redo emit only changed, not selectionChanged. Undo with an empty history emits
        // nothing.
        QTest::newRow("left, undo") << 0 << -1
                                    << Keys { QKeySequence(Qt::Key_Left), QKeySequence(QKeySequence::Undo) }
                                    << "a@100,100 b@400,100 1 edges sel 0/-1" << edit + edit;
        QTest::newRow("Delete, undo, redo")
            << 0 << -1
            << Keys { QKeySequence(Qt::Key_Delete), QKeySequence(QKeySequence::Undo),
                   QKeySequence(QKeySequence::Redo) }
            << "b@400,100 0 edges sel -1/-1" << both + edit + edit;
        QTest::newRow("undo with nothing done") << 0 << -1 << Keys { QKeySequence(QKeySequence::Undo) }
                                                << "a@100,100 b@400,100 1 edges sel 0/-1" << QStringList();
        QTest::newRow("Escape clears the selection")
            << 0 << -1 << Keys { QKeySequence(Qt::Key_Escape) } << "a@100,100 b@400,100 1 edges sel -1/-1"
            << QStringList { "selectionChanged" };
    }

    void keys()
    {
        QFETCH(int, selNode);
        QFETCH(int, selEdge);
        QFETCH(Keys, keys);
        QFETCH(QString, after);
        QFETCH(QStringList, signalsSeen);
        // The clipboard is the system's and outlives each row, so it is cleared to keep an earlier
        // copy out of a Paste row.
        QGuiApplication::clipboard()->clear();
        TestCanvas canvas;
        canvas.diagram().load(keyNodes(), array({ edge("e", "a", "b") }));
        canvas.selNode = selNode;
        canvas.selEdge = selEdge;
        SignalLog log(canvas);
        for (const QKeySequence& key : keys)
            QTest::keySequence(&canvas, key);
        QCOMPARE(summary(canvas), after);
        QCOMPARE(log.take(), signalsSeen);
    }

    void copiesKeepTheWholeRecord()
    {
        TestCanvas canvas;
        canvas.diagram().load(keyNodes(), {});
        canvas.selNode = 0;
        QTest::keySequence(&canvas, QKeySequence::Copy);
        // Copy puts no plain text on the clipboard.
        QCOMPARE(QGuiApplication::clipboard()->text(), QString());
        QTest::keySequence(&canvas, QKeySequence::Paste);
        QTest::keySequence(&canvas, QKeySequence::Paste);
        // Two pastes fill indexes 2 and 3. The second still lands at 120,120, offset from the
        // original rather than from the first paste, and has an id of its own.
        QCOMPARE(canvas.diagram().nodes().size(), 4);
        QJsonObject copy = canvas.diagram().nodes().at(3).record();
        QVERIFY(copy.value("id") != canvas.diagram().nodes().at(2).record().value("id"));
        // With the id removed, the pasted record equals the original with only x and y moved, so z
        // comes through.
        copy.remove("id");
        QCOMPARE(copy, QJsonObject({ { "x", 120 }, { "y", 120 }, { "z", "kept" } }));
        // A paste lands in another canvas too: the clipboard is the system's.
        TestCanvas other;
        QTest::keySequence(&other, QKeySequence::Paste);
        QCOMPARE(other.diagram().nodes().size(), 1);
    }

    // Escape backs out in a fixed order: first the armed shape, then the connector start (connect
    // mode stays on), then the node selection. Only the selection step emits selectionChanged, and
    // a fourth press finds nothing left to clear.
    void escapeBacksOutOneThingAtATime()
    {
        ScriptedCanvas canvas;
        canvas.diagram().load(keyNodes(), {});
        canvas.selNode = 1;
        canvas.connectMode = true;
        canvas.connectFrom = 0;
        canvas.pendingShape = "ellipse";
        SignalLog log(canvas);
        QTest::keyClick(&canvas, Qt::Key_Escape);
        QCOMPARE(canvas.pendingShape, QString());
        QCOMPARE(canvas.connectFrom, 0);
        QTest::keyClick(&canvas, Qt::Key_Escape);
        QCOMPARE(canvas.connectFrom, -1);
        QVERIFY(canvas.connectMode);
        QCOMPARE(canvas.selNode, 1);
        QCOMPARE(log.take(), QStringList());
        QTest::keyClick(&canvas, Qt::Key_Escape);
        QCOMPARE(canvas.selNode, -1);
        QCOMPARE(log.take(), QStringList { "selectionChanged" });
        QTest::keyClick(&canvas, Qt::Key_Escape);
        QCOMPARE(log.take(), QStringList());
    }

    void aDragUndoesInOneStep()
    {
        TestCanvas canvas;
        canvas.diagram().load(keyNodes(), {});
        SignalLog log(canvas);
        // The press at 150,130 falls inside a's box, 100..220 by 100..164, and selects it. Five
        // moves in steps of 20 end at 240,150, so a moves by 90,20 to 190,120.
        QTest::mousePress(&canvas, Qt::LeftButton, {}, QPoint(150, 130));
        for (int x = 160; x <= 240; x += 20)
            QTest::mouseMove(&canvas, QPoint(x, 150));
        QTest::mouseRelease(&canvas, Qt::LeftButton, {}, QPoint(240, 150));
        QCOMPARE(canvas.diagram().nodes().at(0).box().topLeft(), QPointF(190, 120));
        QCOMPARE(log.take(), QStringList({ "selectionChanged", "changed" }));
        // A single undo must bring back the loaded JSON and leave nothing further to undo, so the
        // whole drag is one history entry.
        QTest::keySequence(&canvas, QKeySequence::Undo);
        QCOMPARE(canvas.diagram().nodesJson(), keyNodes());
        QCOMPARE(log.take(), QStringList { "changed" });
        QVERIFY(!canvas.diagram().history().canUndo());
    }
};

int runKeyTests(int argc, char** argv)
{
    KeyTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_keys.moc"
