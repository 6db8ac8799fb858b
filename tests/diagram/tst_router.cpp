/*
 * Tests the orthogonal router and connector path building against fixed layouts.
 * routesGoAroundShapes turns each row's shapes into diagram nodes through nodesOf, routes between
 * the boxes of shapes 0 and 1 with free ports, and checks the result with the helper predicates
 * below. Those checks are: every leg is horizontal or vertical, both ends sit on box sides and
 * leave them at right angles, non-container shapes clear of the ends are avoided, the bend count
 * is exact, and the route does not change when the node list is reversed. fixedAndLooseEnds
 * compares exact polylines with no obstacles. pathsFollowTheRouting parses edge JSON into
 * DiagramEdge records and checks the points and curved flag that connectorPath produces.
 */
#include "connectorpath.h"
#include "diagramgeometry.h"
#include "orthogonalrouter.h"
#include "recordbuilder.h"
#include "shapeobstacles.h"

#include <QJsonDocument>
#include <QTest>
#include <algorithm>

namespace {

// One row entry: a box and whether nodesOf builds it as a container node.
struct Shape {
    QRectF box;
    bool container = false;
};

// Node ids are the list indices as strings, so shape i becomes node "i", and list order is kept.
QList<DiagramNode> nodesOf(const QList<Shape>& shapes)
{
    QList<DiagramNode> nodes;
    for (int i = 0; i < shapes.size(); ++i) {
        NodeBuilder node(QString::number(i), "rect", shapes.at(i).box);
        if (shapes.at(i).container)
            node.container();
        nodes.append(node.node());
    }
    return nodes;
}

// Each pair of consecutive points must share x or y exactly, so a leg that is diagonal by any
// amount fails. A route of zero or one point passes.
bool orthogonal(const QPolygonF& route)
{
    for (int i = 0; i + 1 < route.size(); ++i)
        if (route.at(i).x() != route.at(i + 1).x() && route.at(i).y() != route.at(i + 1).y())
            return false;
    return true;
}

// Whether a segment of the route runs through the inside of the box (its sides excluded).
bool crosses(const QPolygonF& route, const QRectF& box)
{
    // Shrinking by half a unit lets legs lying on a side pass. For the box (150,-20,80,100) the
    // inside runs from x 150.5 to 229.5, so a vertical leg at x = 150 does not count as crossing.
    const QRectF inside = box.adjusted(0.5, 0.5, -0.5, -0.5);
    for (int i = 0; i + 1 < route.size(); ++i) {
        // Normalizing keeps left <= right for legs drawn leftward or upward. A straight leg gives
        // a zero-width or zero-height rectangle, which the inclusive comparisons still test.
        const QRectF segment = QRectF(route.at(i), route.at(i + 1)).normalized();
        if (segment.right() >= inside.left() && segment.left() <= inside.right()
            && segment.bottom() >= inside.top() && segment.top() <= inside.bottom())
            return true;
    }
    return false;
}

// True when the point lies on the box outline: on the left or right edge within the vertical span,
// or on the top or bottom edge within the horizontal span. Exact comparisons are used.
bool onSideOf(const QPointF& p, const QRectF& box)
{
    const bool xOnSide = p.x() == box.left() || p.x() == box.right();
    const bool yOnSide = p.y() == box.top() || p.y() == box.bottom();
    return (xOnSide && p.y() >= box.top() && p.y() <= box.bottom())
        || (yOnSide && p.x() >= box.left() && p.x() <= box.right());
}

// Whether the route's first (or last) leg leaves the box at right angles to the side it
// starts on.
bool leavesAtRightAngles(const QPointF& end, const QPointF& next, const QRectF& box)
{
    // A point on the left or right edge, corners included, must leave horizontally and outward.
    // Any other point is treated as lying on the top or bottom edge and must leave vertically, up
    // from the top or down from the bottom. For example, (100,30) on a's right side passes with a
    // next point of (112,30).
    if (end.x() == box.left() || end.x() == box.right())
        return end.y() == next.y() && (end.x() == box.left() ? next.x() < end.x() : next.x() > end.x());
    return end.x() == next.x() && (end.y() == box.top() ? next.y() < end.y() : next.y() > end.y());
}

} // namespace

