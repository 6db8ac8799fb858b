/*
 * Checks that the canvas paints the same picture as `referenceImage` for the same canvas state,
 * within antialiasing tolerance. The tests cover whole-widget grabs, tile-by-tile renders, edits
 * after the first paint, and on-screen refinement by workers. Helper functions build JSON diagrams
 * to load: one node per catalogue key, odd records, containers added, and everything moved. Each
 * test sets zoom, document and selection on a `TestCanvas`, and may change something. It then
 * calls `referenceImage` on that same canvas last, so the reference sees the final state. The
 * on-screen tests process events while `refining()` or `paintingAhead()` report work, and compare
 * only once both are idle.
 */
#include "canvastesting.h"
#include "diagramcommands.h"
#include "recordreaders.h"
#include "referencepainter.h"
#include "stencilcatalogue.h"

#include "diagramgeometry.h"

#include <QCoreApplication>
#include <QPainter>
#include <QTest>

namespace {

// Differences found over one area: the largest red, green or blue difference among differing
// pixels, how many pixels differ, and how many pixels were compared.
struct Difference {
    int maxChannel = 0;
    qsizetype pixels = 0;
    qsizetype total = 0;
};

// Walks the area with inclusive bounds, so the area must lie inside both images, and both must be
// 32 bits per pixel. For example, 0xff102030 against 0xff102838 counts one differing pixel and
// raises `maxChannel` to 8.
Difference compare(const QImage& a, const QImage& b, const QRect& area)
{
    Difference d;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const QRgb* lineA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* lineB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            ++d.total;
            // The alpha byte is masked off, so pixels that differ only there count as equal.
            if ((lineA[x] & 0xffffff) == (lineB[x] & 0xffffff))
                continue;
            ++d.pixels;
            d.maxChannel = std::max({ d.maxChannel, std::abs(qRed(lineA[x]) - qRed(lineB[x])),
                std::abs(qGreen(lineA[x]) - qGreen(lineB[x])), std::abs(qBlue(lineA[x]) - qBlue(lineB[x])) });
        }
    }
    return d;
}

// Antialiasing noise, no more: every channel within 8, and at most 0.5% of the pixels
// different at all.
void verifySamePicture(const QImage& painted, const QImage& reference, const QRect& area)
{
    // Sizes must match first, because `compare` reads both images at the same coordinates.
    QCOMPARE(painted.size(), reference.size());
    const Difference d = compare(
        painted.convertToFormat(QImage::Format_RGB32), reference.convertToFormat(QImage::Format_RGB32), area);
    // `pixels * 200 <= total` is the 0.5% limit in integers. A 700 x 500 area allows 1750
    // differing pixels. An empty area compares nothing and passes.
    QVERIFY2(d.maxChannel <= 8 && d.pixels * 200 <= d.total,
        qPrintable(QString("max channel difference %1, %2 of %3 pixels differ")
                       .arg(d.maxChannel)
                       .arg(d.pixels)
                       .arg(d.total)));
}

