/*
 * Checks how readVsdx turns hand-built page markup into nodes and edges: glued and unglued
 * connectors, connectors inside groups, lines hidden by pattern or by layer, and shapes with
 * missing cells. The helpers write Shape, group and Connect markup in page inches. readPage wraps
 * it in the test kit's file list and returns the first page, or an empty page with a warning if
 * reading fails. edgeSummary and textOf reduce a page to readable strings, so that rows compare
 * whole lists. Expected coordinates are pixels at 96 per inch, with y measured down from the top
 * of an 11 in page.
 */
#include "vsdxreader.h"
#include "vsdxtestkit.h"

#include <QJsonObject>
#include <QTest>

using namespace vsdxtest;

namespace {

// Numbers use QByteArray::number's default format, so 0.5 is written as 0.5 and 1e-07 in exponent
// form.
QByteArray cells(double pinX, double pinY, double w, double h)
{
    return "<Cell N=\"PinX\" V=\"" + QByteArray::number(pinX) + "\"/><Cell N=\"PinY\" V=\""
        + QByteArray::number(pinY) + "\"/><Cell N=\"Width\" V=\"" + QByteArray::number(w)
        + "\"/><Cell N=\"Height\" V=\"" + QByteArray::number(h) + "\"/>";
}

// A 1 in square pinned at (pinX, pinY) with a four-row geometry path, and a Text element only when
// text is not empty.
QByteArray box(int id, double pinX, double pinY, const QByteArray& text = {})
{
    return "<Shape ID=\"" + QByteArray::number(id) + "\" Type=\"Shape\">" + cells(pinX, pinY, 1, 1)
        + "<Section N=\"Geometry\" IX=\"0\"><Row T=\"RelMoveTo\" IX=\"1\"><Cell N=\"X\" V=\"0\"/>"
          "<Cell N=\"Y\" V=\"0\"/></Row><Row T=\"RelLineTo\" IX=\"2\"><Cell N=\"X\" V=\"1\"/>"
          "<Cell N=\"Y\" V=\"0\"/></Row><Row T=\"RelLineTo\" IX=\"3\"><Cell N=\"X\" V=\"1\"/>"
          "<Cell N=\"Y\" V=\"1\"/></Row><Row T=\"RelLineTo\" IX=\"4\"><Cell N=\"X\" V=\"0\"/>"
          "<Cell N=\"Y\" V=\"0\"/></Row></Section>"
        + (text.isEmpty() ? QByteArray() : "<Text>" + text + "</Text>") + "</Shape>";
}

// A straight line from (x1, y1) to (x2, y2) in page inches; extra carries more cells.
QByteArray line(int id, double x1, double y1, double x2, double y2, const QByteArray& text = {},
    const QByteArray& extra = {})
{
    // The pin is the midpoint, the width is the length, the height is 0 and the angle is atan2 in
    // radians. The line from (2, 8) to (4, 8) gives pin (3, 8), width 2 and angle 0. The Begin and
    // End cells repeat the end points.
    const double length = std::hypot(x2 - x1, y2 - y1);
    return "<Shape ID=\"" + QByteArray::number(id) + "\" Type=\"Shape\">"
        + cells((x1 + x2) / 2, (y1 + y2) / 2, length, 0) + "<Cell N=\"Angle\" V=\""
        + QByteArray::number(std::atan2(y2 - y1, x2 - x1)) + "\"/><Cell N=\"BeginX\" V=\""
        + QByteArray::number(x1) + "\"/><Cell N=\"BeginY\" V=\"" + QByteArray::number(y1)
        + "\"/><Cell N=\"EndX\" V=\"" + QByteArray::number(x2) + "\"/><Cell N=\"EndY\" V=\""
        + QByteArray::number(y2) + "\"/>" + extra
        + (text.isEmpty() ? QByteArray() : "<Text>" + text + "</Text>") + "</Shape>";
}

// Children use coordinates local to the group, as the grouped-connector case does.
QByteArray group(int id, double pinX, double pinY, double w, double h, const QByteArray& children)
{
    return "<Shape ID=\"" + QByteArray::number(id) + "\" Type=\"Group\">" + cells(pinX, pinY, w, h)
        + "<Shapes>" + children + "</Shapes></Shape>";
}

// A negative id leaves that end unglued; each glued end is joined to Connections.X1 of the target
// shape.
QByteArray glue(int connector, int begin, int end)
{
    QByteArray out;
    if (begin >= 0)
        out += "<Connect FromSheet=\"" + QByteArray::number(connector) + "\" FromCell=\"BeginX\" ToSheet=\""
            + QByteArray::number(begin) + "\" ToCell=\"Connections.X1\"/>";
    if (end >= 0)
        out += "<Connect FromSheet=\"" + QByteArray::number(connector) + "\" FromCell=\"EndX\" ToSheet=\""
            + QByteArray::number(end) + "\" ToCell=\"Connections.X1\"/>";
    return out;
}

VsdxPage readPage(const QByteArray& shapes, const QByteArray& connects = {}, const QByteArray& layers = {})
{
    QList<std::pair<QString, QByteArray>> files
        = visioFiles("<Shapes>" + shapes + "</Shapes><Connects>" + connects + "</Connects>");
    // Entry 3 of the file list is the page sheet; layers go just before its closing tag, and an
    // empty value leaves it unchanged.
    files[3].second.replace("</PageSheet>", layers + "</PageSheet>");
    const VsdxReadResult r = readVsdx(package(files));
    if (!r.ok())
        qWarning("%s", qPrintable(r.detail));
    // A failed read returns a page with no nodes or edges, so the comparisons that follow fail
    // with the warning printed.
    return r.ok() ? r.pages.value(0) : VsdxPage {};
}

QString textOf(const VsdxPage& page, const QString& id)
{
    for (const QJsonValue& n : page.nodes)
        if (n["id"].toString() == id)
            return n["text"].toString();
    // An unknown id gives "(none)", so a wrong edge end shows in the summary instead of an empty
    // name.
    return "(none)";
}

// "label: from -> to" for each edge, naming the nodes by their texts.
QStringList edgeSummary(const VsdxPage& page)
{
    QStringList out;
    // A loose end shows its point.
    const auto end = [&](const QJsonValue& e, const char* node, const char* point) {
        const QJsonObject p = e[QLatin1String(point)].toObject();
        return e[QLatin1String(node)].toString().isEmpty() && !p.isEmpty()
            ? QStringLiteral("(%1, %2)").arg(p["x"].toDouble()).arg(p["y"].toDouble())
            : textOf(page, e[QLatin1String(node)].toString());
    };
    for (const QJsonValue& e : page.edges)
        out.append(QStringLiteral("%1: %2 -> %3")
                       .arg(e["label"].toString(), end(e, "from", "fromPoint"), end(e, "to", "toPoint")));
    return out;
}

} // namespace