// Registering both types lets them be columns in the QTest data tables.
Q_DECLARE_METATYPE(Shape)
Q_DECLARE_METATYPE(RouteEnd)

class RouterTest : public QObject {
    Q_OBJECT

private slots:
    // Shapes 0 and 1 are the ends; every other shape but a container holding an end is
    // kept clear of unless the layout leaves no way around.
    void routesGoAroundShapes_data()
    {
        QTest::addColumn<QList<Shape>>("shapes");
        // mayCross turns off the avoidance check for the row; bends is the exact number of
        // interior route points.
        QTest::addColumn<bool>("mayCross");
        QTest::addColumn<int>("bends");
        const QRectF a(0, 0, 100, 60);
        const QRectF b(300, 0, 100, 60);
        // The vertical spans overlap, so the right side of a faces the left side of b with no
        // bend.
        QTest::newRow("side by side") << QList<Shape> { { a }, { b } } << false << 0;
        QTest::newRow("one below and aside")
            << QList<Shape> { { a }, { QRectF(200, 200, 100, 60) } } << false << 1;
        QTest::newRow("a shape in the way")
            << QList<Shape> { { a }, { b }, { QRectF(150, -20, 80, 100) } } << false << 2;
        QTest::newRow("a wall reaching past the near region")
            << QList<Shape> { { a }, { b }, { QRectF(180, -200, 40, 460) } } << false << 2;
        QTest::newRow("several in the way")
            << QList<Shape> { { a }, { QRectF(600, 300, 100, 60) }, { QRectF(150, 0, 60, 60) },
                   { QRectF(300, 150, 80, 80) }, { QRectF(450, 250, 60, 200) }, { QRectF(120, 120, 40, 40) } }
            << false << 2;
        // The container holds both ends, so only the inner shape at index 3 must be avoided.
        QTest::newRow("nested in a container") << QList<Shape> { { a }, { b },
            { QRectF(-50, -50, 500, 200), true }, { QRectF(150, -20, 80, 100) } }
                                               << false << 2;
        // The straight line at mid-height passes through the container. The row allows that and
        // expects no bend.
        QTest::newRow("a container holding neither end")
            << QList<Shape> { { a }, { b }, { QRectF(140, -100, 120, 260), true } } << true << 0;
        // All four outer shapes are containers, so the route may cross lane borders. One elbow
        // joins the two lanes.
        QTest::newRow("ends in two lanes of a pool") << QList<Shape> { { QRectF(40, 20, 100, 60) },
            { QRectF(240, 320, 100, 60) }, { QRectF(0, 0, 600, 400), true }, { QRectF(0, 0, 600, 100), true },
            { QRectF(0, 100, 600, 200), true }, { QRectF(0, 300, 600, 100), true } }
                                                     << true << 1;
        QTest::newRow("overlapping ends") << QList<Shape> { { a }, { QRectF(50, 30, 100, 60) } } << true << 3;
        QTest::newRow("a shape overlapping an end")
            << QList<Shape> { { a }, { b }, { QRectF(80, 20, 60, 60) } } << true << 0;
        // Four bars enclose a completely, so the row expects a straight route through the ring.
        QTest::newRow("no way around: a closed ring") << QList<Shape> { { a }, { b },
            { QRectF(-40, -40, 200, 20) }, { QRectF(-40, 80, 200, 20) }, { QRectF(-40, -40, 20, 140) },
            { QRectF(140, -40, 20, 140) } } << true << 0;
    }

