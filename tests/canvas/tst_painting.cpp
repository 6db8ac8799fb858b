/*
 * Renders diagrams through canvasImage and checks pixels of the resulting picture. Most slots load
 * nodes a and b from twoNodes plus one connector, whose record gets extra members through
 * connector(). They then sample single pixels or scan rectangles with rowHasWhite and
 * areaHasColour against the named colours below. Other slots paint a single node through
 * paintedNode to check selection marks, zoom, font sizes, text colours and clipping. Positions are
 * given in diagram units, which at zoom 1 match the image's pixels unless the sheet reaches left
 * of the origin.
 */
#include "canvastesting.h"
#include "recordreaders.h"

#include <QTest>

namespace {

// Slate is the plain line colour, the orange is the selection colour and white is the empty sheet.
const QColor kSlate(51, 65, 85);
const QColor kSelection(234, 107, 34);
const QColor kWhite(Qt::white);

// Nodes A at (0,100) and B at (300,100); a connector between them runs from (120,132)
// to (300,132), so with width 2 it covers pixel rows 131 and 132.
QJsonArray twoNodes()
{
    return array({ node("a", 0, 100), node("b", 300, 100) });
}

// The members of extra are added on top of edge e from a to b, replacing any member with the same
// key.
QJsonObject connector(const QJsonObject& extra)
{
    QJsonObject record = edge("e", "a", "b");
    for (auto it = extra.begin(); it != extra.end(); ++it)
        record.insert(it.key(), it.value());
    return record;
}

// Looks for exact white at any x from fromX to toX inclusive. A gap in a dashed line, or a white
// box over the line, shows up as such a pixel.
bool rowHasWhite(const QImage& image, int y, int fromX, int toX)
{
    for (int x = fromX; x <= toX; ++x) {
        if (near(image.pixel(x, y), kWhite, 0))
            return true;
    }
    return false;
}

// Scans every pixel of area, right and bottom edges included, for one within tolerance of colour,
// and stops at the first match.
bool areaHasColour(const QImage& image, const QRect& area, const QColor& colour, int tolerance = 8)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (near(image.pixel(x, y), colour, tolerance))
                return true;
        }
    }
    return false;
}

// Draws one node on a fresh canvas, zoomed first and selected at index 0 when asked.
QImage paintedNode(const QJsonObject& record, bool selected = false, double zoom = 1)
{
    TestCanvas canvas;
    canvas.zoomBy(zoom);
    canvas.diagram().load(array({ record }), {});
    canvas.selNode = selected ? 0 : -1;
    return canvasImage(canvas);
}

} // namespace

class PaintingTest : public QObject {
    Q_OBJECT

private slots:
    void emptyDiagramIsAWhiteSheet()
    {
        TestCanvas canvas;
        const QImage image = canvasImage(canvas);
        // With nothing loaded, the export is a 1600 by 1200 sheet with no ink.
        QCOMPARE(image.size(), QSize(1600, 1200));
        QVERIFY(inkBounds(image).isNull());
    }

    // With no arrow member, "end" or a number, only the to end gets a head, and "both" adds one at
    // from. "none" and "END" give no heads, because the value is matched with its case. startArrow
    // and endArrow override arrow for their own end, and an endArrow value not recognised leaves
    // that end to arrow's setting.
    void arrowHeads_data()
    {
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<bool>("headAtTo");
        QTest::addColumn<bool>("headAtFrom");
        QTest::newRow("absent") << QJsonObject() << true << false;
        QTest::newRow("end") << QJsonObject { { "arrow", "end" } } << true << false;
        QTest::newRow("both") << QJsonObject { { "arrow", "both" } } << true << true;
        QTest::newRow("none") << QJsonObject { { "arrow", "none" } } << false << false;
        QTest::newRow("END") << QJsonObject { { "arrow", "END" } } << false << false;
        QTest::newRow("number") << QJsonObject { { "arrow", 1 } } << true << false;
        QTest::newRow("start head only")
            << QJsonObject { { "startArrow", "arrow" }, { "endArrow", "none" } } << false << true;
        QTest::newRow("both, end taken off")
            << QJsonObject { { "arrow", "both" }, { "endArrow", "none" } } << false << true;
        QTest::newRow("diamonds") << QJsonObject { { "startArrow", "diamond" }, { "endArrow", "diamond" } }
                                  << true << true;
        QTest::newRow("unknown head: the arrow member's")
            << QJsonObject { { "arrow", "none" }, { "endArrow", "spear" } } << false << false;
    }