// Every catalogue key once, in a grid filling the sheet, with fractional positions
// and sizes, assorted colours, texts that fit, wrap, break and overflow, and
// connectors of every style between neighbours.
QJsonObject everyKeyDiagram()
{
    const QStringList keys = stencilKeys();
    const QStringList fills { "#ffffff", "#fde7d3", "#fef3c7", "#dcfce7", "#dbeafe", "#ede9fe", "#111827" };
    // One stroke is not a colour, so both painters must treat an unparsable stroke alike.
    const QStringList strokes { "#334155", "#c62f22", "not a colour", "#1a8f4c" };
    const QStringList texts { "", "Short",
        "A label long enough to wrap onto several lines and overflow the box", "Line one\nLine two",
        "Supercalifragilisticexpialidocious" };
    const QList<double> fontSizes { 14, 9, 4, 22.7, 14.9 };
    QJsonArray nodes;
    for (int i = 0; i < keys.size(); ++i) {
        // Node i sits in column i % 10 and row i / 10, with 155 and 105 between cells. The lists
        // cycle with lengths 7, 4 and 5, so combinations vary. For i = 23: x = 465 + 7.37 + 0.58 =
        // 472.95, y = 210 + 11.61 + 0.51 = 222.12, w = 118.25, h = 69.3, fill "#fef3c7", stroke
        // "#1a8f4c", the two-line text, size 22.7.
        nodes.append(QJsonObject { { "id", QString("n%1").arg(i) }, { "shape", keys.at(i) },
            { "x", (i % 10) * 155 + 7.37 + (i % 3) * 0.29 }, { "y", (i / 10) * 105 + 11.61 + (i % 5) * 0.17 },
            { "w", 96.5 + (i % 4) * 7.25 }, { "h", 58.3 + (i % 3) * 5.5 },
            { "fill", fills.at(i % fills.size()) }, { "stroke", strokes.at(i % strokes.size()) },
            { "text", texts.at(i % texts.size()) }, { "fontSize", fontSizes.at(i % fontSizes.size()) } });
    }
    // The first entry of each style list is a default-constructed `QJsonValue`; "bogus", "Dashed"
    // and "nonsense" test values the canvas must handle like the reference does.
    const QList<QJsonValue> arrows { QJsonValue(), "end", "both", "none", "bogus" };
    const QList<QJsonValue> dashes { QJsonValue(), "dashed", "dotted", "Dashed" };
    const QList<QJsonValue> colours { QJsonValue(), "#ea6b22", "#2f6fed", "nonsense" };
    const QList<QJsonValue> widths { QJsonValue(), 1, 2.5, 6 };
    const QStringList labels { "", "", "yes", "a longer label" };
    QJsonArray edges;
    auto addEdge = [&](int i, const QString& from, const QString& to) {
        QJsonObject e { { "id", QString("e%1").arg(i) }, { "from", from }, { "to", to },
            { "label", labels.at(i % labels.size()) } };
        // Arrow changes with every edge, dash every 2, colour every 3 and width every 5, so
        // neighbouring edges mix styles. For i = 7: arrow "both", dash "Dashed", colour "#2f6fed",
        // width 1, label "a longer label".
        const QList<std::pair<QString, QJsonValue>> styles { { "arrow", arrows.at(i % arrows.size()) },
            { "dash", dashes.at((i / 2) % dashes.size()) }, { "color", colours.at((i / 3) % colours.size()) },
            { "width", widths.at((i / 5) % widths.size()) } };
        for (const auto& style : styles) {
            if (!style.second.isUndefined())
                e.insert(style.first, style.second);
        }
        edges.append(e);
    };
    // Every node but the last gets one outgoing edge. Indices divisible by 7, 0 included, jump a
    // row to i + 10, or to n0 when that index is past the end. So e0 joins n0 to n10, and e44
    // joins n44 to n45.
    for (int i = 0; i + 1 < keys.size(); ++i)
        addEdge(i, QString("n%1").arg(i),
            QString("n%1").arg(i % 7       ? i + 1
                    : i + 10 < keys.size() ? i + 10
                                           : 0));
    // A connector from a node to itself, and one to an id that no node has.
    addEdge(200, "n3", "n3");
    addEdge(201, "n4", "missing");
    return QJsonObject { { "nodes", nodes }, { "edges", edges } };
}

// Records the loaded documents may hold: defaults only, zero and negative sizes,
// duplicate ids, nodes past the sheet and over each other.
QJsonObject oddDiagram()
{
    // List order gives the indices that tests select: only 0, zero 1, negative 2, the two twins 3
    // and 4, edge 5, above 6, top 7, and the free text appended below as 8.
    QJsonArray nodes = array({ QJsonObject { { "id", "only" } }, node("zero", 300, 40, 0, 0),
        node("negative", 500, 200, -80, -40), node("twin", 200, 300), node("twin", 260, 330),
        node("edge", 1550.5, 1150.25), node("above", -30.5, -20.75), node("top", 700, 500, 300, 200) });
    QJsonObject text = node("free", 720.3, 520.6, 200, 50);
    text.insert("shape", "text");
    text.insert("text", "Free text over a box");
    text.insert("stroke", "#7c3aed");
    nodes.append(text);
    // Edges "a" and "b" name the duplicated id "twin", so both painters must resolve it to the
    // same node.
    QJsonArray edges = array({ edge("a", "only", "twin"), edge("b", "twin", "edge"),
        edge("c", "above", "top"), edge("d", "zero", "negative"), edge("e", "free", "top") });
    return QJsonObject { { "nodes", nodes }, { "edges", edges } };
}

