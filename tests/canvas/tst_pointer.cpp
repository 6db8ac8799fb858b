/*
 * Drives a DrawCanvas through synthetic Qt mouse and wheel events and checks the diagram records,
 * selection indices, mode flags and signals that result. Helpers in the anonymous namespace turn
 * canvas coordinates into widget pixels at the current zoom, so each test can be written in canvas
 * units. Each data-driven slot has a _data slot whose rows QTest feeds to it one at a time. Every
 * test builds a fresh TestCanvas or ScriptedCanvas, loads nodes and edges, and reads signals from
 * a SignalLog whose take() returns what was seen since the previous take(). The suite is started
 * through runPointerTests rather than its own main.
 */
#include "canvastesting.h"
#include "diagramgeometry.h"
#include "recordreaders.h"

#include <QRegularExpression>
#include <QTest>
#include <QWheelEvent>

namespace {

// Widget pixel of a canvas point at the canvas's zoom.
QPoint pixel(const DrawCanvas& canvas, const QPointF& p)
{
    // toPoint rounds to the nearest pixel, so a canvas point only survives the round trip when it
    // lands on a whole pixel; at zoom 2 the half unit 200.5 becomes pixel 401 exactly.
    return canvas.toWidget(p).toPoint();
}

void press(DrawCanvas& canvas, const QPointF& p)
{
    // Presses with no keyboard modifiers; the canvas reads the position back through its own zoom.
    QTest::mousePress(&canvas, Qt::LeftButton, {}, pixel(canvas, p));
}

void move(DrawCanvas& canvas, const QPointF& p)
{
    QTest::mouseMove(&canvas, pixel(canvas, p));
}

// The pointer passing over the canvas with no button held.
void hover(DrawCanvas& canvas, const QPointF& p)
{
    const QPointF at = canvas.toWidget(p);
    // Built by hand so that both the changing button and the held buttons are NoButton, with the
    // global position taken from the widget point.
    QMouseEvent event(QEvent::MouseMove, at, canvas.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&canvas, &event);
}

void release(DrawCanvas& canvas, const QPointF& p)
{
    QTest::mouseRelease(&canvas, Qt::LeftButton, {}, pixel(canvas, p));
}

// The event sequence of a real double click: press, release, double click, release.
void doubleClick(DrawCanvas& canvas, const QPointF& p)
{
    press(canvas, p);
    release(canvas, p);
    QTest::mouseDClick(&canvas, Qt::LeftButton, {}, pixel(canvas, p));
    release(canvas, p);
}

// Sends a wheel event and tells whether the canvas accepted it.
bool wheel(DrawCanvas& canvas, QPoint angleDelta, Qt::KeyboardModifiers modifiers)
{
    // Local and global positions are both (100,100), the pixel delta is empty and the delta is not
    // inverted, so only angleDelta and the modifiers vary between rows.
    QWheelEvent event(QPointF(100, 100), QPointF(100, 100), QPoint(), angleDelta, Qt::NoButton, modifiers,
        Qt::NoScrollPhase, false);
    QApplication::sendEvent(&canvas, &event);
    // The result reflects whether the canvas's handler left the event accepted after sendEvent
    // returns.
    return event.isAccepted();
}

// Takes the record by value and drops the generated id, so records with random ids can be compared
// whole.
QJsonObject withoutId(QJsonObject record)
{
    record.remove("id");
    return record;
}

} // namespace