// How the reader turns Visio's connectors into edges and keeps their labels.
class TstVsdxImportRules : public QObject {
    Q_OBJECT

private slots:
    void groupedConnectorsJoinTheirTopLevelShapes();
    void unjoinedConnectorsKeepLooseEnds_data();
    void unjoinedConnectorsKeepLooseEnds();
    void looseLinesJoinShapesOnlyWhenVisible_data();
    void looseLinesJoinShapesOnlyWhenVisible();
    void missingPositionAndSizeReadAsZero();
};

void TstVsdxImportRules::groupedConnectorsJoinTheirTopLevelShapes()
{
    // Pump group 10 (body 11, flange 12) and tank group 20 (inlet 21, 22), with the pipes
    // drawn inside group 30: one pipe between the two assemblies, one inside the pump.
    const QByteArray shapes = group(10, 2, 5, 2, 2, box(11, 0.5, 1, "pump") + box(12, 1.5, 1))
        + group(20, 6, 5, 2, 2, box(21, 0.5, 1, "tank") + box(22, 1.5, 1))
        + group(30, 4, 8, 6, 1,
            line(31, 0, 0, 4, 0, "feed") + line(32, 1, 0, 1.5, 0, "seal") + line(33, 5, 0, 6, 0, "open"));
    // 31 joins 12 in the pump to 21 in the tank, 32 joins two shapes of the same pump group, and
    // 33 is glued at one end only. So only 31 should span two top-level shapes, which are named by
    // their texts.
    const VsdxPage page = readPage(shapes, glue(31, 12, 21) + glue(32, 11, 12) + glue(33, 22, -1));
    // Only the three top-level groups become nodes; their inner shapes do not.
    QCOMPARE(page.nodes.size(), 3);
    QCOMPARE(edgeSummary(page), QStringList { "feed: pump -> tank" });
    // Labels of the pipes that join nothing stay with the group that holds them.
    QCOMPARE(textOf(page, "v30"), QString("seal\nopen"));
}