    void arrowHeads()
    {
        QFETCH(QJsonObject, extra);
        QFETCH(bool, headAtTo);
        QFETCH(bool, headAtFrom);
        TestCanvas canvas;
        canvas.diagram().load(twoNodes(), array({ connector(extra) }));
        const QImage image = canvasImage(canvas);
        // Pixels 9 to 10 units behind each tip and 3 units off the line: inside a head,
        // clear of the line.
        QCOMPARE(near(image.pixel(290, 129), kSlate), headAtTo);
        QCOMPARE(near(image.pixel(290, 134), kSlate), headAtTo);
        QCOMPARE(near(image.pixel(129, 129), kSlate), headAtFrom);
        QVERIFY(near(image.pixel(210, 131), kSlate));
        // The head does not reach 290,126, so the pixel stays white.
        QVERIFY(near(image.pixel(290, 126), kWhite));
    }

    // Only the exact words "dashed" and "dotted" break the line. A colour comes from a #rrggbb
    // text or a colour name, while an unparsable text or a number keeps slate.
    void lineStyles_data()
    {
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<bool>("broken");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("solid by default") << QJsonObject() << false << kSlate;
        QTest::newRow("dashed") << QJsonObject { { "dash", "dashed" } } << true << kSlate;
        QTest::newRow("dotted") << QJsonObject { { "dash", "dotted" } } << true << kSlate;
        QTest::newRow("Dashed is solid") << QJsonObject { { "dash", "Dashed" } } << false << kSlate;
        QTest::newRow("colour") << QJsonObject { { "color", "#c62f22" } } << false << QColor(198, 47, 34);
        QTest::newRow("named colour") << QJsonObject { { "color", "green" } } << false << QColor(0, 128, 0);
        QTest::newRow("no colour") << QJsonObject { { "color", "sea-ish" } } << false << kSlate;
        QTest::newRow("colour not a string") << QJsonObject { { "color", 255 } } << false << kSlate;
    }

    void lineStyles()
    {
        QFETCH(QJsonObject, extra);
        QFETCH(bool, broken);
        QFETCH(QColor, colour);
        TestCanvas canvas;
        canvas.diagram().load(twoNodes(), array({ connector(extra) }));
        const QImage image = canvasImage(canvas);
        // A broken line shows white on row 131 between x 130 and 280. The line colour must also
        // appear exactly, with tolerance 0, somewhere on that row.
        QCOMPARE(rowHasWhite(image, 131, 130, 280), broken);
        QVERIFY(areaHasColour(image, QRect(130, 131, 150, 1), colour, 0));
    }

    // The width must be a JSON number: 6 widens the line, while the text "6" is ignored and the
    // width 2 is kept.
    void widthComesFromTheRecord_data()
    {
        QTest::addColumn<QJsonValue>("width");
        QTest::addColumn<bool>("thick");
        QTest::newRow("absent") << QJsonValue() << false;
        QTest::newRow("6") << QJsonValue(6) << true;
        QTest::newRow("\"6\"") << QJsonValue("6") << false;
    }

    void widthComesFromTheRecord()
    {
        QFETCH(QJsonValue, width);
        QFETCH(bool, thick);
        TestCanvas canvas;
        canvas.diagram().load(twoNodes(),
            array({ connector(width.isUndefined() ? QJsonObject() : QJsonObject { { "width", width } }) }));
        const QImage image = canvasImage(canvas);
        // Width 6 covers rows 129 to 134.
        QCOMPARE(near(image.pixel(210, 134), kSlate), thick);
        // Row 135 stays clear at both widths.
        QCOMPARE(near(image.pixel(210, 135), kWhite), true);
    }

