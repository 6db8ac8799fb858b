/*
 * Checks how the keyboard alone reaches the canvas and its nodes. Window places a ScriptedCanvas
 * in a QScrollArea between two line edits, shows it and focuses the canvas. Each row then sends
 * key sequences to whichever widget holds focus, and compares the state() string and the canvas's
 * logged signals with the row. Tab and Shift+Tab step through nodes in the order readingOrderStep
 * gives and leave the canvas past either end; C picks a connector start, Tab its end and Enter
 * joins them. Further slots check that placing, scrolling and the focus frame follow the view.
 */
#include "canvastesting.h"
#include "diagramgeometry.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using Keys = QList<QKeySequence>;

namespace {

// The canvas in its scroll area between two other controls, the canvas focused.
struct Window {
    // The widgets below are created without a parent and become descendants of window through the
    // scroll area and the layout, so destroying window deletes them.
    QWidget window;
    // before is kept so focus() can name it. The trailing edit is not stored and reads as "after".
    QLineEdit* before = new QLineEdit;
    QScrollArea* area = new QScrollArea;
    ScriptedCanvas* canvas = new ScriptedCanvas;

    Window()
    {
        // Tab order is the order controls join the window.
        area->setWidget(canvas);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(before);
        layout->addWidget(area);
        layout->addWidget(new QLineEdit);
        window.resize(600, 500);
        window.show();
        // Focus can only be given inside an active window, so the constructor first waits for the
        // window to become active.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        canvas->setFocus();
        QVERIFY(canvas->hasFocus());
    }

    // Anything that is not the canvas, before or the area, including the trailing edit or no focus
    // at all, reads as "after".
    QString focus() const
    {
        QWidget* focused = QApplication::focusWidget();
        if (focused == canvas)
            return "canvas";
        return focused == before ? "before" : focused == area ? "area" : "after";
    }
};

// Reading order: b and d share a top-left corner (list order decides), then a to their
// right, then c below them all.
QJsonArray readingNodes()
{
    // The reading order here is 1, 3, 0, 2: b and d share the corner 100,100, then a at 400,100
    // follows, then c at 100,300.
    return array(
        { node("a", 400, 100), node("b", 100, 100), node("c", 100, 300), node("d", 100, 100, 60, 60) });
}

QString state(const Window& w)
{
    // Edges are printed as from>to in list order. Only nodes with text appear, as id:text.
    QStringList edges;
    for (const DiagramEdge& e : w.canvas->diagram().edges())
        edges << e.from() + ">" + e.to();
    QStringList texts;
    for (const DiagramNode& n : w.canvas->diagram().nodes())
        if (!n.text().isEmpty())
            texts << n.id() + ":" + n.text();
    // The "from" field is keyboardConnectFrom, the start node of a connector being picked, or -1
    // when none is being picked.
    return QString("sel %1 from %2 focus %3 edges [%4] texts [%5]")
        .arg(w.canvas->selNode)
        .arg(w.canvas->keyboardConnectFrom())
        .arg(w.focus(), edges.join(' '), texts.join(' '));
}

} // namespace