void TstVsdxImportRules::unjoinedConnectorsKeepLooseEnds_data()
{
    QTest::addColumn<QByteArray>("connects");
    QTest::addColumn<QByteArray>("lineCells");
    QTest::addColumn<QStringList>("edges");
    QTest::addColumn<QStringList>("texts"); // texts of the nodes after the two boxes
    // The boxes stand at (1, 10) and (5, 10); the line runs from (2, 8) to (4, 8), touching
    // neither, so only its glue can join it to them; an end glued nowhere is loose where the
    // line ends ((2, 8) in -> (192, 288) px). The second line, (2, 7) to (4, 7), is glued nowhere.
    const QString unlabelled = ": (192, 384) -> (384, 384)";
    QTest::newRow("glued at both ends")
        << glue(3, 1, 2) << QByteArray() << QStringList { "SYN=1, seq=x: A -> B", unlabelled }
        << QStringList {};
    // The unglued end stays where the line ends, (4, 8) in, which is (384, 288) px.
    QTest::newRow("glued at one end")
        << glue(3, 1, -1) << QByteArray() << QStringList { "SYN=1, seq=x: A -> (384, 288)", unlabelled }
        << QStringList {};
    QTest::newRow("glued nowhere") << QByteArray() << QByteArray()
                                   << QStringList { "SYN=1, seq=x: (192, 288) -> (384, 288)", unlabelled }
                                   << QStringList {};
    // A line not drawn joins nothing; its label stays on the page as a free text.
    QTest::newRow("no line drawn, glued at one end")
        << glue(3, 1, -1) << QByteArray("<Cell N=\"LinePattern\" V=\"0\"/>") << QStringList { unlabelled }
        << QStringList { "SYN=1, seq=x" };
}

void TstVsdxImportRules::unjoinedConnectorsKeepLooseEnds()
{
    QFETCH(QByteArray, connects);
    QFETCH(QByteArray, lineCells);
    QFETCH(QStringList, edges);
    QFETCH(QStringList, texts);
    const VsdxPage page = readPage(box(1, 1, 10, "A") + box(2, 5, 10, "B")
            + line(3, 2, 8, 4, 8, "SYN=1, seq=x", lineCells) + line(4, 2, 7, 4, 7),
        connects);
    QCOMPARE(edgeSummary(page), edges);
    QStringList seen;
    // Nodes 0 and 1 are the two boxes, so only the nodes after them are collected.
    for (int i = 2; i < page.nodes.size(); ++i)
        seen.append(page.nodes[i]["text"].toString());
    QCOMPARE(seen, texts);
    if (texts.isEmpty())
        return;
    // Centred on the middle of the line, (3, 8) in -> (288, 288) px, as a free text.
    const QJsonObject label = page.nodes[2].toObject();
    QCOMPARE(label["shape"].toString(), QString("text"));
    QCOMPARE(label["id"].toString(), QString("v3"));
    // The text box is centred on the middle of the line, and its width equals the line's 2 in
    // length, 192 px.
    QCOMPARE(label["x"].toDouble() + label["w"].toDouble() / 2, 288.0);
    QCOMPARE(label["y"].toDouble() + label["h"].toDouble() / 2, 288.0);
    QCOMPARE(label["w"].toDouble(), 192.0);
}

