/*
 * Checks the geometry layer of the diagram canvas with Qt Test's data-driven slots: each *_data
 * slot fills a table of rows, and its partner fetches one row at a time and compares the code's
 * answer with it. The expected numbers treat node(id, x, y) as a 120 by 64 box at x, y, which are
 * the sizes nodeBox falls back to. The later slots load a Diagram, alone or inside a TestCanvas,
 * and edit it through its commands. They then check that index lookups, edge ends and canvas hit
 * tests follow every load, edit and undo. runGeometryTests hands the object to QTest::qExec.
 */
#include "canvastesting.h"
#include "diagram.h"
#include "diagramcommands.h"
#include "diagramgeometry.h"
#include "recordreaders.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

class GeometryTest : public QObject {
    Q_OBJECT

private slots:
    // Draws 200 ids and requires each one to be exactly eight characters from 0-9 and a-f. Equal
    // ids collapse into one set entry, so the final size catches any repeat among the draws.
    void uidIsEightLowerHexDigits()
    {
        const QRegularExpression format("^[0-9a-f]{8}$");
        QSet<QString> seen;
        for (int i = 0; i < 200; ++i) {
            const QString id = uid();
            QVERIFY2(format.match(id).hasMatch(), qPrintable(id));
            seen.insert(id);
        }
        QCOMPARE(seen.size(), 200);
    }