// The odd records with two filled containers around them, one listed first and one listed
// last, with a text of another size: connector labels must keep their own font.
QJsonObject withContainers(QJsonObject diagram)
{
    // The pool is prepended and the lane appended, so every odd record's index rises by one. The
    // free text moves from 8 to 9, and the lane is 10.
    QJsonArray nodes = diagram.value("nodes").toArray();
    QJsonObject pool = node("pool", 150, 250, 700, 500);
    pool.insert("fill", "#fef3c7");
    pool.insert("text", "Pool");
    pool.insert("fontSize", 30);
    pool.insert("container", true);
    QJsonObject lane = node("lane", 180, 280, 300, 200);
    lane.insert("fill", "#dbeafe");
    lane.insert("container", true);
    nodes.prepend(pool);
    nodes.append(lane);
    QJsonArray edges = diagram.value("edges").toArray();
    QJsonObject labelled = edge("f", "twin", "top");
    labelled.insert("label", "over the lane");
    edges.append(labelled);
    diagram.insert("nodes", nodes);
    diagram.insert("edges", edges);
    return diagram;
}

// The diagram with every node moved: content left of and above the canvas origin, or
// past the starting sheet, widens the sheet the canvas paints.
QJsonObject movedBy(const QJsonObject& diagram, const QPointF& step)
{
    QJsonArray nodes;
    for (const QJsonValue& value : diagram.value("nodes").toArray()) {
        QJsonObject record = value.toObject();
        // Records without x or y are read with 0 as the fallback, so the "only" node lands exactly
        // on the step.
        record["x"] = readNumber(record, "x", 0) + step.x();
        record["y"] = readNumber(record, "y", 0) + step.y();
        nodes.append(record);
    }
    // Starting from a copy keeps the edges and any other top-level keys unchanged.
    QJsonObject moved = diagram;
    moved["nodes"] = nodes;
    return moved;
}

} // namespace

// Each test row compares the canvas's own painting with `referenceImage` for the same canvas.
class SamePictureTest : public QObject {
    Q_OBJECT

private slots:
    void wholeSheet_data()
    {
        QTest::addColumn<QJsonObject>("diagram");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<int>("selNode");
        QTest::addColumn<int>("selEdge");
        const QJsonObject keys = everyKeyDiagram();
        const QJsonObject odd = oddDiagram();
        for (double zoom : { 0.25, 1.0, 2.5, 4.0 }) {
            // The zoom's text keeps row names unique, e.g. "every key, zoom 0.25".
            const QByteArray z = QByteArray::number(zoom);
            QTest::newRow("every key, zoom " + z) << keys << zoom << -1 << -1;
            QTest::newRow("every key, node selected, zoom " + z) << keys << zoom << 17 << -1;
            QTest::newRow("every key, connector selected, zoom " + z) << keys << zoom << -1 << 5;
            // Index 2 selects the "negative" record, whose size is -80 by -40.
            QTest::newRow("odd records, zoom " + z) << odd << zoom << 2 << -1;
        }
        // Index 4 is the second of the two "twin" records.
        QTest::newRow("odd records, twin selected") << odd << 1.0 << 4 << -1;
        for (double zoom : { 0.25, 2.5 }) {
            // Moving by (-900.5, -650.25) puts n0 at (-893.13, -638.64), left of and above the
            // origin.
            QTest::newRow("every key at negative coordinates, zoom " + QByteArray::number(zoom))
                << movedBy(keys, QPointF(-900.5, -650.25)) << zoom << 17 << 5;
        }
        QTest::newRow("every key past the sheet, zoom 1")
            << movedBy(keys, QPointF(700.25, 500.5)) << 1.0 << -1 << -1;
        // With the pool first, index 9 is the free text; connector 2 in the next row is "c", from
        // "above" to "top".
        QTest::newRow("containers, one selected") << withContainers(odd) << 1.0 << 9 << -1;
        QTest::newRow("containers, connector selected") << withContainers(odd) << 1.0 << -1 << 2;
        QTest::newRow("odd records, connector selected") << odd << 2.5 << -1 << 1;
    }