// Test slots for pointer handling on the canvas: placing pending shapes, selecting, dragging,
// resizing by the corner, connecting, reconnecting, editing text by double click and zooming with
// the wheel.
class PointerTest : public QObject {
    Q_OBJECT

private slots:
    void placingAShape_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QPointF>("click");
        QTest::addColumn<QJsonObject>("expected");
        // Every row expects the top-left at the click minus (60,32), e.g. (200,100) gives
        // (140,68), even for text whose height is 40 rather than 64.
        QTest::newRow("text at (200,100)")
            << "text" << 1.0 << QPointF(200, 100)
            << QJsonObject { { "x", 140 }, { "y", 68 }, { "w", 120 }, { "h", 40 }, { "text", "Text" },
                   { "shape", "text" }, { "fill", "#ffffff" }, { "stroke", "#334155" }, { "fontSize", 14 } };
        QTest::newRow("rect at (200,100)")
            << "rect" << 1.0 << QPointF(200, 100)
            << QJsonObject { { "x", 140 }, { "y", 68 }, { "w", 120 }, { "h", 64 }, { "text", "" },
                   { "shape", "rect" }, { "fill", "#ffffff" }, { "stroke", "#334155" }, { "fontSize", 14 } };
        // At zoom 2 the click (200.5,100.5) maps to whole pixels (401,201), so the half units
        // reach the placed record: 200.5 - 60 = 140.5.
        QTest::newRow("diamond at zoom 2, half units")
            << "diamond" << 2.0 << QPointF(200.5, 100.5)
            << QJsonObject { { "x", 140.5 }, { "y", 68.5 }, { "w", 120 }, { "h", 64 }, { "text", "" },
                   { "shape", "diamond" }, { "fill", "#ffffff" }, { "stroke", "#334155" },
                   { "fontSize", 14 } };
    }

    void placingAShape()
    {
        QFETCH(QString, shape);
        QFETCH(double, zoom);
        QFETCH(QPointF, click);
        QFETCH(QJsonObject, expected);
        TestCanvas canvas;
        canvas.zoomBy(zoom);
        canvas.diagram().load({}, array({ edge("e", "a", "b") }));
        // A selected connector is set up so the test can check that placing a shape clears it.
        canvas.selEdge = 0;
        canvas.pendingShape = shape;
        canvas.setCursor(Qt::CrossCursor);
        SignalLog log(canvas);
        press(canvas, click);
        // Placing happens on the press alone and emits selectionChanged before changed.
        QCOMPARE(log.take(), QStringList({ "selectionChanged", "changed" }));
        QCOMPARE(canvas.diagram().nodes().size(), 1);
        const QJsonObject placed = canvas.diagram().nodes().at(0).record();
        QCOMPARE(withoutId(placed), expected);
        // The generated id must be exactly eight lowercase hex digits.
        QVERIFY(QRegularExpression("^[0-9a-f]{8}$").match(readString(placed, "id")).hasMatch());
        QCOMPARE(canvas.selNode, 0);
        QCOMPARE(canvas.selEdge, -1);
        QVERIFY(canvas.pendingShape.isEmpty());
        QVERIFY(!canvas.dragging);
        QCOMPARE(canvas.cursor().shape(), Qt::ArrowCursor);
        // Moving and releasing after the placing press must neither drag the new node nor emit
        // anything, which shows placing does not start a drag.
        move(canvas, click + QPointF(50, 50));
        release(canvas, click + QPointF(50, 50));
        QCOMPARE(canvas.diagram().nodes().at(0).record(), placed);
        QCOMPARE(log.take(), QStringList());
    }

    void placingOverANodeLeavesItAlone()
    {
        TestCanvas canvas;
        canvas.diagram().load(array({ node("a", 100, 100) }), {});
        canvas.pendingShape = "rect";
        // (160,132) minus (60,32) puts the new rect at (100,100), exactly over node a.
        press(canvas, QPointF(160, 132));
        release(canvas, QPointF(160, 132));
        QCOMPARE(canvas.diagram().nodes().size(), 2);
        QCOMPARE(canvas.diagram().nodes().at(0).record(), node("a", 100, 100));
        QCOMPARE(canvas.selNode, 1);
        // The later node wins the hit test where both cover the point, so the new node at index 1
        // is on top.
        QCOMPARE(canvas.hitTest(QPointF(160, 132)), 1);
    }

    void placingKeepsConnectModeAndItsPick()
    {
        TestCanvas canvas;
        canvas.diagram().load(array({ node("a", 0, 0), node("b", 300, 0) }), {});
        canvas.connectMode = true;
        press(canvas, QPointF(10, 10));
        QCOMPARE(canvas.connectFrom, 0);
        canvas.pendingShape = "rect";
        // With a shape pending, this press places the shape instead of acting as the second
        // connect pick.
        press(canvas, QPointF(600, 600));
        QCOMPARE(canvas.diagram().nodes().size(), 3);
        QVERIFY(canvas.connectMode);
        QCOMPARE(canvas.connectFrom, 0);
        // The first pick of a survived the placing, so this press completes the connector a to b.
        press(canvas, QPointF(310, 10));
        QCOMPARE(canvas.diagram().edges().size(), 1);
        QCOMPARE(readString(canvas.diagram().edges().at(0).record(), "from"), QString("a"));
        QCOMPARE(readString(canvas.diagram().edges().at(0).record(), "to"), QString("b"));
    }

    void pressAndReleaseSignals_data()
    {
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<QStringList>("onPress");
        QTest::addColumn<QStringList>("onRelease");
        QTest::addColumn<int>("selNode");
        QTest::addColumn<int>("selEdge");
        // Nodes A (0,100) and B (300,100) joined by a connector along y = 132.
        QTest::newRow("node") << QPointF(10, 110) << QStringList { "selectionChanged" }
                              << QStringList { "changed" } << 0 << -1;
        // (210,135) lies 3 units below the connector, inside its hit tolerance.
        QTest::newRow("connector") << QPointF(210, 135) << QStringList { "selectionChanged" } << QStringList()
                                   << -1 << 0;
        QTest::newRow("empty space") << QPointF(800, 800) << QStringList { "selectionChanged" }
                                     << QStringList() << -1 << -1;
    }

    void pressAndReleaseSignals()
    {
        QFETCH(QPointF, at);
        QFETCH(QStringList, onPress);
        QFETCH(QStringList, onRelease);
        QFETCH(int, selNode);
        QFETCH(int, selEdge);
        TestCanvas canvas;
        canvas.diagram().load(
            array({ node("a", 0, 100), node("b", 300, 100) }), array({ edge("e", "a", "b") }));
        SignalLog log(canvas);
        press(canvas, at);
        QCOMPARE(log.take(), onPress);
        QCOMPARE(canvas.selNode, selNode);
        QCOMPARE(canvas.selEdge, selEdge);
        release(canvas, at);
        QCOMPARE(log.take(), onRelease);
        QVERIFY(!canvas.dragging);
    }

    // A container listed last still lies under the nodes in it and the connectors between them.
    void containersAreHitLast_data()
    {
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<int>("selNode");
        QTest::addColumn<int>("selEdge");
        // Node a is index 0 and the lane is index 2, yet a point inside both selects a.
        QTest::newRow("node in it") << QPointF(10, 110) << 0 << -1;
        // (210,133) is inside the lane but 1 unit from the connector, which wins over the
        // container.
        QTest::newRow("connector over it") << QPointF(210, 133) << -1 << 0;
        // (200,190) lies inside the lane (y 60 to 210) but below both nodes (y 100 to 164), so
        // only the container is hit.
        QTest::newRow("the container") << QPointF(200, 190) << 2 << -1;
        QTest::newRow("outside") << QPointF(800, 800) << -1 << -1;
    }

    void containersAreHitLast()
    {
        QFETCH(QPointF, at);
        QFETCH(int, selNode);
        QFETCH(int, selEdge);
        // The lane spans x -20 to 440 and y 60 to 210, enclosing both nodes and the connector.
        QJsonObject lane = node("lane", -20, 60, 460, 150);
        lane.insert("container", true);
        TestCanvas canvas;
        canvas.diagram().load(
            array({ node("a", 0, 100), node("b", 300, 100), lane }), array({ edge("e", "a", "b") }));
        press(canvas, at);
        QCOMPARE(canvas.selNode, selNode);
        QCOMPARE(canvas.selEdge, selEdge);
        release(canvas, at);
    }

    void dragMovesWithoutSignalsUntilRelease()
    {
        TestCanvas canvas;
        QJsonObject record = node("a", 10, 10);
        record.insert("z", 5);
        canvas.diagram().load(array({ record }), {});
        SignalLog log(canvas);
        press(canvas, QPointF(20, 20));
        // Discards the press's selectionChanged so only the drag's signals are checked.
        log.take();
        move(canvas, QPointF(25, 30));
        move(canvas, QPointF(45, 27));
        QCOMPARE(log.take(), QStringList());
        release(canvas, QPointF(45, 27));
        QCOMPARE(log.take(), QStringList { "changed" });
        // The pointer moved from (20,20) to (45,27), a delta of (25,7), so the node goes from
        // (10,10) to (35,17); the extra key z stays.
        record.insert("x", 35);
        record.insert("y", 17);
        QCOMPARE(canvas.diagram().nodes().at(0).record(), record);
    }

    void dragByCorner_data()
    {
        QTest::addColumn<QPointF>("start");
        QTest::addColumn<QList<QPointF>>("steps");
        QTest::addColumn<QRectF>("box");
        // Node a spans (0,0) to (120,64); pressing (110,54), 10 units inside the corner, resizes.
        // Dragging 100 left would leave width 20, held at the minimum 40.
        QTest::newRow("left 100 stops at 40")
            << QPointF(110, 54) << QList<QPointF> { QPointF(10, 54) } << QRectF(0, 0, 40, 64);
        // Resizing applies each move's delta to the already limited size: 40 plus 100 gives 140,
        // not the original 120.
        QTest::newRow("left 100, back right 100")
            << QPointF(110, 54) << QList<QPointF> { QPointF(10, 54), QPointF(110, 54) }
            << QRectF(0, 0, 140, 64);
        // Height 64 - 100 is held at the minimum 28.
        QTest::newRow("up 100 stops at 28")
            << QPointF(110, 54) << QList<QPointF> { QPointF(110, -46) } << QRectF(0, 0, 120, 28);
        // Delta (31,17) from (119,63) gives 120 + 31 = 151 by 64 + 17 = 81.
        QTest::newRow("grow both") << QPointF(119, 63) << QList<QPointF> { QPointF(150, 80) }
                                   << QRectF(0, 0, 151, 81);
        // (105,54) is 15 units left of the corner x 120, outside the resize area, so the press
        // moves the node; delta (5,10) shifts it to (5,10) with size unchanged.
        QTest::newRow("15 left of the corner moves")
            << QPointF(105, 54) << QList<QPointF> { QPointF(110, 64) } << QRectF(5, 10, 120, 64);
    }

    void dragByCorner()
    {
        QFETCH(QPointF, start);
        QFETCH(QList<QPointF>, steps);
        QFETCH(QRectF, box);
        TestCanvas canvas;
        QJsonObject record = node("a", 0, 0);
        record.insert("z", "kept");
        canvas.diagram().load(array({ record }), {});
        press(canvas, start);
        for (const QPointF& step : steps)
            move(canvas, step);
        release(canvas, steps.last());
        const QJsonObject result = canvas.diagram().nodes().at(0).record();
        QCOMPARE(nodeBox(result), box);
        // A string value for z checks that resizing keeps an unknown key of any type.
        QCOMPARE(result.value("z").toString(), QString("kept"));
        // The same key count shows resizing neither adds nor drops keys.
        QCOMPARE(result.size(), record.size());
    }

    void zoomScalesTheHitAreas_data()
    {
        QTest::addColumn<QPoint>("widgetPixel");
        QTest::addColumn<int>("selEdge");
        QTest::addColumn<bool>("resizing");
        // At zoom 2 the connector y = 132 lies on pixel row 264, the corner of A at (240, 328).
        QTest::newRow("15 px from the connector") << QPoint(420, 279) << 0 << false;
        QTest::newRow("16 px from the connector") << QPoint(420, 280) << -1 << false;
        // Node A's corner (120,164) is pixel (240,328); 27 px is 13.5 units and starts a resize,
        // while 28 px, 14 units, does not.
        QTest::newRow("27 px inside the corner") << QPoint(213, 301) << -1 << true;
        QTest::newRow("28 px inside the corner") << QPoint(212, 301) << -1 << false;
    }

    void zoomScalesTheHitAreas()
    {
        QFETCH(QPoint, widgetPixel);
        QFETCH(int, selEdge);
        QFETCH(bool, resizing);
        TestCanvas canvas;
        canvas.zoomBy(2);
        canvas.diagram().load(
            array({ node("a", 0, 100), node("b", 300, 100) }), array({ edge("e", "a", "b") }));
        // Pressed at a raw widget pixel so the tolerances are checked in pixels rather than in
        // rounded canvas units.
        QTest::mousePress(&canvas, Qt::LeftButton, {}, widgetPixel);
        QCOMPARE(canvas.selEdge, selEdge);
        QCOMPARE(canvas.resizing, resizing);
    }

    void connecting_data()
    {
        QTest::addColumn<QList<QPointF>>("presses");
        QTest::addColumn<QStringList>("ends");
        // A at (0,0), B at (300,0).
        const QPointF a(10, 10), b(310, 10), empty(800, 800);
        // Node a spans x 0 to 120 and b spans x 300 to 420, so each press point is 10 units inside
        // a node.
        QTest::newRow("A then B") << QList<QPointF> { a, b } << QStringList { "a", "b" };
        // A press on empty space between picks does not end connect mode.
        QTest::newRow("A, empty, A, B") << QList<QPointF> { a, empty, a, b } << QStringList { "a", "b" };
        QTest::newRow("B then A") << QList<QPointF> { b, a } << QStringList { "b", "a" };
        // Picking the same node twice makes no connector and leaves connect mode on.
        QTest::newRow("A, A: nothing") << QList<QPointF> { a, a } << QStringList();
        QTest::newRow("empty only") << QList<QPointF> { empty, empty } << QStringList();
    }

    void connecting()
    {
        QFETCH(QList<QPointF>, presses);
        QFETCH(QStringList, ends);
        TestCanvas canvas;
        canvas.diagram().load(array({ node("a", 0, 0), node("b", 300, 0) }), {});
        canvas.connectMode = true;
        canvas.setCursor(Qt::PointingHandCursor);
        SignalLog log(canvas);
        for (const QPointF& p : presses) {
            press(canvas, p);
            release(canvas, p);
        }
        // Presses in connect mode pick nodes without selecting them.
        QCOMPARE(canvas.selNode, -1);
        if (ends.isEmpty()) {
            QCOMPARE(canvas.diagram().edges().size(), 0);
            QCOMPARE(log.take(), QStringList());
            QVERIFY(canvas.connectMode);
            return;
        }
        // A finished connection emits changed alone, with no selectionChanged.
        QCOMPARE(log.take(), QStringList { "changed" });
        QCOMPARE(canvas.diagram().edges().size(), 1);
        const QJsonObject made = canvas.diagram().edges().at(0).record();
        // keys() is sorted, so this checks the connector record has exactly these four keys and no
        // ports.
        QCOMPARE(made.keys(), QStringList({ "from", "id", "label", "to" }));
        QCOMPARE(made.value("from").toString(), ends.at(0));
        QCOMPARE(made.value("to").toString(), ends.at(1));
        QCOMPARE(made.value("label").toString(), QString(""));
        QCOMPARE(made.value("id").toString().size(), 8);
        QVERIFY(!canvas.connectMode);
        QCOMPARE(canvas.connectFrom, -1);
        QCOMPARE(canvas.cursor().shape(), Qt::ArrowCursor);
        // Connect mode has ended: the next press selects.
        press(canvas, QPointF(310, 10));
        // A press on a node without release emits only selectionChanged.
        QCOMPARE(log.take(), QStringList { "selectionChanged" });
        QCOMPARE(canvas.selNode, 1);
    }

    void hoverShowsConnectionPoints_data()
    {
        QTest::addColumn<QList<QPointF>>("moves");
        QTest::addColumn<int>("hovered");
        QTest::newRow("none yet") << QList<QPointF> {} << -1;
        QTest::newRow("over a shape") << QList<QPointF> { { 60, 30 } } << 0;
        QTest::newRow("over another") << QList<QPointF> { { 60, 30 }, { 350, 30 } } << 1;
        // (124,32) is 4 units right of a's right edge, level with its right-middle point (120,32),
        // so a stays hovered.
        QTest::newRow("just outside, at its point") << QList<QPointF> { { 60, 30 }, { 124, 32 } } << 0;
        // (124,10) is just as far outside a but near none of its points, so nothing is hovered.
        QTest::newRow("just outside, at no point") << QList<QPointF> { { 60, 30 }, { 124, 10 } } << -1;
        QTest::newRow("empty space") << QList<QPointF> { { 60, 30 }, { 200, 200 } } << -1;
    }

    void hoverShowsConnectionPoints()
    {
        QFETCH(QList<QPointF>, moves);
        QFETCH(int, hovered);
        TestCanvas canvas;
        canvas.diagram().load(array({ node("a", 0, 0), node("b", 300, 0) }), {});
        SignalLog log(canvas);
        for (const QPointF& p : moves)
            hover(canvas, p);
        QCOMPARE(canvas.hoveredNode(), hovered);
        QCOMPARE(log.take(), QStringList());
        // Hovering must leave both the signal log and the undo history empty.
        QCOMPARE(canvas.diagram().history().count(), 0);
    }

    void dragToConnect_data()
    {
        QTest::addColumn<QPointF>("drop");
        QTest::addColumn<QJsonObject>("expected"); // empty: no connector
        // fromPort gives the point as fractions of the node box: x 1, y 0.5 is the right-middle of
        // a, at (120,32).
        const QJsonObject fromRight { { "from", "a" }, { "label", "" }, { "fromPort", QJsonObject { { "x", 1 }, { "y", 0.5 } } } };
        auto with = [fromRight](const QJsonObject& more) {
            QJsonObject record = fromRight;
            for (auto it = more.begin(); it != more.end(); ++it)
                record.insert(it.key(), it.value());
            return record;
        };
        // (303,30) is within a few units of b's left-middle point (300,32), which gives toPort x
        // 0, y 0.5.
        QTest::newRow("onto a connection point")
            << QPointF(303, 30) << with({ { "to", "b" }, { "toPort", QJsonObject { { "x", 0 }, { "y", 0.5 } } } });
        // (360,40) is inside b but far from its points, so the connector attaches to b without a
        // port.
        QTest::newRow("onto the shape, floating") << QPointF(360, 40) << with({ { "to", "b" } });
        // Dropped on empty space, the connector keeps an empty to and stores the drop position as
        // toPoint.
        QTest::newRow("onto empty space, loose")
            << QPointF(200, 200) << with({ { "to", "" }, { "toPoint", QJsonObject { { "x", 200 }, { "y", 200 } } } });
        QTest::newRow("back onto its own shape") << QPointF(60, 40) << QJsonObject();
        // Releasing where the press began counts as no drag and creates nothing.
        QTest::newRow("no drag") << QPointF(120, 32) << QJsonObject();
    }

    void dragToConnect()
    {
        QFETCH(QPointF, drop);
        QFETCH(QJsonObject, expected);
        TestCanvas canvas;
        canvas.diagram().load(array({ node("a", 0, 0), node("b", 300, 0) }), {});
        // The pointer first hovers over a and then onto its right-middle point before pressing
        // there, as a real pointer would.
        hover(canvas, QPointF(60, 30));
        hover(canvas, QPointF(120, 32));
        SignalLog log(canvas);
        press(canvas, QPointF(120, 32));
        // Halfway through the drag the preview line still starts at the grabbed point.
        move(canvas, (QPointF(120, 32) + drop) / 2);
        QCOMPARE(canvas.connectorDragLine().p1(), QPointF(120, 32));
        move(canvas, drop);
        release(canvas, drop);
        // Release clears the preview line in every row.
        QVERIFY(canvas.connectorDragLine().isNull());
        QCOMPARE(canvas.selNode, -1);
        if (expected.isEmpty()) {
            QCOMPARE(canvas.diagram().edges().size(), 0);
            QCOMPARE(canvas.diagram().history().count(), 0);
            QCOMPARE(log.take(), QStringList());
            return;
        }
        // A created connector is selected before the change is reported, so selectionChanged comes
        // first.
        QCOMPARE(log.take(), QStringList({ "selectionChanged", "changed" }));
        QCOMPARE(canvas.diagram().edges().size(), 1);
        QCOMPARE(withoutId(canvas.diagram().edges().at(0).record()), expected);
        QCOMPARE(canvas.selEdge, 0);
        // One step of history.
        QCOMPARE(canvas.diagram().history().count(), 1);
        canvas.undo();
        QCOMPARE(canvas.diagram().edges().size(), 0);
    }

    void reconnect_data()
    {
        QTest::addColumn<QPointF>("grab");
        QTest::addColumn<QPointF>("drop");
        QTest::addColumn<QJsonObject>("expected"); // empty: unchanged
        // (300,32) is the end of the connector at b's left-middle point; (361,201) is near c's
        // top-middle point (360,200), which gives toPort x 0.5, y 0.
        QTest::newRow("end onto a connection point")
            << QPointF(300, 32) << QPointF(361, 201)
            << QJsonObject { { "from", "a" }, { "to", "c" }, { "toPort", QJsonObject { { "x", 0.5 }, { "y", 0 } } } };
        QTest::newRow("end onto a shape") << QPointF(300, 32) << QPointF(330, 230)
                                          << QJsonObject { { "from", "a" }, { "to", "c" } };
        QTest::newRow("end onto empty space")
            << QPointF(300, 32) << QPointF(600, 400)
            << QJsonObject { { "from", "a" }, { "to", "" }, { "toPoint", QJsonObject { { "x", 600 }, { "y", 400 } } } };
        // (120,32) is the connector's start at a, so dropping it on c replaces from and leaves to
        // as b.
        QTest::newRow("start onto a shape") << QPointF(120, 32) << QPointF(330, 230)
                                            << QJsonObject { { "from", "c" }, { "to", "b" } };
        // Moving the end onto the shape the connector starts from is refused and leaves the record
        // unchanged.
        QTest::newRow("end onto the start's shape") << QPointF(300, 32) << QPointF(60, 40) << QJsonObject();
        // (340,40) is back inside b, so the record stays the same and no history step is added.
        QTest::newRow("end back where it was") << QPointF(300, 32) << QPointF(340, 40) << QJsonObject();
    }

    void reconnect()
    {
        QFETCH(QPointF, grab);
        QFETCH(QPointF, drop);
        QFETCH(QJsonObject, expected);
        TestCanvas canvas;
        canvas.diagram().load(
            array({ node("a", 0, 0), node("b", 300, 0), node("c", 300, 200) }), array({ edge("e", "a", "b") }));
        const QJsonObject before = canvas.diagram().edges().at(0).record();
        // The connector is selected first so its ends can be grabbed.
        canvas.selEdge = 0;
        SignalLog log(canvas);
        press(canvas, grab);
        move(canvas, drop);
        release(canvas, drop);
        QCOMPARE(canvas.selEdge, 0);
        if (expected.isEmpty()) {
            QCOMPARE(canvas.diagram().edges().at(0).record(), before);
            QCOMPARE(canvas.diagram().history().count(), 0);
            QCOMPARE(log.take(), QStringList());
            return;
        }
        // The label is not part of each row, so it is copied from the loaded record before
        // comparing.
        expected.insert("label", before.value("label"));
        QCOMPARE(withoutId(canvas.diagram().edges().at(0).record()), expected);
        QCOMPARE(log.take(), QStringList { "changed" });
        QCOMPARE(canvas.diagram().history().count(), 1);
        canvas.undo();
        QCOMPARE(canvas.diagram().edges().at(0).record(), before);
    }

    void staleFirstPickCountsAsNoPick_data()
    {
        QTest::addColumn<int>("connectFrom");
        // With two nodes, indices 2 and 57 both point past the end and must be treated as no pick.
        QTest::newRow("one past the end") << 2;
        QTest::newRow("far past the end") << 57;
    }

    void staleFirstPickCountsAsNoPick()
    {
        QFETCH(int, connectFrom);
        TestCanvas canvas;
        canvas.diagram().load(array({ node("a", 0, 0), node("b", 300, 0) }), {});
        canvas.connectMode = true;
        canvas.connectFrom = connectFrom;
        SignalLog log(canvas);
        // This press becomes the first pick (b, index 1) instead of pairing with the stale index;
        // no signal is emitted.
        press(canvas, QPointF(310, 10));
        QCOMPARE(canvas.connectFrom, 1);
        QCOMPARE(canvas.diagram().edges().size(), 0);
        QCOMPARE(log.take(), QStringList());
        // Picks happen on press, so no release is needed between these two presses.
        press(canvas, QPointF(10, 10));
        QCOMPARE(canvas.diagram().edges().size(), 1);
        QCOMPARE(readString(canvas.diagram().edges().at(0).record(), "from"), QString("b"));
        QCOMPARE(readString(canvas.diagram().edges().at(0).record(), "to"), QString("a"));
    }

    void firstPickOfADeletedNode()
    {
        TestCanvas canvas;
        canvas.diagram().load(array({ node("a", 0, 0), node("b", 300, 0), node("c", 600, 0) }), {});
        // The click selects c so that deleteSelected removes it later.
        press(canvas, QPointF(610, 10));
        release(canvas, QPointF(610, 10));
        canvas.connectMode = true;
        canvas.connectFrom = -1;
        press(canvas, QPointF(610, 10)); // picks C, index 2
        QCOMPARE(canvas.connectFrom, 2);
        // Removing c leaves two nodes, so connectFrom 2 now points past the end.
        canvas.deleteSelected();
        press(canvas, QPointF(10, 10)); // C is gone: this is a first pick
        QCOMPARE(canvas.diagram().edges().size(), 0);
        press(canvas, QPointF(310, 10));
        QCOMPARE(canvas.diagram().edges().size(), 1);
        QCOMPARE(readString(canvas.diagram().edges().at(0).record(), "from"), QString("a"));
    }

    void doubleClickEditsText_data()
    {
        QTest::addColumn<bool>("connectMode");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<QString>("text");
        QTest::newRow("accepted") << false << true << "Start\nhere" << QPointF(20, 20)
                                  << QStringList { "old" } << "Start\nhere";
        QTest::newRow("accepted empty")
            << false << true << "" << QPointF(20, 20) << QStringList { "old" } << "";
        QTest::newRow("cancelled") << false << false << "ignored" << QPointF(20, 20) << QStringList { "old" }
                                   << "old";
        // A double click on empty space asks nothing and leaves the text alone.
        QTest::newRow("empty space") << false << true << "x" << QPointF(500, 500) << QStringList() << "old";
        // In connect mode the double click still edits, and the press before it picks a as the
        // first end.
        QTest::newRow("connect mode")
            << true << true << "new" << QPointF(20, 20) << QStringList { "old" } << "new";
    }

    void doubleClickEditsText()
    {
        QFETCH(bool, connectMode);
        QFETCH(bool, accept);
        QFETCH(QString, answer);
        QFETCH(QPointF, at);
        QFETCH(QStringList, asked);
        QFETCH(QString, text);
        ScriptedCanvas canvas;
        QJsonObject record = node("a", 0, 0);
        record.insert("text", "old");
        record.insert("z", 5);
        canvas.diagram().load(array({ record }), {});
        canvas.connectMode = connectMode;
        canvas.accept = accept;
        canvas.answer = answer;
        SignalLog log(canvas);
        press(canvas, at);
        release(canvas, at);
        // Drops the click's signals so only the double click's signals are compared.
        log.take();
        QTest::mouseDClick(&canvas, Qt::LeftButton, {}, pixel(canvas, at));
        QCOMPARE(canvas.asked, asked);
        // A changed signal is expected only when the canvas asked and the answer was accepted.
        const bool edited = accept && !asked.isEmpty();
        QCOMPARE(log.take(), edited ? QStringList { "changed" } : QStringList());
        record.insert("text", text);
        QCOMPARE(canvas.diagram().nodes().at(0).record(), record);
        if (connectMode)
            QCOMPARE(canvas.connectFrom, 0);
    }

    void doubleClickSequenceSignals()
    {
        ScriptedCanvas canvas;
        canvas.diagram().load(array({ node("a", 0, 0) }), {});
        canvas.answer = "Hello";
        SignalLog log(canvas);
        doubleClick(canvas, QPointF(30, 30));
        // Across the four events only one selectionChanged and two changed are expected, one of
        // the changed coming with the edited text.
        QCOMPARE(log.take(), QStringList({ "selectionChanged", "changed", "changed" }));
        QCOMPARE(readString(canvas.diagram().nodes().at(0).record(), "text"), QString("Hello"));
    }

    void wheelZoom_data()
    {
        QTest::addColumn<QPoint>("angleDelta");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("accepted");
        // Ctrl with a positive vertical delta zooms in by one step of 1.1, growing 1600 by 1200 to
        // 1760 by 1320.
        QTest::newRow("ctrl away") << QPoint(0, 120) << Qt::KeyboardModifiers(Qt::ControlModifier) << 1.1
                                   << QSize(1760, 1320) << true;
        // A delta of 1 still gives a full step, so the step does not scale with the delta.
        QTest::newRow("ctrl away, tiny delta")
            << QPoint(0, 1) << Qt::KeyboardModifiers(Qt::ControlModifier) << 1.1 << QSize(1760, 1320) << true;
        // -360 is three notches, yet the zoom changes by a single step: 1600 / 1.1 = 1454.5 and
        // 1200 / 1.1 = 1090.9 are expected as 1454 by 1090.
        QTest::newRow("ctrl towards") << QPoint(0, -360) << Qt::KeyboardModifiers(Qt::ControlModifier)
                                      << 1 / 1.1 << QSize(1454, 1090) << true;
        // A purely horizontal delta with Ctrl is expected to zoom out by one step.
        QTest::newRow("ctrl horizontal only") << QPoint(120, 0) << Qt::KeyboardModifiers(Qt::ControlModifier)
                                              << 1 / 1.1 << QSize(1454, 1090) << true;
        QTest::newRow("ctrl+shift away")
            << QPoint(0, 120) << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier) << 1.1
            << QSize(1760, 1320) << true;
        // Without Ctrl the event is left unaccepted and zoom and size stay at 1.0 and 1600 by
        // 1200.
        QTest::newRow("no ctrl scrolls")
            << QPoint(0, 120) << Qt::KeyboardModifiers() << 1.0 << QSize(1600, 1200) << false;
    }

    void wheelZoom()
    {
        QFETCH(QPoint, angleDelta);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(double, zoom);
        QFETCH(QSize, size);
        QFETCH(bool, accepted);
        TestCanvas canvas;
        canvas.diagram().load(array({ node("a", 0, 0) }), {});
        SignalLog log(canvas);
        QCOMPARE(wheel(canvas, angleDelta, modifiers), accepted);
        QCOMPARE(canvas.zoom, zoom);
        QCOMPARE(canvas.size(), size);
        // Zooming emits neither selectionChanged nor changed.
        QCOMPARE(log.take(), QStringList());
    }

    void unknownKeysSurviveEveryEdit()
    {
        ScriptedCanvas canvas;
        QJsonObject record = node("a", 0, 0);
        record.insert("z", 5);
        record.insert("note", QJsonObject { { "by", "import" } });
        canvas.diagram().load(array({ record }), {});
        canvas.answer = "Edited";
        // Moving from (10,10) to (20,30) shifts the node from (0,0) to (10,20).
        press(canvas, QPointF(10, 10));
        move(canvas, QPointF(20, 30));
        release(canvas, QPointF(20, 30));
        // The box now ends at (130,84); (125,79) is 5 units inside that corner, so the drag to
        // (135,89) resizes by 10 each way to 130 by 74.
        press(canvas, QPointF(125, 79));
        move(canvas, QPointF(135, 89));
        release(canvas, QPointF(135, 89));
        canvas.setFillOfSelected("#fde7d3");
        // (50,50) lies inside the moved and resized box, so the double click edits this node.
        doubleClick(canvas, QPointF(50, 50));
        record.insert("x", 10);
        record.insert("y", 20);
        record.insert("w", 130);
        record.insert("h", 74);
        record.insert("fill", "#fde7d3");
        record.insert("text", "Edited");
        // After move, resize, fill change and text edit, the keys z and note are still present and
        // unchanged.
        QCOMPARE(canvas.diagram().nodes().at(0).record(), record);
    }
};

// Runs every slot of PointerTest with the given command-line arguments and returns QTest's result,
// nonzero when a test fails.
int runPointerTests(int argc, char** argv)
{
    PointerTest test;
    // qExec runs the slots in declaration order, each _data slot before its test.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pointer.moc"