    void routesGoAroundShapes()
    {
        QFETCH(QList<Shape>, shapes);
        QFETCH(bool, mayCross);
        QFETCH(int, bends);
        const QList<DiagramNode> nodes = nodesOf(shapes);
        const ShapeObstacles obstacles(nodes);
        // No port is given, so the router chooses the sides at each end.
        const RouteEnd from { shapes.at(0).box, std::nullopt };
        const RouteEnd to { shapes.at(1).box, std::nullopt };
        const QPolygonF route = routeOrthogonal(from, to, obstacles);
        // Checked first because the lines below read at(1) and at(size - 2).
        QVERIFY2(route.size() >= 2, "a route always comes back");
        QVERIFY(orthogonal(route));
        QVERIFY(onSideOf(route.first(), from.box));
        QVERIFY(onSideOf(route.last(), to.box));
        QVERIFY(leavesAtRightAngles(route.first(), route.at(1), from.box));
        QVERIFY(leavesAtRightAngles(route.last(), route.at(route.size() - 2), to.box));
        if (!mayCross) {
            for (int i = 2; i < shapes.size(); ++i) {
                // Any overlap with an end box counts as holding it, whether the shape contains the
                // end or only touches it.
                const bool holdsAnEnd
                    = shapes.at(i).box.intersects(from.box) || shapes.at(i).box.intersects(to.box);
                if (!holdsAnEnd && !shapes.at(i).container)
                    QVERIFY2(
                        !crosses(route, shapes.at(i).box), qPrintable(QString("crosses shape %1").arg(i)));
            }
        }
        // The failure message prints the actual route so a wrong bend count can be read off
        // directly.
        QVERIFY2(route.size() - 2 == bends,
            qPrintable(QString("%1 bends: %2").arg(route.size() - 2).arg(QTest::toString(route))));
        // The same layout, its shapes listed the other way round, routes the same.
        QList<DiagramNode> reversed = nodes;
        // Ids keep their original indices, so only the order of the obstacles changes. The exact
        // comparison requires the router not to depend on that order.
        std::reverse(reversed.begin(), reversed.end());
        QCOMPARE(routeOrthogonal(from, to, ShapeObstacles(reversed)), route);
    }

    void fixedAndLooseEnds_data()
    {
        QTest::addColumn<RouteEnd>("from");
        QTest::addColumn<RouteEnd>("to");
        QTest::addColumn<QPolygonF>("route");
        const QRectF a(0, 0, 100, 60);
        const QRectF b(300, 0, 100, 60);
        // The port is a fraction of the box: (0.5, 0) on a gives (50,0). Both ends step 12 units
        // out from their top sides and are joined at y = -12.
        QTest::newRow("top to top") << RouteEnd { a, QPointF(0.5, 0) } << RouteEnd { b, QPointF(0.5, 0) }
                                    << QPolygonF { { 50, 0 }, { 50, -12 }, { 350, -12 }, { 350, 0 } };
        // (0.25, 1) on a gives (25,60). (0, 0.5) on b gives (300,30), reached from a stub at 300 -
        // 12 = 288.
        QTest::newRow("bottom quarter to left side")
            << RouteEnd { a, QPointF(0.25, 1) } << RouteEnd { b, QPointF(0, 0.5) }
            << QPolygonF { { 25, 60 }, { 25, 72 }, { 288, 72 }, { 288, 30 }, { 300, 30 } };
        // A zero-size box is a loose point. The route leaves it vertically and enters b's right
        // side at its middle (400,30).
        QTest::newRow("loose start") << RouteEnd { QRectF(500, 200, 0, 0), std::nullopt }
                                     << RouteEnd { b, std::nullopt }
                                     << QPolygonF { { 500, 200 }, { 500, 30 }, { 400, 30 } };
        // Same start and end box: the route leaves the right side at (100,30), climbs past the
        // top, and comes back to the top centre.
        QTest::newRow("loop back to the same shape")
            << RouteEnd { a, std::nullopt } << RouteEnd { a, std::nullopt }
            << QPolygonF { { 100, 30 }, { 112, 30 }, { 112, -12 }, { 50, -12 }, { 50, 0 } };
    }

    void fixedAndLooseEnds()
    {
        QFETCH(RouteEnd, from);
        QFETCH(RouteEnd, to);
        QFETCH(QPolygonF, route);
        // The empty obstacle set leaves only the end boxes to shape the route.
        QCOMPARE(routeOrthogonal(from, to, ShapeObstacles({})), route);
    }