    void wholeSheet()
    {
        QFETCH(QJsonObject, diagram);
        QFETCH(double, zoom);
        QFETCH(int, selNode);
        QFETCH(int, selEdge);
        TestCanvas canvas;
        // Zoom is set before loading, so the loaded content is laid out at the final zoom.
        canvas.zoomBy(zoom);
        canvas.loadDocument(diagram);
        canvas.selNode = selNode;
        canvas.selEdge = selEdge;
        // Taken once, after zoom, document and selection are set; both grabs below must match this
        // single reference.
        const QImage reference = referenceImage(canvas);
        // Twice: the second paint comes from the cached pictures.
        verifySamePicture(canvas.grab().toImage(), reference, canvas.rect());
        verifySamePicture(canvas.grab().toImage(), reference, canvas.rect());
    }

    void exposedPartsOnly_data()
    {
        QTest::addColumn<QJsonObject>("diagram");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QSize>("tile");
        QTest::addColumn<int>("selNode");
        QTest::addColumn<int>("selEdge");
        QTest::addColumn<QRect>("area");
        // The area is clipped to the canvas below, so this size only needs to cover any sheet
        // these diagrams produce.
        const QRect sheet(0, 0, 6400, 4800);
        QTest::newRow("every key, zoom 1, 97 x 61 tiles")
            << everyKeyDiagram() << 1.0 << QSize(97, 61) << 8 << -1 << sheet;
        QTest::newRow("every key, zoom 2.5, 311 x 173 tiles")
            << everyKeyDiagram() << 2.5 << QSize(311, 173) << -1 << 12 << sheet;
        QTest::newRow("odd records, zoom 0.25, 23 x 17 tiles")
            << oddDiagram() << 0.25 << QSize(23, 17) << 8 << -1 << sheet;
        // Small tiles around a few elements, so that tiles hold only a handle's corner,
        // an arrow's tip or the end of a label.
        QJsonObject labelled = edge("e", "a", "b");
        labelled.insert("label", "a label reaching far to the right");
        labelled.insert("arrow", "both");
        labelled.insert("width", 5);
        const QJsonObject few { { "nodes", array({ node("a", 100.5, 100.25), node("b", 400.75, 310.5) }) },
            { "edges", array({ labelled }) } };
        // A rectangle from (80, 80) to (559, 399) around both nodes and the label.
        const QRect around(80, 80, 480, 320);
        QTest::newRow("few elements, node selected, 4 x 3 tiles")
            << few << 1.0 << QSize(4, 3) << 0 << -1 << around;
        QTest::newRow("few elements, connector selected, 4 x 3 tiles")
            << few << 1.0 << QSize(4, 3) << -1 << 0 << around;
    }