class KeyboardReachTest : public QObject {
    Q_OBJECT

private slots:
    // From -1, a forward step gives the first node in reading order and a backward step gives the
    // last. A step past either end gives -1 rather than wrapping round.
    void readingOrder_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<int>("step");
        QTest::newRow("first") << -1 << true << 1;
        QTest::newRow("same corner, list order") << 1 << true << 3;
        QTest::newRow("right of them") << 3 << true << 0;
        QTest::newRow("below") << 0 << true << 2;
        QTest::newRow("past the last") << 2 << true << -1;
        QTest::newRow("last") << -1 << false << 2;
        QTest::newRow("back to the same corner") << 3 << false << 1;
        QTest::newRow("before the first") << 1 << false << -1;
    }

    void readingOrder()
    {
        QFETCH(int, from);
        QFETCH(bool, forward);
        QFETCH(int, step);
        // readingOrderStep works on the parsed records alone, with no canvas involved.
        QCOMPARE(readingOrderStep(DiagramRecords::fromJson(readingNodes(), {}).nodes, from, forward), step);
    }

    void keys_data()
    {
        QTest::addColumn<int>("selNode");
        QTest::addColumn<Keys>("keys");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QStringList>("signalsSeen");
        const QKeySequence tab(Qt::Key_Tab);
        const QKeySequence backtab(Qt::ShiftModifier | Qt::Key_Backtab);
        const QKeySequence enter(Qt::Key_Return);
        const QKeySequence connect(Qt::Key_C);
        const QString sel = "selectionChanged";
        QTest::newRow("Tab selects the first")
            << -1 << Keys { tab } << "sel 1 from -1 focus canvas edges [] texts []" << QStringList { sel };
        QTest::newRow("Tab, Tab") << -1 << Keys { tab, tab } << "sel 3 from -1 focus canvas edges [] texts []"
                                  << QStringList { sel, sel };
        QTest::newRow("Shift+Tab selects the last")
            << -1 << Keys { backtab } << "sel 2 from -1 focus canvas edges [] texts []"
            << QStringList { sel };
        // Tab on the last node clears the selection and passes focus on to the trailing edit.
        // Shift+Tab on the first node hands focus back to the scroll area.
        QTest::newRow("Tab past the last leaves")
            << 2 << Keys { tab } << "sel -1 from -1 focus after edges [] texts []" << QStringList { sel };
        QTest::newRow("Shift+Tab before the first leaves")
            << 1 << Keys { backtab } << "sel -1 from -1 focus area edges [] texts []" << QStringList { sel };
        // Ctrl+Tab and Ctrl+Shift+Tab leave at once, keep the selection and emit nothing.
        QTest::newRow("Ctrl+Tab leaves at once")
            << 3 << Keys { QKeySequence(Qt::ControlModifier | Qt::Key_Tab) }
            << "sel 3 from -1 focus after edges [] texts []" << QStringList();
        QTest::newRow("Ctrl+Shift+Tab leaves backwards")
            << 3 << Keys { QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Backtab) }
            << "sel 3 from -1 focus area edges [] texts []" << QStringList();
        // answer is the text the ScriptedCanvas supplies when Enter asks for a node's text, so a
        // gets "typed" and one changed signal is emitted.
        QTest::newRow("Enter edits the text")
            << 0 << Keys { enter } << "sel 0 from -1 focus canvas edges [] texts [a:typed]"
            << QStringList { "changed" };
        QTest::newRow("Enter with nothing selected")
            << -1 << Keys { enter } << "sel -1 from -1 focus canvas edges [] texts []" << QStringList();
        // C on b sets the connector start to 1, Tab moves the selection to d at 3, and Enter adds
        // b>d and clears the start.
        QTest::newRow("C, Tab, Enter connects")
            << 1 << Keys { connect, tab, enter } << "sel 3 from -1 focus canvas edges [b>d] texts []"
            << QStringList { sel, "changed" };
        // While an end is being picked, Shift+Tab from b, the first node in reading order, wraps
        // round to c, the last, instead of leaving the canvas.
        QTest::newRow("C, Shift+Tab wraps round to the end")
            << 1 << Keys { connect, backtab, enter } << "sel 2 from -1 focus canvas edges [b>c] texts []"
            << QStringList { sel, "changed" };
        // Four Tabs from b visit d, a and c, then wrap round, skip b because it is the start, and
        // land on d again. The start stays 1 and focus never leaves the canvas.
        QTest::newRow("picking the end skips the start and never leaves")
            << 1 << Keys { connect, tab, tab, tab, tab } << "sel 3 from 1 focus canvas edges [] texts []"
            << QStringList { sel, sel, sel, sel };
        // Enter does nothing while the selection is still the start node.
        QTest::newRow("Enter before an end is picked")
            << 1 << Keys { connect, enter } << "sel 1 from 1 focus canvas edges [] texts []" << QStringList();
        // Escape drops the start and puts the selection back on b, which is the second selection
        // change.
        QTest::newRow("Escape cancels the connector")
            << 1 << Keys { connect, tab, QKeySequence(Qt::Key_Escape) }
            << "sel 1 from -1 focus canvas edges [] texts []" << QStringList { sel, sel };
        // C with nothing selected starts no connector, so the following Tab simply selects the
        // first node.
        QTest::newRow("C with nothing selected")
            << -1 << Keys { connect, tab } << "sel 1 from -1 focus canvas edges [] texts []"
            << QStringList { sel };
        // Undo removes the connector, emitting a second changed signal, but leaves the selection
        // on d.
        QTest::newRow("connector undone")
            << 1 << Keys { connect, tab, enter, QKeySequence(QKeySequence::Undo) }
            << "sel 3 from -1 focus canvas edges [] texts []" << QStringList { sel, "changed", "changed" };
    }

    void keys()
    {
        QFETCH(int, selNode);
        QFETCH(Keys, keys);
        QFETCH(QString, after);
        QFETCH(QStringList, signalsSeen);
        Window w;
        w.canvas->diagram().load(readingNodes(), {});
        // The selection is set directly, before the log starts, so the row counts only signals
        // caused by its keys.
        w.canvas->selNode = selNode;
        w.canvas->answer = "typed";
        SignalLog log(*w.canvas);
        // The focused widget is looked up before each key, so keys sent after focus leaves the
        // canvas go wherever Qt moved the focus.
        for (const QKeySequence& key : keys)
            QTest::keySequence(QApplication::focusWidget(), key);
        QCOMPARE(state(w), after);
        QCOMPARE(log.take(), signalsSeen);
    }

    void enterPlacesTheArmedShapeInView_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QPoint>("scroll");
        QTest::newRow("top left") << 1.0 << QPoint(0, 0);
        QTest::newRow("scrolled") << 1.0 << QPoint(700, 500);
        QTest::newRow("zoomed and scrolled") << 2.0 << QPoint(1500, 900);
    }

    // Enter places the armed shape centred on the visible part of the canvas. The viewport's
    // centre plus the scroll offset gives canvas pixels, and dividing by the zoom turns them into
    // diagram units; at zoom 2 with scroll 1500,900, that is half of the viewport centre plus
    // 1500,900.
    void enterPlacesTheArmedShapeInView()
    {
        QFETCH(double, zoom);
        QFETCH(QPoint, scroll);
        Window w;
        w.canvas->zoomBy(zoom);
        w.area->horizontalScrollBar()->setValue(scroll.x());
        w.area->verticalScrollBar()->setValue(scroll.y());
        SignalLog log(*w.canvas);
        w.canvas->pendingShape = "rect";
        QTest::keyClick(w.canvas, Qt::Key_Return);
        // Placing emits one selectionChanged and one changed signal, and it disarms the shape.
        QCOMPARE(log.take(), QStringList({ "selectionChanged", "changed" }));
        QCOMPARE(w.canvas->pendingShape, QString());
        const QPointF viewCentre = QRectF(w.area->viewport()->rect()).center() + QPointF(scroll);
        QCOMPARE(w.canvas->diagram().nodes().at(0).box().center(), viewCentre / zoom);
    }

    void tabScrollsTheNodeIntoView()
    {
        Window w;
        w.canvas->diagram().load(array({ node("near", 10, 10), node("far", 1400, 1100) }), {});
        w.canvas->selNode = 0;
        QTest::keyClick(w.canvas, Qt::Key_Tab);
        QCOMPARE(w.canvas->selNode, 1);
        // Loading fitted the view to the diagram; the node is in view at whatever zoom that gave.
        const QRectF box = w.canvas->toWidget(QRectF(1400, 1100, 120, 64));
        const QRectF far(w.canvas->mapTo(w.area->viewport(), box.topLeft().toPoint()), box.size());
        QVERIFY(QRectF(w.area->viewport()->rect()).contains(far));
    }

    // The focus frame is drawn in the palette's highlight colour at the viewport's left edge,
    // halfway down. canvasImage must give the same picture with and without focus, while the
    // on-screen grab loses the frame once focus moves to the first edit.
    void focusFrameStaysOutOfExports()
    {
        Window w;
        w.canvas->diagram().load(readingNodes(), {});
        const QColor frame = w.canvas->palette().color(QPalette::Highlight);
        const QPoint edge(1, w.area->viewport()->height() / 2);
        const QImage focusedExport = canvasImage(*w.canvas);
        QVERIFY(near(w.area->viewport()->grab().toImage().pixel(edge), frame, 24));

        w.before->setFocus();
        QVERIFY(!w.canvas->hasFocus());
        QCOMPARE(canvasImage(*w.canvas), focusedExport);
        QVERIFY(!near(w.area->viewport()->grab().toImage().pixel(edge), frame, 24));
    }
};

int runKeyboardReachTests(int argc, char** argv)
{
    KeyboardReachTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_keyboardreach.moc"