    // Selection paints the line in the selection colour, replacing its own colour, and adds dots
    // at both ends. An index past the last edge selects nothing.
    void selectedConnector_data()
    {
        QTest::addColumn<QJsonArray>("edges");
        QTest::addColumn<int>("selEdge");
        QTest::addColumn<QColor>("lineColour");
        QTest::addColumn<bool>("dots");
        QJsonObject wide = connector({ { "width", 4 }, { "color", "#2f6fed" } });
        QTest::newRow("unselected") << array({ wide }) << -1 << QColor(47, 111, 237) << false;
        QTest::newRow("selected") << array({ wide }) << 0 << kSelection << true;
        QTest::newRow("index past the end") << array({ wide }) << 1 << QColor(47, 111, 237) << false;
        // The first edge names x and y, which the diagram lacks, so it is not drawn. With selEdge
        // 0 and neither edge carrying an id, the row expects the drawn second edge to show the
        // selection look.
        QJsonObject noId = wide;
        noId.remove("id");
        QJsonObject other = edge("", "x", "y");
        other.remove("id");
        QTest::newRow("selected edge without id") << array({ other, noId }) << 0 << kSelection << true;
    }

    void selectedConnector()
    {
        QFETCH(QJsonArray, edges);
        QFETCH(int, selEdge);
        QFETCH(QColor, lineColour);
        QFETCH(bool, dots);
        TestCanvas canvas;
        canvas.diagram().load(twoNodes(), edges);
        canvas.selEdge = selEdge;
        const QImage image = canvasImage(canvas);
        QVERIFY(near(image.pixel(210, 131), lineColour));
        // The dots have a radius of 4.5 around both ends; these pixels lie inside them, off
        // the line and the head.
        QCOMPARE(near(image.pixel(122, 134), kSelection), dots);
        // 122,134 is about 2.8 units from the from end at 120,132, and 297,134 is about 3.6 units
        // from the to end at 300,132.
        QCOMPARE(near(image.pixel(297, 134), kSelection), dots);
        // Without dots, that pixel is the sheet's white.
        QCOMPARE(near(image.pixel(122, 134), kWhite), !dots);
    }