    // A scroll area repaints only what it shows: painted piece by piece, the sheet must
    // come out as the reference painting all of it at once, so nothing that reaches into
    // a piece is skipped and no piece's bounds shift what is drawn across them.
    void exposedPartsOnly()
    {
        QFETCH(QJsonObject, diagram);
        QFETCH(double, zoom);
        QFETCH(QSize, tile);
        QFETCH(int, selNode);
        QFETCH(int, selEdge);
        QFETCH(QRect, area);
        TestCanvas canvas;
        canvas.zoomBy(zoom);
        canvas.loadDocument(diagram);
        canvas.selNode = selNode;
        canvas.selEdge = selEdge;
        // Tiles are cut from the clipped area, so none reaches past the widget.
        area &= canvas.rect();
        QImage tiled(canvas.size(), QImage::Format_RGB32);
        // Magenta differs from the reference by far more than 8 per channel, so any pixel no tile
        // paints fails the check.
        tiled.fill(Qt::magenta);
        for (int y = area.top(); y <= area.bottom(); y += tile.height()) {
            for (int x = area.left(); x <= area.right(); x += tile.width()) {
                // Tiles step by their full size and are clipped at the area's edge. With a
                // 1000-pixel-wide area and 97-pixel tiles, the last column starts at 970 and is 30
                // pixels wide.
                const QRect part = QRect(QPoint(x, y), tile) & area;
                // Renders only this widget region, at the same position in the image, so each
                // tile's pixels land where the full paint would put them.
                canvas.render(&tiled, part.topLeft(), QRegion(part));
            }
        }
        verifySamePicture(tiled, referenceImage(canvas), area);
    }