    // Members that are absent, null or of the wrong JSON type fall back one by one. In "x as
    // string" the text "10" is not read as a number, so x stays 0 while the numeric y of 5 is
    // used, and width and height keep 120 and 64. Fractional and negative numbers pass through
    // unrounded.
    void nodeBoxReadsDefaults_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<QRectF>("box");
        QTest::newRow("only id") << QJsonObject { { "id", "a" } } << QRectF(0, 0, 120, 64);
        QTest::newRow("x as string") << QJsonObject { { "x", "10" }, { "y", 5 } } << QRectF(0, 5, 120, 64);
        QTest::newRow("null and bool")
            << QJsonObject { { "w", QJsonValue() }, { "h", true } } << QRectF(0, 0, 120, 64);
        QTest::newRow("fractions kept")
            << node("n", 1.5, -2.25, 40.5, 28.75) << QRectF(1.5, -2.25, 40.5, 28.75);
    }

    void nodeBoxReadsDefaults()
    {
        QFETCH(QJsonObject, record);
        QFETCH(QRectF, box);
        QCOMPARE(nodeBox(record), box);
    }

    // borderPt walks from the box centre towards the target and stops where that ray leaves the
    // box, however far away the target is. For "towards the corner", the box 0,0,120,64 has centre
    // 60,32 and half sizes 60 and 32, so the direction 120,64 is cut by min(60/120, 32/64) = 0.5,
    // giving 120,64. For "far left, up", the direction -120,-32 is cut by min(60/120, 32/32) =
    // 0.5, giving 0,16.
    void borderPoint_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<QPointF>("target");
        QTest::addColumn<QPointF>("expected");
        const QJsonObject box = node("n", 0, 0);
        QTest::newRow("far right") << box << QPointF(1000, 32) << QPointF(120, 32);
        QTest::newRow("far below") << box << QPointF(60, 1000) << QPointF(60, 64);
        // A target on the centre itself returns the centre. A target a single unit to the right of
        // it already reaches the right side, 120,32.
        QTest::newRow("own centre") << box << QPointF(60, 32) << QPointF(60, 32);
        QTest::newRow("just right of centre") << box << QPointF(61, 32) << QPointF(120, 32);
        QTest::newRow("towards the corner") << box << QPointF(180, 96) << QPointF(120, 64);
        QTest::newRow("far left, up") << box << QPointF(-60, 0) << QPointF(0, 16);
        QTest::newRow("defaults only")
            << QJsonObject { { "id", "a" } } << QPointF(60, -500) << QPointF(60, 0);
        // The box 100,50,40,40 has its centre at 120,70, so a ray straight up meets the top side
        // at y 50.
        QTest::newRow("moved box") << node("n", 100, 50, 40, 40) << QPointF(120, 0) << QPointF(120, 50);
    }

    void borderPoint()
    {
        QFETCH(QJsonObject, record);
        QFETCH(QPointF, target);
        QFETCH(QPointF, expected);
        const QPointF p = borderPt(record, target.x(), target.y());
        // Allows only rounding error of 1e-9 between the returned and expected points; the failure
        // message prints the point actually returned.
        QVERIFY2(QLineF(p, expected).length() < 1e-9, qPrintable(QString("(%1, %2)").arg(p.x()).arg(p.y())));
    }

    // hitTest returns the index of the node under the point, or -1. Node b spans 100..220 by
    // 40..104, so these rows show three things: borders and corners count as inside, the later
    // node in the list wins where boxes overlap, and 0.01 past the corner misses.
    void hitTest_data()
    {
        QTest::addColumn<QJsonArray>("nodes");
        QTest::addColumn<QPointF>("p");
        QTest::addColumn<int>("expected");
        const QJsonArray two = array({ node("a", 0, 0), node("b", 100, 40) });
        QTest::newRow("right border of the first") << two << QPointF(120, 10) << 0;
        QTest::newRow("overlap hits the later") << two << QPointF(110, 50) << 1;
        QTest::newRow("bottom-right corner") << two << QPointF(220, 104) << 1;
        QTest::newRow("just outside") << two << QPointF(220.01, 104) << -1;
        QTest::newRow("top-left corner") << two << QPointF(0, 0) << 0;
        QTest::newRow("empty space") << two << QPointF(-1, 30) << -1;
        // An ellipse is hit at 1,1, a point of its box that lies outside the curve, so hit testing
        // uses the box rather than the outline.
        QTest::newRow("ellipse box corner")
            << array({ QJsonObject { { "shape", "ellipse" } } }) << QPointF(1, 1) << 0;
        // 123,64 lies just past the corner of an unselected node and misses it.
        QTest::newRow("handle outside the box") << array({ node("a", 0, 0) }) << QPointF(123, 64) << -1;
        // A box with width and height of -50 contains no point, not even 75,75, which lies between
        // its origin and its far corner.
        QTest::newRow("negative size") << array({ node("a", 100, 100, -50, -50) }) << QPointF(75, 75) << -1;
        QTest::newRow("no nodes") << QJsonArray() << QPointF(0, 0) << -1;
    }

    void hitTest()
    {
        QFETCH(QJsonArray, nodes);
        QFETCH(QPointF, p);
        QFETCH(int, expected);
        // Each row builds a fresh canvas, so nothing loaded in an earlier row reaches this one.
        TestCanvas canvas;
        canvas.diagram().load(nodes, {});
        QCOMPARE(canvas.hitTest(p), expected);
    }

    // For node("a",0,0) the zone is the corner 120,64 plus the points less than 14 units to its
    // left and less than 14 units above it. Exactly 14 on either axis is outside; 13.99 on both
    // axes is inside.
    void resizeZone_data()
    {
        QTest::addColumn<QPointF>("p");
        QTest::addColumn<bool>("inZone");
        QTest::newRow("10 left, 10 above") << QPointF(110, 54) << true;
        QTest::newRow("15 left, 10 above") << QPointF(105, 54) << false;
        QTest::newRow("the corner") << QPointF(120, 64) << true;
        QTest::newRow("13.99 inside") << QPointF(106.01, 50.01) << true;
        QTest::newRow("exactly 14 left") << QPointF(106, 54) << false;
        QTest::newRow("exactly 14 above") << QPointF(110, 50) << false;
        QTest::newRow("centre") << QPointF(60, 32) << false;
    }

    void resizeZone()
    {
        QFETCH(QPointF, p);
        QFETCH(bool, inZone);
        QCOMPARE(inResizeZone(node("a", 0, 0), p), inZone);
    }

    // edgeAt finds a connector lying strictly less than 8 units from the segment between its two
    // border points, including past the segment's ends. So 307.9,132, which is 7.9 past the end at
    // 300,132, hits, while 112,132, which is 8 before the start at 120,132, misses.
    void edgeAt_data()
    {
        QTest::addColumn<QJsonArray>("nodes");
        QTest::addColumn<QJsonArray>("edges");
        QTest::addColumn<QPointF>("p");
        QTest::addColumn<int>("expected");
        // A at (0,100) and B at (300,100): the connector runs from (120,132) to (300,132).
        const QJsonArray ab = array({ node("a", 0, 100), node("b", 300, 100) });
        const QJsonArray one = array({ edge("e", "a", "b") });
        QTest::newRow("7.9 below the middle") << ab << one << QPointF(210, 139.9) << 0;
        QTest::newRow("8.0 below the middle") << ab << one << QPointF(210, 140) << -1;
        QTest::newRow("7.9 above the middle") << ab << one << QPointF(210, 124.1) << 0;
        QTest::newRow("beyond the end, 7.9") << ab << one << QPointF(307.9, 132) << 0;
        QTest::newRow("before the start, 8.0") << ab << one << QPointF(112, 132) << -1;
        // An edge naming an absent node has no segment and is never hit. When two connectors cover
        // the point, the later index is returned.
        QTest::newRow("unresolved end") << ab << array({ edge("e", "a", "zz") }) << QPointF(210, 132) << -1;
        QTest::newRow("later edge wins")
            << ab << array({ edge("e1", "a", "b"), edge("e2", "b", "a") }) << QPointF(210, 132) << 1;
        // Two nodes with the same box give a connector that shrinks to their shared centre 60,132,
        // because each border point is taken towards the other node's centre. The point 67.9,132
        // is 7.9 from that centre.
        QTest::newRow("same box: near the centre")
            << array({ node("a", 0, 100), node("b", 0, 100) }) << array({ edge("e", "a", "b") })
            << QPointF(67.9, 132) << 0;
        QTest::newRow("same box: 8 from the centre")
            << array({ node("a", 0, 100), node("b", 0, 100) }) << array({ edge("e", "a", "b") })
            << QPointF(68, 132) << -1;
        // Two nodes called "a": the connector starts at the later one, at (0,300).
        const QJsonArray twins = array({ node("a", 0, 0), node("a", 0, 300), node("b", 300, 300) });
        // Only the later a is used: its centre 60,332 and b's centre 360,332 give the segment from
        // 120,332 to 300,332.
        QTest::newRow("duplicate id: later node")
            << twins << array({ edge("e", "a", "b") }) << QPointF(210, 332) << 0;
        // 150,122 lies on the segment that the earlier a at 0,0 would give, from 92,64 to 328,300,
        // and it is not hit.
        QTest::newRow("duplicate id: not the earlier")
            << twins << array({ edge("e", "a", "b") }) << QPointF(150, 122) << -1;
        // An edge without a from member starts at a node without an id member. That node's default
        // box is 0,100,120,64, so the segment matches the plain a-to-b case.
        QTest::newRow("no from: starts at a node without id")
            << array({ QJsonObject { { "y", 100 } }, node("b", 300, 100) })
            << array({ QJsonObject { { "to", "b" } } }) << QPointF(210, 132) << 0;
    }

    void edgeAt()
    {
        QFETCH(QJsonArray, nodes);
        QFETCH(QJsonArray, edges);
        QFETCH(QPointF, p);
        QFETCH(int, expected);
        TestCanvas canvas;
        canvas.diagram().load(nodes, edges);
        QCOMPARE(canvas.edgeAt(p), expected);
    }

    // Diagram::ends resolves an edge's from and to names to node indexes, taking the last node
    // with that name and -1 when there is none. A numeric id of 7 does not match the text "7", yet
    // the edge's empty to finds that node at 0.
    void edgeEnds_data()
    {
        QTest::addColumn<QJsonArray>("nodes");
        QTest::addColumn<QJsonObject>("edge");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        const QJsonArray twins = array({ node("a", 0, 0), node("b", 0, 0), node("a", 50, 0) });
        QTest::newRow("both ends name a twin") << twins << edge("e", "a", "a") << 2 << 2;
        QTest::newRow("to a single node") << twins << edge("e", "a", "b") << 2 << 1;
        QTest::newRow("unknown end") << twins << edge("e", "a", "c") << 2 << -1;
        // The node at index 1 has no id, so it takes the absent from, while to "a" finds index 0.
        QTest::newRow("no from, node without id") << array({ node("a", 0, 0), QJsonObject { { "x", 5 } } })
                                                  << QJsonObject { { "to", "a" } } << 1 << 0;
        QTest::newRow("id not a string")
            << array({ QJsonObject { { "id", 7 } } }) << edge("e", "7", "") << -1 << 0;
    }

    void edgeEnds()
    {
        QFETCH(QJsonArray, nodes);
        QFETCH(QJsonObject, edge);
        QFETCH(int, from);
        QFETCH(int, to);
        Diagram diagram;
        diagram.load(nodes, array({ edge }));
        const EdgeEnds ends = diagram.ends(0);
        QCOMPARE(ends.from, from);
        QCOMPARE(ends.to, to);
    }

    // Each change string names what the slot does to the three-node diagram before asking for "a"
    // again. Prefixes and suffixes combine, so "load, keeping" loads a document and then moves a
    // node.
    void lookupsFollowTheDiagram_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("indexOfA");
        QTest::newRow("nothing") << "" << 0;
        QTest::newRow("another document loaded") << "load" << 2;
        QTest::newRow("id changed in place") << "in place" << -1;
        QTest::newRow("node appended with the id") << "append" << 3;
        QTest::newRow("first node removed") << "remove" << -1;
        QTest::newRow("edit keeping ids") << "keeping" << 0;
        QTest::newRow("edit keeping ids after a load") << "load, keeping" << 2;
        QTest::newRow("id change undone") << "in place, undone" << 0;
    }

    void lookupsFollowTheDiagram()
    {
        QFETCH(QString, change);
        QFETCH(int, indexOfA);
        Diagram diagram;
        const QJsonArray edges = array({ edge("e", "a", "b"), edge("f", "c", "b") });
        diagram.load(array({ node("a", 0, 0), node("b", 0, 0), node("c", 0, 0) }), edges);
        QCOMPARE(diagram.nodeIndex("a"), 0);
        // startsWith catches both "load" and "load, keeping", and both "in place" rows. The loaded
        // document keeps the same edges but puts a at index 2.
        if (change.startsWith("load"))
            diagram.load(array({ node("x", 0, 0), node("y", 0, 0), node("a", 0, 0) }), edges);
        else if (change.startsWith("in place"))
            diagram.setNodeMember(0, "id", "z");
        else if (change == "append")
            diagram.history().push(new AddNodeCommand(&diagram, 3, DiagramNode(node("a", 9, 9)), "Paste"));
        else if (change == "remove")
            diagram.deleteNode(0);
        // Moving node 1 is an edit that leaves every id as it was, so the index of a must not
        // change.
        if (change.endsWith("keeping"))
            diagram.moveNode(1, QPointF(40, 40));
        // Undo reverts the rename, which brings a back at index 0.
        if (change.endsWith("undone"))
            diagram.history().undo();
        // The expected index is 2 after a load and -1 after a rename or after node 0 is removed.
        // It is 3 once AddNodeCommand inserts a second a at index 3, since the last node with an
        // id wins.
        QCOMPARE(diagram.nodeIndex("a"), indexOfA);
        // Each node's box must equal nodeBox read fresh from that node's JSON, so the stored boxes
        // have to follow every edit and undo.
        for (qsizetype i = 0; i < diagram.nodes().size(); ++i)
            QCOMPARE(diagram.nodes().at(i).box(), nodeBox(diagram.nodesJson().at(i).toObject()));
        // Each edge end is the last node carrying its id, found by a scan.
        const auto lastWithId = [&](const QString& id) {
            int found = -1;
            for (qsizetype i = 0; i < diagram.nodes().size(); ++i)
                if (diagram.nodes().at(i).id() == id)
                    found = int(i);
            return found;
        };
        // Deleting node 0 also drops edge e, which started at a, leaving only f. Every other
        // change keeps both edges.
        QCOMPARE(diagram.edges().size(), change == "remove" ? 1 : 2);
        for (qsizetype i = 0; i < diagram.edges().size(); ++i) {
            // Both ends of every edge must agree with the brute-force scan above.
            QCOMPARE(diagram.ends(i).from, lastWithId(diagram.edges().at(i).from()));
            QCOMPARE(diagram.ends(i).to, lastWithId(diagram.edges().at(i).to()));
        }
        // After a removal, edge 0 is f, which starts at c, so this check would not concern a.
        if (change != "remove")
            QCOMPARE(diagram.ends(0).from, indexOfA);
    }

    // The canvas must answer edgeAt from the diagram's current state after each move, undo, load
    // and rename, not from the state it first saw.
    void diagramChangesReachTheCanvas()
    {
        TestCanvas canvas;
        canvas.diagram().load(
            array({ node("a", 0, 100), node("b", 300, 100) }), array({ edge("e", "a", "b") }));
        QCOMPARE(canvas.edgeAt(QPointF(210, 132)), 0);
        // Moving b takes its border point off the line through 210,132, so that point misses until
        // undo restores the move.
        canvas.diagram().moveNode(1, QPointF(0, 300));
        QCOMPARE(canvas.edgeAt(QPointF(210, 132)), -1);
        canvas.diagram().history().undo();
        QCOMPARE(canvas.edgeAt(QPointF(210, 132)), 0);
        // With the ids swapped, a is now at 300,100 and b at 0,100. The edge from a to b covers
        // the same segment in the other direction, so the point hits again.
        canvas.diagram().load(
            array({ node("b", 0, 100), node("a", 300, 100) }), array({ edge("e", "a", "b") }));
        QCOMPARE(canvas.edgeAt(QPointF(210, 132)), 0);
        // Renaming b leaves the edge's to end naming no node, so the edge has no segment.
        canvas.diagram().setNodeMember(0, "id", "q");
        QCOMPARE(canvas.edgeAt(QPointF(210, 132)), -1);
    }

    // diagramArray returns the member only when it is a JSON array. An absent member, the text
    // "[]" and an object keyed by "0" all give an empty array.
    void documentArrays_data()
    {
        QTest::addColumn<QJsonObject>("diagram");
        QTest::addColumn<int>("nodeCount");
        QTest::newRow("array") << QJsonObject { { "nodes", array({ node("a", 0, 0), node("b", 0, 0) }) } }
                               << 2;
        QTest::newRow("missing") << QJsonObject { { "title", "x" } } << 0;
        QTest::newRow("not an array") << QJsonObject { { "nodes", "[]" } } << 0;
        QTest::newRow("object") << QJsonObject { { "nodes", QJsonObject { { "0", node("a", 0, 0) } } } } << 0;
    }

    void documentArrays()
    {
        QFETCH(QJsonObject, diagram);
        QFETCH(int, nodeCount);
        QCOMPARE(diagramArray(diagram, "nodes").size(), nodeCount);
    }
};

// Runs every private slot of the test object with the command-line arguments and returns
// QTest::qExec's result.
int runGeometryTests(int argc, char** argv)
{
    GeometryTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_geometry.moc"