    void labels_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("selEdge");
        QTest::newRow("no label") << "" << -1;
        QTest::newRow("label") << "Yes" << -1;
        QTest::newRow("selected label") << "Yes" << 0;
    }

    void labels()
    {
        QFETCH(QString, label);
        QFETCH(int, selEdge);
        TestCanvas canvas;
        canvas.diagram().load(twoNodes(), array({ connector({ { "label", label } }) }));
        canvas.selEdge = selEdge;
        const QImage image = canvasImage(canvas);
        // The label sits on the midpoint (210,132), starting 10 units to its left.
        const QRect aboveLine(200, 110, 60, 20);
        // Nothing may be drawn between x 170 and 198 on these rows, even with a label.
        const QRect leftOfAnchor(170, 110, 29, 20);
        QVERIFY(!areaHasColour(image, leftOfAnchor, kSlate, 60));
        // Ink appears above the line only with a label, in the selection colour when the connector
        // is selected.
        QCOMPARE(inkBounds(image.copy(aboveLine)).isValid(), !label.isEmpty());
        if (!label.isEmpty())
            QVERIFY(areaHasColour(image, aboveLine, selEdge == 0 ? kSelection : kSlate, 60));
    }

    // Routed connectors are drawn along their paths: around a shape in the way, through
    // their bends, to a loose end; a label of a routed connector sits on the line over a
    // white box. A connector whose end names a missing node stays undrawn.
    void routedConnectors_data()
    {
        QTest::addColumn<QJsonArray>("nodes");
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<QList<QRect>>("inked");
        QTest::addColumn<QList<QRect>>("blank");
        // Node c spans 160..220 by 90..174, across the straight path from a to b.
        const QJsonArray inTheWay
            = array({ node("a", 0, 100), node("b", 300, 100), node("c", 160, 90, 60, 84) });
        // Straight across, the line would cover rows 131 and 132 from x 120 to 300.
        const QRect straightPart(130, 130, 20, 4);
        // The orthogonal route goes round c: the straight part stays blank and ink appears at
        // 55..64 by 80..94, above a.
        QTest::newRow("orthogonal around a shape")
            << inTheWay << QJsonObject { { "routing", "orthogonal" } }
            << QList<QRect> { QRect(55, 80, 10, 15) } << QList<QRect> { straightPart };
        // The curved route passes near its waypoint 210,40 and leaves the straight middle blank.
        QTest::newRow("curved through a bend")
            << twoNodes()
            << QJsonObject { { "routing", "curved" },
                   { "waypoints", QJsonArray { QJsonObject { { "x", 210 }, { "y", 40 } } } } }
            << QList<QRect> { QRect(205, 37, 10, 6) } << QList<QRect> { QRect(200, 128, 20, 8) };
        // An empty to with a toPoint ends the line at 500,400, and ink shows just before that
        // point.
        QTest::newRow("loose end") << twoNodes()
                                   << QJsonObject { { "to", "" },
                                          { "toPoint", QJsonObject { { "x", 500 }, { "y", 400 } } } }
                                   << QList<QRect> { QRect(488, 388, 10, 10) }
                                   << QList<QRect> { QRect(250, 128, 20, 8) };
        // A to that names an absent node overrides the toPoint, so nothing is drawn, neither on
        // the straight path nor towards 500,400.
        QTest::newRow("end naming a missing node, with a point")
            << twoNodes()
            << QJsonObject { { "to", "gone" }, { "toPoint", QJsonObject { { "x", 500 }, { "y", 400 } } } }
            << QList<QRect>() << QList<QRect> { QRect(130, 126, 160, 12), QRect(430, 170, 70, 230) };
        // With routing "straight" the line covers rows 131 and 132, and the label leaves blank the
        // area above the line where unrouted labels go.
        QTest::newRow("label on a routed line")
            << twoNodes() << QJsonObject { { "routing", "straight" }, { "label", "Yes" } }
            << QList<QRect> { QRect(150, 131, 20, 2) } << QList<QRect> { QRect(200, 110, 20, 10) };
    }

    void routedConnectors()
    {
        QFETCH(QJsonArray, nodes);
        QFETCH(QJsonObject, extra);
        QFETCH(QList<QRect>, inked);
        QFETCH(QList<QRect>, blank);
        TestCanvas canvas;
        canvas.diagram().load(nodes, array({ connector(extra) }));
        const QImage image = canvasImage(canvas);
        for (const QRect& area : inked)
            QVERIFY2(areaHasColour(image, area, kSlate, 60), qPrintable(QTest::toString(area)));
        for (const QRect& area : blank)
            QVERIFY2(!areaHasColour(image, area, kSlate, 60), qPrintable(QTest::toString(area)));
    }

    // The label of a routed connector covers the line under it; today's labels sit above.
    void routedLabelHasABackground()
    {
        // labelPosition 0.5 alone makes the connector routed. Row 131 then shows white between 195
        // and 225 under the label's box, while the unrouted label leaves the line whole.
        for (const bool routed : { false, true }) {
            TestCanvas canvas;
            QJsonObject extra { { "label", "Yes" } };
            if (routed)
                extra.insert("labelPosition", 0.5);
            canvas.diagram().load(twoNodes(), array({ connector(extra) }));
            const QImage image = canvasImage(canvas);
            QCOMPARE(rowHasWhite(image, 131, 195, 225), routed);
        }
    }

    // A routed connector is hit along its detour, and goes straight once the shape in its
    // way has moved off.
    void routesFollowTheShapes()
    {
        TestCanvas canvas;
        canvas.diagram().load(array({ node("a", 0, 100), node("b", 300, 100), node("c", 160, 90, 60, 84) }),
            array({ connector({ { "routing", "orthogonal" } }) }));
        // 140,132 lies on the straight path and 60,84 on the detour above a. Once c moves away,
        // the two answers swap and the straight part is painted.
        QCOMPARE(canvas.edgeAt(QPointF(140, 132)), -1);
        QCOMPARE(canvas.edgeAt(QPointF(60, 84)), 0);
        canvas.diagram().moveNode(2, QPointF(0, 400));
        QCOMPARE(canvas.edgeAt(QPointF(140, 132)), 0);
        QCOMPARE(canvas.edgeAt(QPointF(60, 84)), -1);
        QVERIFY(areaHasColour(canvasImage(canvas), QRect(140, 130, 10, 4), kSlate, 60));
    }

    // A rect and an empty text node both show the dashed frame and the resize handle only when
    // selected. An unselected empty text node paints nothing at all.
    void selectionMarks_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<bool>("selected");
        QJsonObject text = node("t", 100, 100);
        text.insert("shape", "text");
        QTest::newRow("rect") << node("a", 100, 100) << false;
        QTest::newRow("rect selected") << node("a", 100, 100) << true;
        QTest::newRow("empty text node") << text << false;
        QTest::newRow("empty text node selected") << text << true;
    }

    void selectionMarks()
    {
        QFETCH(QJsonObject, record);
        QFETCH(bool, selected);
        const QImage image = paintedNode(record, selected);
        // The frame's top runs along y = 97 from x = 97 to 223, dashed; the handle's right
        // side along x = 226 from y = 158 to 170.
        const bool frameInk = areaHasColour(image, QRect(100, 96, 120, 2), kSelection, 60);
        QCOMPARE(frameInk, selected);
        // Row 96 always has white between 100 and 220, either because nothing is drawn there or
        // between the frame's dashes.
        QCOMPARE(rowHasWhite(image, 96, 100, 220), true);
        // The handle's right side carries the selection colour only when selected, while 223,167
        // inside the handle stays exact white.
        QCOMPARE(areaHasColour(image, QRect(225, 160, 2, 8), kSelection, 60), selected);
        QVERIFY(near(image.pixel(223, 167), kWhite, 0));
        if (readString(record, "shape") == "text" && !selected)
            QVERIFY(inkBounds(image).isNull());
    }

    // At zoom 1 the node 10,10,120,64 inks 10..130 by 10..74, and zoom 2 doubles every coordinate.
    // Selection adds the frame 3 units outside, at 7 units or 14 pixels less the pen. It also adds
    // the handle 6 units past the corner 130,74, that is 136,80 or 272,160 plus the pen.
    void zoomScalesThePicture_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QRect>("bounds");
        QTest::newRow("zoom 1") << 1.0 << false << QRect(QPoint(10, 10), QPoint(130, 74));
        QTest::newRow("zoom 2") << 2.0 << false << QRect(QPoint(20, 20), QPoint(260, 148));
        // Frame 3 units outside the box with a 3-pixel pen, handle 6 units past the corner.
        QTest::newRow("zoom 2 selected") << 2.0 << true << QRect(QPoint(12, 12), QPoint(273, 161));
    }

    void zoomScalesThePicture()
    {
        QFETCH(double, zoom);
        QFETCH(bool, selected);
        QFETCH(QRect, bounds);
        const QRect ink = inkBounds(paintedNode(node("n", 10, 10), selected, zoom));
        // Each side of the ink may be up to 2 pixels from its expected value.
        const int slack = 2;
        QVERIFY2(std::abs(ink.left() - bounds.left()) <= slack && std::abs(ink.top() - bounds.top()) <= slack
                && std::abs(ink.right() - bounds.right()) <= slack
                && std::abs(ink.bottom() - bounds.bottom()) <= slack,
            qPrintable(
                QString("%1,%2 to %3,%4").arg(ink.left()).arg(ink.top()).arg(ink.right()).arg(ink.bottom())));
    }

    // Font sizes below 9 draw at 9 and fractions are dropped: 4 and 8.9 both match 9, and 14.9
    // matches 14. Whole images are compared for equality.
    void fontSizes_data()
    {
        QTest::addColumn<double>("size");
        QTest::addColumn<double>("sameAs");
        QTest::addColumn<double>("differentFrom");
        QTest::newRow("4 draws at 9") << 4.0 << 9.0 << 14.0;
        QTest::newRow("8.9 draws at 9") << 8.9 << 9.0 << 10.0;
        QTest::newRow("14.9 draws at 14") << 14.9 << 14.0 << 15.0;
    }

    void fontSizes()
    {
        QFETCH(double, size);
        QFETCH(double, sameAs);
        QFETCH(double, differentFrom);
        auto picture = [](double fontSize) {
            QJsonObject record = node("n", 10, 10, 300, 100);
            record.insert("text", "Hamburg quay");
            record.insert("fontSize", fontSize);
            return paintedNode(record);
        };
        const QImage image = picture(size);
        QVERIFY(image == picture(sameAs));
        QVERIFY(image != picture(differentFrom));
    }

    // A text shape draws its text in its stroke colour, or in slate if stroke does not parse. A
    // rect draws its text in the ink colour 31,36,48 whatever its stroke.
    void textColours_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QString>("stroke");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("shape text uses stroke") << "text"
                                                << "#c62f22" << QColor(198, 47, 34);
        QTest::newRow("shape text, no colour") << "text"
                                               << "bogus" << kSlate;
        QTest::newRow("rect uses ink") << "rect"
                                       << "#c62f22" << QColor(31, 36, 48);
    }

    void textColours()
    {
        QFETCH(QString, shape);
        QFETCH(QString, stroke);
        QFETCH(QColor, colour);
        QJsonObject record = node("n", 10, 10, 300, 100);
        record.insert("shape", shape);
        record.insert("stroke", stroke);
        record.insert("text", "HIH");
        record.insert("fontSize", 48);
        // The 48-point "HIH" is looked for in the area 100..219 by 30..89, with tolerance 2.
        QVERIFY(areaHasColour(paintedNode(record), QRect(100, 30, 120, 60), colour, 2));
    }

    // Imported swimlanes and pools are filled boxes around shapes: marked as containers they
    // go under the connectors wherever they are listed, and stay under the other nodes.
    void containersLieUnderTheConnectors_data()
    {
        // Only the JSON boolean true marks a container. false, an absent member or the text "true"
        // leave the lane an ordinary node.
        QTest::addColumn<QJsonValue>("mark");
        QTest::addColumn<bool>("listedLast");
        QTest::addColumn<bool>("connectorShows");
        QTest::newRow("marked, listed first") << QJsonValue(true) << false << true;
        QTest::newRow("marked, listed last") << QJsonValue(true) << true << true;
        QTest::newRow("unmarked") << QJsonValue(QJsonValue::Undefined) << false << false;
        QTest::newRow("marked false") << QJsonValue(false) << false << false;
        QTest::newRow("marked with a text") << QJsonValue("true") << false << false;
    }

    void containersLieUnderTheConnectors()
    {
        QFETCH(QJsonValue, mark);
        QFETCH(bool, listedLast);
        QFETCH(bool, connectorShows);
        const QColor laneFill(219, 234, 254);
        // The lane spans -20..440 by 60..210, under both nodes and under the connector at y 132.
        QJsonObject lane = node("lane", -20, 60, 460, 150);
        lane.insert("fill", laneFill.name());
        if (!mark.isUndefined())
            lane.insert("container", mark);
        QJsonArray nodes = twoNodes();
        if (listedLast)
            nodes.append(lane);
        else
            nodes.prepend(lane);
        TestCanvas canvas;
        canvas.diagram().load(nodes, array({ edge("e", "a", "b") }));
        const QImage image = canvasImage(canvas);
        // The lane reaches left of the origin, where the sheet now starts.
        auto at = [&](double x, double y) { return image.pixel(canvas.toWidget(QPointF(x, y)).toPoint()); };
        // The connector's midpoint shows slate when the lane is a container. Otherwise it shows
        // the lane's fill, because the lane is then drawn as a node over the connector, even when
        // listed first.
        QVERIFY(near(at(210, 132), connectorShows ? kSlate : laneFill, 8));
        // 60,110 lies inside a and stays white, so the lane never covers the other nodes.
        QVERIFY(near(at(60, 110), kWhite, 0));
        // 200,190 lies below the nodes and shows the lane's fill in every row.
        QVERIFY(near(at(200, 190), laneFill, 0));
    }

    // Text overflowing a 60 by 30 text node is cut off, so all of its ink stays inside the box.
    void textIsCutAtTheBox()
    {
        QJsonObject record = node("n", 100, 100, 60, 30);
        record.insert("shape", "text");
        record.insert("text", "A long text that wraps over many lines and overflows its box");
        const QRect ink = inkBounds(paintedNode(record));
        QVERIFY(ink.isValid());
        QVERIFY(QRect(100, 100, 60, 30).contains(ink));
    }
};

// Runs every private slot of the painting test object with the command-line arguments and returns
// QTest::qExec's result.
int runPaintingTests(int argc, char** argv)
{
    PaintingTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_painting.moc"