    // Each routing draws its own course; a straight connector without the new members is
    // the line connectors always were.
    void pathsFollowTheRouting_data()
    {
        QTest::addColumn<QByteArray>("edge");
        QTest::addColumn<QPolygonF>("points");
        QTest::addColumn<bool>("curved");
        // The straight row's expectation comes from connectorLine on the same boxes that the test
        // function uses.
        const QLineF line = connectorLine(QRectF(0, 0, 100, 60), QRectF(300, 100, 100, 60));
        QTest::newRow("straight") << QByteArray(R"({"from": "a", "to": "b"})")
                                  << QPolygonF { line.p1(), line.p2() } << false;
        // Straight routing joins the waypoint with plain lines: from the middle of a's right side
        // to the waypoint, then to (305,100) on b's top edge.
        QTest::newRow("straight through a bend")
            << QByteArray(R"({"from": "a", "to": "b", "waypoints": [{"x": 200, "y": 30}]})")
            << QPolygonF { { 100, 30 }, { 200, 30 }, { 305, 100 } } << false;
        // Port (1,1) is a's bottom-right corner (100,60), and port (0,0) is b's top-left corner
        // (300,100).
        QTest::newRow("straight between fixed points") << QByteArray(
            R"({"from": "a", "to": "b", "fromPort": {"x": 1, "y": 1}, "toPort": {"x": 0, "y": 0}})")
                                                       << QPolygonF { { 100, 60 }, { 300, 100 } } << false;
        // The same points as the straight row, but flagged curved.
        QTest::newRow("curved through a bend")
            << QByteArray(
                   R"({"from": "a", "to": "b", "routing": "curved", "waypoints": [{"x": 200, "y": 30}]})")
            << QPolygonF { { 100, 30 }, { 200, 30 }, { 305, 100 } } << true;
        // Orthogonal routing through the waypoint ends at b's left side at its middle height, 130.
        QTest::newRow("orthogonal through a bend")
            << QByteArray(
                   R"({"from": "a", "to": "b", "routing": "orthogonal", "waypoints": [{"x": 200, "y": 30}]})")
            << QPolygonF { { 100, 30 }, { 200, 30 }, { 200, 130 }, { 300, 130 } } << false;
        // With no waypoints, the router makes one elbow from a's right side to b's top centre at x
        // = 350.
        QTest::newRow("orthogonal, routed")
            << QByteArray(R"({"from": "a", "to": "b", "routing": "orthogonal"})")
            << QPolygonF { { 100, 30 }, { 350, 30 }, { 350, 100 } } << false;
        QTest::newRow("loose end") << QByteArray(R"({"from": "a", "to": "", "toPoint": {"x": 400, "y": 30}})")
                                   << QPolygonF { { 100, 30 }, { 400, 30 } } << false;
    }

    void pathsFollowTheRouting()
    {
        QFETCH(QByteArray, edge);
        QFETCH(QPolygonF, points);
        QFETCH(bool, curved);
        const DiagramEdge record(QJsonDocument::fromJson(edge).object());
        const QRectF a(0, 0, 100, 60);
        const QRectF b(300, 100, 100, 60);
        // A loose end is routed to a box collapsed onto its point.
        const QRectF toBox = record.toPoint() ? QRectF(*record.toPoint(), QSizeF(0, 0)) : b;
        const ConnectorPath path = connectorPath(record, a, toBox, ShapeObstacles({}));
        QCOMPARE(path.points, points);
        QCOMPARE(path.curved, curved);
        // A non-curved path draws exactly its points. A curved polyline is a sampled curve, so
        // only the waypoint is required to lie on it.
        if (!curved)
            QCOMPARE(path.polyline(), points);
        else
            QVERIFY(path.polyline().contains(points.at(1)));
    }
};

// Runs the slots under a core application with no GUI.
QTEST_GUILESS_MAIN(RouterTest)
#include "tst_router.moc"