    void picturesFollowTheRecords_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("fill") << "fill" << QJsonValue("#111827");
        QTest::newRow("stroke") << "stroke" << QJsonValue("#ea6b22");
        QTest::newRow("text") << "text" << QJsonValue("Now with a text");
        QTest::newRow("font size") << "fontSize" << QJsonValue(30);
        QTest::newRow("shape") << "shape" << QJsonValue("ellipse");
        QTest::newRow("shape text") << "shape" << QJsonValue("text");
        QTest::newRow("width") << "w" << QJsonValue(180.5);
        QTest::newRow("height") << "h" << QJsonValue(33);
        QTest::newRow("a third of a pixel") << "x" << QJsonValue(150.33);
        // Renaming n1 to n9 duplicates the third node's id and leaves edge "e" naming an id no
        // node has.
        QTest::newRow("id") << "id" << QJsonValue("n9");
        QTest::newRow("bold") << "bold" << QJsonValue(true);
        QTest::newRow("italic") << "italic" << QJsonValue(true);
        QTest::newRow("underline") << "underline" << QJsonValue(true);
        QTest::newRow("text colour") << "textColor" << QJsonValue("#c0392b");
        QTest::newRow("text colour no colour") << "textColor" << QJsonValue("reddish");
        QTest::newRow("left") << "textAlign" << QJsonValue("left");
        QTest::newRow("right") << "textAlign" << QJsonValue("right");
        QTest::newRow("unknown alignment") << "textAlign" << QJsonValue("sideways");
        QTest::newRow("top") << "verticalAlign" << QJsonValue("top");
        QTest::newRow("bottom") << "verticalAlign" << QJsonValue("bottom");
        // A string where a boolean is expected, handled by both painters alike.
        QTest::newRow("bold of the wrong type") << "bold" << QJsonValue("yes");
    }

    void picturesFollowTheRecords()
    {
        QFETCH(QString, property);
        QFETCH(QJsonValue, value);
        TestCanvas canvas;
        canvas.zoomBy(1.2);
        QJsonObject first = node("n1", 150, 100);
        first.insert("shape", "diamond");
        first.insert("text", "Decide");
        canvas.diagram().load(
            array({ first, node("n2", 400, 100), node("n9", 150, 400) }), array({ edge("e", "n1", "n2") }));
        // The first grab fills the caches; the changed record must then invalidate what it
        // touches.
        canvas.grab();
        canvas.diagram().setNodeMember(0, property, value);
        verifySamePicture(canvas.grab().toImage(), referenceImage(canvas), canvas.rect());
    }

    void picturesFollowTheCanvas_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("zoom") << "zoom";
        QTest::newRow("font") << "font";
        QTest::newRow("owner assigns nodes") << "assign";
        QTest::newRow("owner edits a node in place") << "in place";
        QTest::newRow("drag") << "drag";
    }

    void picturesFollowTheCanvas()
    {
        QFETCH(QString, change);
        TestCanvas canvas;
        canvas.loadDocument(everyKeyDiagram());
        canvas.grab();
        if (change == "zoom") {
            canvas.zoomBy(1 / 1.2);
        } else if (change == "font") {
            QFont font = canvas.font();
            font.setItalic(true);
            font.setPointSize(font.pointSize() + 5);
            canvas.setFont(font);
        } else if (change == "assign") {
            // Replaces the nodes with the odd records and passes an empty edge array.
            canvas.diagram().load(oddDiagram().value("nodes").toArray(), {});
        } else if (change == "in place") {
            // Replaces node 4 through a command on the history stack, not through `load`.
            canvas.diagram().history().push(
                new EditNodeCommand(&canvas.diagram(), 4, DiagramNode(node("n5", 600.5, 600.5)), "Edit"));
        } else {
            // In document units, n0's box spans 7.37 to 103.87 by 11.61 to 69.91. The grab between
            // the moves caches a mid-drag picture, which the final paint must not keep showing.
            QTest::mousePress(&canvas, Qt::LeftButton, {}, QPoint(40, 40));
            QTest::mouseMove(&canvas, QPoint(300, 333));
            canvas.grab();
            QTest::mouseMove(&canvas, QPoint(700, 555));
            QTest::mouseRelease(&canvas, Qt::LeftButton, {}, QPoint(700, 555));
        }
        verifySamePicture(canvas.grab().toImage(), referenceImage(canvas), canvas.rect());
    }

    void shownCanvasRefinesToTheSamePicture_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QString>("change");
        for (double zoom : { 0.25, 1.0, 4.0 }) {
            // Three zooms times twelve changes give 36 rows.
            for (const char* change :
                { "select", "select connector", "drag", "drag and undo", "fill", "fill while refining",
                    "delete and undo", "place", "scroll", "zoom in", "zoom out", "font" })
                QTest::addRow("%s, zoom %g", change, zoom) << zoom << QString(change);
        }
    }

    // On screen a paint may show stand-ins while workers paint the exact tiles; once they
    // are done the picture is the reference's, the index answers as a scan of the records
    // does, and only the touched parts were painted again.
    void shownCanvasRefinesToTheSamePicture()
    {
        QFETCH(double, zoom);
        QFETCH(QString, change);
        TestCanvas canvas;
        canvas.setAttribute(Qt::WA_DontShowOnScreen);
        canvas.show();
        canvas.loadDocument(everyKeyDiagram());
        canvas.zoomBy(zoom);
        QPointF centre(700, 450);
        QImage shown;
        QRect view;
        auto paint = [&] {
            // The view is 700 x 500 widget pixels around the document point `centre` at the
            // current zoom, clipped to the widget. At zoom 4 it is centred near (2800, 1800).
            view = QRect(QPoint(0, 0), QSize(700, 500));
            view.moveCenter((centre * canvas.zoom).toPoint());
            view &= canvas.rect();
            // Zoom and font changes can resize the canvas, so the image is reallocated to keep
            // render offsets in range.
            if (shown.size() != canvas.size())
                shown = QImage(canvas.size(), QImage::Format_RGB32);
            canvas.render(&shown, view.topLeft(), QRegion(view));
        };
        auto settle = [&] {
            paint();
            // Waits up to 100 ms per round for worker results, and repaints each round so the
            // exact tiles replace the quick ones.
            while (canvas.refining()) {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
                paint();
            }
        };
        settle();
        // n45 is at (627.37, 431.61), 103.75 by 58.3, so its centre (679.245, 460.76) lies near
        // `centre` and inside the view.
        const QPoint grab = (canvas.diagram().nodes().at(45).box().center() * canvas.zoom).toPoint();
        if (change == "select") {
            canvas.selNode = 45;
        } else if (change == "select connector") {
            // Edge 44 joins n44 to n45.
            canvas.selEdge = 44;
        } else if (change.startsWith("drag")) {
            QTest::mousePress(&canvas, Qt::LeftButton, {}, grab);
            for (int step = 1; step <= 3; ++step) {
                QTest::mouseMove(&canvas, grab + QPoint(step * 40, step * 25));
                paint();
            }
            // The release point equals the last move, (120, 75) from the press.
            QTest::mouseRelease(&canvas, Qt::LeftButton, {}, grab + QPoint(120, 75));
            if (change.endsWith("undo")) {
                // Painting before the undo caches the dragged state, which the undo must then
                // replace.
                paint();
                canvas.undo();
            }
        } else if (change.startsWith("fill")) {
            canvas.selNode = 45;
            canvas.setFillOfSelected("#111827");
            if (change.endsWith("refining")) {
                // The quick pixels shown, the exact ones still being painted.
                paint();
                canvas.editSelectedNode(NodeEdit::text("Changed while refining"));
                paint();
                canvas.setFillOfSelected("#dcfce7");
            }
        } else if (change == "delete and undo") {
            canvas.selNode = 45;
            canvas.deleteSelected();
            paint();
            canvas.undo();
        } else if (change == "place") {
            canvas.pendingShape = "ellipse";
            QTest::mouseClick(&canvas, Qt::LeftButton, {}, grab + QPoint(7, 5));
        } else if (change == "scroll") {
            // Moves the view down 100 widget pixels at any zoom.
            centre += QPointF(0, 100 / canvas.zoom);
        } else if (change == "zoom in" || change == "zoom out") {
            canvas.zoomBy(change == "zoom in" ? 1.1 : 1 / 1.1);
        } else {
            QFont font = canvas.font();
            font.setPointSize(font.pointSize() + 3);
            canvas.setFont(font);
        }
        // A paint before settling, so `refining()` reflects the work this change started.
        paint();
        settle();
        verifySamePicture(shown, referenceImage(canvas), view);

        const QList<DiagramNode>& nodes = canvas.diagram().nodes();
        // Samples a grid of points in steps of 11 and 7, with fractional offsets. At each point,
        // the canvas's node and edge lookups must agree with `topNodeAt` over the records and the
        // diagram's own `edgeAt`.
        for (int y = 0; y < 1200; y += 7) {
            for (int x = 0; x < 1600; x += 11) {
                const QPointF p(x + 0.5, y + 0.25);
                QCOMPARE(canvas.hitTest(p), topNodeAt(nodes, p));
                QCOMPARE(canvas.edgeAt(p), canvas.diagram().edgeAt(p));
            }
        }
    }

    void scrollShowsTilesPaintedAhead_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QPoint>("step");
        QTest::newRow("zoom 1, down") << 1.0 << QPoint(0, 200);
        QTest::newRow("zoom 1, left") << 1.0 << QPoint(-230, 0);
        QTest::newRow("zoom 4, up and right") << 4.0 << QPoint(180, -150);
    }

    // Once the view is refined, workers paint the tiles around it; a scroll step then shows
    // the exact picture at once instead of white.
    void scrollShowsTilesPaintedAhead()
    {
        QFETCH(double, zoom);
        QFETCH(QPoint, step);
        TestCanvas canvas;
        canvas.setAttribute(Qt::WA_DontShowOnScreen);
        canvas.show();
        canvas.loadDocument(everyKeyDiagram());
        canvas.zoomBy(zoom);
        QImage shown(canvas.size(), QImage::Format_RGB32);
        QRect view(QPoint(0, 0), QSize(600, 400));
        // The view starts centred in the widget, so each step keeps part of it inside.
        view.moveCenter(QPoint(canvas.width() / 2, canvas.height() / 2));
        canvas.render(&shown, view.topLeft(), QRegion(view));
        // Both the view's refinement and the tiles painted ahead around it must finish before the
        // step.
        while (canvas.refining() || canvas.paintingAhead()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
            canvas.render(&shown, view.topLeft(), QRegion(view));
        }
        view.translate(step);
        // A single render, with no events processed, so anything not painted ahead would still be
        // missing here and fail the comparison. A step of 200 down at zoom 1 brings in 200 of the
        // 400 rows.
        canvas.render(&shown, view.topLeft(), QRegion(view));
        verifySamePicture(shown, referenceImage(canvas), view);
    }
};

int runSamePictureTests(int argc, char** argv)
{
    // Returns `QTest::qExec`'s result, nonzero when any row fails.
    SamePictureTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_samepicture.moc"