void TstVsdxImportRules::looseLinesJoinShapesOnlyWhenVisible_data()
{
    QTest::addColumn<QByteArray>("lineCells");
    QTest::addColumn<QByteArray>("layers");
    QTest::addColumn<int>("edges");
    // Row 0, Pipes, is visible and printed; row 1, Notes, is hidden; row 2, Draft, is not printed.
    // LayerMember values refer to these indices.
    const QByteArray layers = "<Section N=\"Layer\"><Row IX=\"0\"><Cell N=\"Name\" V=\"Pipes\"/>"
                              "<Cell N=\"Visible\" V=\"1\"/><Cell N=\"Print\" V=\"1\"/></Row>"
                              "<Row IX=\"1\"><Cell N=\"Name\" V=\"Notes\"/><Cell N=\"Visible\" V=\"0\"/>"
                              "<Cell N=\"Print\" V=\"1\"/></Row><Row IX=\"2\"><Cell N=\"Name\" V=\"Draft\"/>"
                              "<Cell N=\"Visible\" V=\"1\"/><Cell N=\"Print\" V=\"0\"/></Row></Section>";
    QTest::newRow("solid line") << QByteArray() << QByteArray() << 1;
    QTest::newRow("no line pattern") << QByteArray("<Cell N=\"LinePattern\" V=\"0\"/>") << QByteArray() << 0;
    QTest::newRow("on a visible layer") << QByteArray("<Cell N=\"LayerMember\" V=\"0\"/>") << layers << 1;
    QTest::newRow("on a hidden layer") << QByteArray("<Cell N=\"LayerMember\" V=\"1\"/>") << layers << 0;
    QTest::newRow("on a layer that is not printed")
        << QByteArray("<Cell N=\"LayerMember\" V=\"2\"/>") << layers << 0;
    // The line belongs to Notes and Pipes, and one visible, printed layer is enough to keep it.
    QTest::newRow("on a hidden and a visible layer")
        << QByteArray("<Cell N=\"LayerMember\" V=\"1;0\"/>") << layers << 1;
}

void TstVsdxImportRules::looseLinesJoinShapesOnlyWhenVisible()
{
    QFETCH(QByteArray, lineCells);
    QFETCH(QByteArray, layers);
    QFETCH(int, edges);
    // Not glued, but its ends lie inside the two boxes.
    const VsdxPage page = readPage(
        box(1, 1, 10, "A") + box(2, 5, 10, "B") + line(3, 1, 10, 5, 10, {}, lineCells), {}, layers);
    // The line never becomes a node of its own, whether or not it makes an edge.
    QCOMPARE(page.nodes.size(), 2);
    QCOMPARE(page.edges.size(), edges);
}

void TstVsdxImportRules::missingPositionAndSizeReadAsZero()
{
    // Shape 1 has no cells at all; shape 2 has only PinX 2 and Width 1.
    const VsdxPage page = readPage("<Shape ID=\"1\" Type=\"Shape\"><Text>bare</Text></Shape>"
                                   "<Shape ID=\"2\" Type=\"Shape\"><Cell N=\"PinX\" V=\"2\"/>"
                                   "<Cell N=\"Width\" V=\"1\"/><Text>half</Text></Shape>");
    QCOMPARE(page.nodes.size(), 2);
    const QJsonObject bare = page.nodes[0].toObject(), half = page.nodes[1].toObject();
    QCOMPARE(bare["text"].toString(), QString("bare"));
    // Pin (0, 0) on an 11 in page: the page's bottom-left corner.
    QCOMPARE(QList<double>(
                 { bare["x"].toDouble(), bare["y"].toDouble(), bare["w"].toDouble(), bare["h"].toDouble() }),
        QList<double>({ 0, 1056, 0, 0 }));
    // Half: x = (2 − 0.5) × 96 = 144, y stays at the bottom, 1056, and the width is 96 with a
    // height of 0.
    QCOMPARE(QList<double>(
                 { half["x"].toDouble(), half["y"].toDouble(), half["w"].toDouble(), half["h"].toDouble() }),
        QList<double>({ 144, 1056, 96, 0 }));
}

QTEST_GUILESS_MAIN(TstVsdxImportRules)
#include "tst_vsdximportrules.moc"
