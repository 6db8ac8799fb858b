/*
 * Checks SceneIndex against two references. One test loads a fixture and keeps an index updated
 * through the diagram's insert, remove and change signals. It applies one edit per data row, then
 * requires that index to agree with a freshly rebuilt one, with the diagram's own hit tests over a
 * grid, and with the repaint rectangles it returned. The other test paints a reference scene with
 * and without one node or connector. It requires every pixel that differs to lie inside the area
 * the index gives that element. The text form written by drawings and read back by areaOf links
 * the before and after snapshots to the repaint check.
 */
#include "canvastesting.h"
#include "diagramcommands.h"
#include "referencepainter.h"
#include "sceneindex.h"

#include <QApplication>
#include <QJsonDocument>
#include <QPainter>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>

namespace {

// Twins, a connector to a name no node carries, a loop, labels and a wide connector:
// everything that decides where connectors end and how far they draw.
void loadFixture(Diagram& diagram)
{
    // The label, both arrowheads and width 5 all widen what e1 draws beyond the straight line from
    // a to b, so its area depends on more than its end points.
    QJsonObject labelled = edge("e1", "a", "b");
    labelled.insert("label", "a label reaching right");
    labelled.insert("arrow", "both");
    labelled.insert("width", 5);
    // lane is loaded first, at index 0, and marked as a container; its box spans x -40 to 860 and
    // y 60 to 560, around the positions of every other node.
    QJsonObject lane = node("lane", -40, 60, 900, 500);
    lane.insert("container", true);
    // After loading, the node order is lane 0, a 1, b 2, the twins 3 and 4, and c 5; the edits
    // below that name nodes by number rely on it. Edges e1 to e6 sit at 0 to 5: e4 points at a
    // name no node carries, and e5 starts and ends at c.
    diagram.load(array({ lane, node("a", 0, 100), node("b", 300, 100), node("twin", 200, 300),
                     node("twin", 260, 330), node("c", 600, 400) }),
        array({ labelled, edge("e2", "b", "twin"), edge("e3", "twin", "c"), edge("e4", "a", "missing"),
            edge("e5", "c", "c"), edge("e6", "twin", "a") }));
}

// The index as the canvas keeps it: told of every change, collecting what it says to repaint.
struct FollowedIndex {
    // Rebuilds before connecting, so the index starts complete and every later change reaches it
    // only as one of the six incremental calls.
    explicit FollowedIndex(Diagram& diagram)
        : index(diagram)
    {
        index.rebuild(QApplication::font());
        // Adapts a SceneIndex member that takes an element index and returns rectangles into a
        // slot that appends those rectangles to repainted. The slot captures this, so the object
        // must stay at the address it was built at for as long as the diagram emits.
        auto follow = [this](QList<QRectF> (SceneIndex::*change)(int)) {
            return [this, change](int i) { repainted += (index.*change)(i); };
        };
        QObject::connect(&diagram, &Diagram::nodeInserted, follow(&SceneIndex::nodeInserted));
        QObject::connect(&diagram, &Diagram::nodeRemoved, follow(&SceneIndex::nodeRemoved));
        QObject::connect(&diagram, &Diagram::nodeChanged, follow(&SceneIndex::nodeChanged));
        QObject::connect(&diagram, &Diagram::edgeInserted, follow(&SceneIndex::edgeInserted));
        QObject::connect(&diagram, &Diagram::edgeRemoved, follow(&SceneIndex::edgeRemoved));
        QObject::connect(&diagram, &Diagram::edgeChanged, follow(&SceneIndex::edgeChanged));
    }

    SceneIndex index;
    // Every rectangle any incremental call has returned since construction, in arrival order; the
    // test only asks whether one of them contains a given area.
    QList<QRectF> repainted;
};

// What each element draws and where, as text: an element whose text is gone or new after
// an edit draws otherwise. Positions in the lists are left out: an element that only
// moved up or down the lists draws as before.
QStringList drawings(const Diagram& diagram, const SceneIndex& index)
{
    // Seventeen significant digits make any change in the doubles show up as a different string,
    // so drawings compare exactly.
    auto rect = [](const QRectF& r) {
        auto exact = [](double v) { return QString::number(v, 'g', 17); };
        return QString("%1,%2 %3x%4").arg(exact(r.x()), exact(r.y()), exact(r.width()), exact(r.height()));
    };
    QStringList found;
    for (int i = 0; i < diagram.nodes().size(); ++i)
        found << QString("node %1 in %2")
                     .arg(QString::fromUtf8(
                              QJsonDocument(diagram.nodes().at(i).record()).toJson(QJsonDocument::Compact)),
                         rect(index.areaOfNode(i)));
    for (int i = 0; i < diagram.edges().size(); ++i) {
        const QPolygonF path = index.line(i).points;
        // The rectangle from the route's first point to its last; a route with no points writes as
        // the empty rectangle.
        const QRectF along = path.isEmpty() ? QRectF() : QRectF(path.first(), path.last());
        found << QString("edge %1 in %2 along %3")
                     .arg(QString::fromUtf8(
                              QJsonDocument(diagram.edges().at(i).record()).toJson(QJsonDocument::Compact)),
                         rect(index.areaOfEdge(i)), rect(along));
    }
    return found;
}

// Reads back the area that drawings wrote: the text after the last " in ", then its first two
// space-separated fields, split at commas, spaces and x. For "node {...} in 10,20 30x40" that
// gives 10, 20, 30 and 40; an edge's trailing "along" part falls outside the two-field limit.
QRectF areaOf(const QString& drawing)
{
    const QStringList parts
        = drawing.section(" in ", -1).section(' ', 0, 1).split(QRegularExpression("[, x]"));
    return QRectF(
        parts.at(0).toDouble(), parts.at(1).toDouble(), parts.at(2).toDouble(), parts.at(3).toDouble());
}

// Nodes of several shapes at fractional positions and connectors of every style, up to a
// pen wider than the arrow heads are long, and labels.
QJsonArray areaNodes()
{
    // Fractional positions put shape edges between pixels, so the area must also cover ink that
    // lands on partly covered pixels.
    QJsonObject ellipse = node("b", 400.75, 310.5);
    ellipse.insert("shape", "ellipse");
    QJsonObject diamond = node("c", 700.3, 90.6, 96.5, 58.3);
    diamond.insert("shape", "diamond");
    diamond.insert("stroke", "#c62f22");
    QJsonObject text = node("t", 300.4, 560.2, 200, 50);
    text.insert("shape", "text");
    text.insert("text", "Free text that wraps and overflows its box");
    QJsonObject filled = node("a", 100.5, 100.25);
    filled.insert("fill", "#111827");
    filled.insert("text", "Start");
    return array({ filled, ellipse, diamond, text, node("d", 900.2, 420.7) });
}

// Each connector is a plain edge record with the given keys laid over it. e1's pen of 30 and e4's
// pen of 20, with both arrowheads, make the drawn width, not the route alone, decide the area.
QJsonArray areaEdges()
{
    auto styled = [](const QString& id, const QString& from, const QString& to, const QJsonObject& style) {
        QJsonObject record = edge(id, from, to);
        for (auto it = style.begin(); it != style.end(); ++it)
            record.insert(it.key(), it.value());
        return record;
    };
    return array(
        { styled("e0", "a", "b",
              { { "label", "a label reaching far to the right" }, { "arrow", "both" }, { "width", 5 } }),
            styled("e1", "b", "c", { { "width", 30 }, { "dash", "dashed" }, { "arrow", "none" } }),
            styled("e2", "c", "d", { { "label", "Wg" }, { "color", "#2f6fed" } }),
            styled("e3", "d", "t", { { "width", 1 }, { "dash", "dotted" } }),
            styled("e4", "a", "d", { { "width", 20 }, { "arrow", "both" } }) });
}

} // namespace

class SceneIndexTest : public QObject {
    Q_OBJECT

private slots:
    // The row name is also the string followsEveryEdit compares against, so a name that matches no
    // branch falls through to the last one, moving a far away.
    void followsEveryEdit_data()
    {
        QTest::addColumn<QString>("edit");
        for (const char* edit : { "move", "resize", "move a twin", "restyle connector", "relabel connector",
                 "retarget connector", "place", "place and undo", "connect", "delete node", "delete and undo",
                 "delete, undo, redo", "delete connector and undo", "paste", "rename to a missing name",
                 "rename to a twin and undo", "rename away from a twin", "place a later twin and undo",
                 "place under the twins", "insert twin in the middle", "move far away" })
            QTest::newRow(edit) << QString(edit);
    }

    // After each edit the index answers as one built afresh and as a scan of the records,
    // and everything that now draws otherwise was marked for repainting, before and after.
    void followsEveryEdit()
    {
        QFETCH(QString, edit);
        Diagram diagram;
        loadFixture(diagram);
        FollowedIndex followed(diagram);
        // A snapshot taken before the edit, from the followed index itself.
        const QStringList before = drawings(diagram, followed.index);
        QUndoStack& history = diagram.history();
        auto nodeIndex = [&](const QString& id) { return diagram.nodeIndex(id); };
        if (edit == "move") {
            diagram.moveNode(nodeIndex("b"), QPointF(40, 210));
        } else if (edit == "resize") {
            diagram.resizeNode(nodeIndex("a"), QSizeF(60, 30), 0);
        } else if (edit == "move a twin") {
            // Index 3 is the first twin, the one earlier in the node list.
            diagram.moveNode(3, QPointF(-90, 40));
        } else if (edit == "restyle connector") {
            diagram.editEdge(0, EdgeEdit::width(14));
        } else if (edit == "relabel connector") {
            diagram.editEdge(0, EdgeEdit::label("a label reaching much further to the right than before"));
        } else if (edit == "retarget connector") {
            // e2, which ran from b to twin, now ends at c.
            diagram.setEdgeMember(1, "to", "c");
        } else if (edit == "place") {
            diagram.placeNode("rect", QPointF(500, 120));
        } else if (edit == "place and undo") {
            diagram.placeNode("rect", QPointF(500, 120));
            history.undo();
        } else if (edit == "connect") {
            diagram.connect(nodeIndex("a"), nodeIndex("c"));
        } else if (edit == "delete node") {
            // b is an end of e1 and of e2, so removing it changes both connectors as well.
            diagram.deleteNode(nodeIndex("b"));
        } else if (edit == "delete and undo") {
            diagram.deleteNode(nodeIndex("a"));
            history.undo();
        } else if (edit == "delete, undo, redo") {
            diagram.deleteNode(nodeIndex("twin"));
            history.undo();
            history.redo();
        } else if (edit == "delete connector and undo") {
            diagram.deleteEdge(2);
            history.undo();
        } else if (edit == "paste") {
            // Pastes from the record of node 2, which is b.
            diagram.pasteNode(diagram.nodes().at(2).record(), QPointF(20, 20));
        } else if (edit == "rename to a missing name") {
            // After the rename, e4's target exists, while e3 and e5 lose theirs. Three connectors
            // draw differently although their own records are unchanged, which is why drawings
            // also compares areas.
            diagram.setNodeMember(nodeIndex("c"), "id", "missing");
        } else if (edit == "rename to a twin and undo") {
            // For a moment c becomes a third twin; undo gives it its name back.
            diagram.setNodeMember(nodeIndex("c"), "id", "twin");
            history.undo();
        } else if (edit == "rename away from a twin") {
            // Index 4 is the later twin; renaming it leaves a single node called twin.
            diagram.setNodeMember(4, "id", "single");
        } else if (edit == "place a later twin and undo") {
            const int placed = diagram.placeNode("rect", QPointF(700, 100));
            diagram.setNodeMember(placed, "id", "twin");
            history.undo();
            // Two undos: the rename first, then the placement.
            history.undo();
        } else if (edit == "place under the twins") {
            // Below the last twin in paint order: the connectors stay with that one.
            diagram.history().push(
                new AddNodeCommand(&diagram, 1, DiagramNode(node("twin", 40, 500)), "Add"));
        } else if (edit == "insert twin in the middle") {
            // Index 5 puts the new twin after both existing twins and before c, which moves c to
            // index 6.
            diagram.history().push(
                new AddNodeCommand(&diagram, 5, DiagramNode(node("twin", 40, 500)), "Add"));
        } else {
            // Far enough that the probe grid below has to reach x 5000 and y 4000.
            diagram.moveNode(nodeIndex("a"), QPointF(5000, 4000));
        }

        // Built from scratch from the edited diagram, this is the reference the followed index
        // must match.
        SceneIndex fresh(diagram);
        fresh.rebuild(QApplication::font());
        const SceneIndex& index = followed.index;
        const QStringList after = drawings(diagram, index);
        QCOMPARE(after, drawings(diagram, fresh));
        for (int i = 0; i < diagram.edges().size(); ++i)
            QCOMPARE(index.drawn(i), fresh.drawn(i));
        // Probes every 41 units across and 37 down, from -50 to past the node moved to 5000,4000.
        // Points are checked against the diagram's own scan, and 53 by 31 rectangles against the
        // fresh index.
        for (double y = -50; y < 4200; y += 37) {
            for (double x = -50; x < 5200; x += 41) {
                const QPointF p(x, y);
                QCOMPARE(index.nodeAt(p), diagram.nodeAt(p));
                QCOMPARE(index.edgeAt(p), diagram.edgeAt(p));
                const QRectF area(p, QSizeF(53, 31));
                QCOMPARE(index.nodesIn(area), fresh.nodesIn(area));
                QCOMPARE(index.edgesIn(area), fresh.edgesIn(area));
            }
        }

        // An element drawing nothing needs no repaint there.
        auto repainted = [&](const QRectF& area) {
            // An invalid area, such as the empty rectangle of an element that draws nothing,
            // counts as repainted. Any other area must fit whole inside one single returned
            // rectangle, not a union of several.
            return !area.isValid()
                || std::any_of(followed.repainted.cbegin(), followed.repainted.cend(),
                    [&](const QRectF& r) { return r.contains(area); });
        };
        // A drawing present before but not after was changed or removed, so its old area must have
        // been repainted.
        for (const QString& drawing : before)
            QVERIFY2(after.contains(drawing) || repainted(areaOf(drawing)), qPrintable("gone: " + drawing));
        // A drawing present only after the edit needs its new area repainted in the same way.
        for (const QString& drawing : after)
            QVERIFY2(before.contains(drawing) || repainted(areaOf(drawing)), qPrintable("new: " + drawing));
    }

    // Per zoom: one row for each of the five nodes and five connectors of the area fixture, plus
    // node 0 and connector 0 again with the selection on them, which makes 12 rows per zoom.
    void drawingStaysInItsArea_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<bool>("node");
        QTest::addColumn<int>("element");
        QTest::addColumn<bool>("selected");
        for (double zoom : { 0.25, 1.0, 4.0 }) {
            for (int i = 0; i < areaNodes().size(); ++i)
                QTest::addRow("node %d, zoom %g", i, zoom) << zoom << true << i << false;
            QTest::addRow("node 0 selected, zoom %g", zoom) << zoom << true << 0 << true;
            for (int i = 0; i < areaEdges().size(); ++i)
                QTest::addRow("connector %d, zoom %g", i, zoom) << zoom << false << i << false;
            QTest::addRow("connector 0 selected, zoom %g", zoom) << zoom << false << 0 << true;
        }
    }

    // Everything an element draws lies in its area: painted with and without it, the
    // pictures differ only there. Tiles ask the index for what reaches into them, so ink
    // outside the area would be cut off at a tile's edge.
    void drawingStaysInItsArea()
    {
        QFETCH(double, zoom);
        QFETCH(bool, node);
        QFETCH(int, element);
        QFETCH(bool, selected);
        // selNode and selEdge start at -1, meaning nothing is selected. without is copied before
        // either is set, so it never carries a selection.
        ReferenceScene with { areaNodes(), areaEdges(), -1, -1, zoom, QApplication::font(), QPoint() };
        ReferenceScene without = with;
        if (node) {
            // Its connectors go in both pictures, so that only the node makes the difference.
            const QString id = with.nodes.at(element).toObject().value("id").toString();
            QJsonArray kept;
            for (const QJsonValue& edge : std::as_const(with.edges)) {
                if (edge.toObject().value("from") != id && edge.toObject().value("to") != id)
                    kept.append(edge);
            }
            with.edges = without.edges = kept;
            // Only without loses the node, so element still names that node in with, the scene the
            // index is built from.
            without.nodes.removeAt(element);
            with.selNode = selected ? element : -1;
        } else {
            without.edges.removeAt(element);
            with.selEdge = selected ? element : -1;
        }
        Diagram diagram;
        diagram.load(with.nodes, with.edges);
        // Built from with, the scene that contains the element, so element addresses it in
        // areaOfNode and areaOfEdge.
        SceneIndex index(diagram);
        index.rebuild(with.font);
        const QRectF area = node ? index.areaOfNode(element) : index.areaOfEdge(element);
        // The area in pixels at this zoom, rounded outward to whole pixels. around adds 40 pixels
        // on each side, so ink that strays past the area still lands inside the picture and is
        // caught.
        const QRect pixels = QRectF(area.topLeft() * zoom, area.size() * zoom).toAlignedRect();
        const QRect around = pixels.adjusted(-40, -40, 40, 40);
        auto picture = [&](const ReferenceScene& scene) {
            QImage image(around.size(), QImage::Format_RGB32);
            QPainter painter(&image);
            // Image pixel 0,0 shows scene pixel around.topLeft().
            painter.translate(-around.topLeft());
            paintReference(painter, around, scene);
            return image;
        };
        const QImage a = picture(with);
        const QImage b = picture(without);
        QRect ink;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                // Each differing pixel joins ink, converted back to scene pixels by adding
                // around's top left.
                if (a.pixel(x, y) != b.pixel(x, y))
                    ink |= QRect(around.topLeft() + QPoint(x, y), QSize(1, 1));
            }
        }
        // The element must visibly draw something; otherwise the containment check would pass on
        // an empty rectangle.
        QVERIFY(ink.isValid());
        QVERIFY2(pixels.contains(ink),
            qPrintable(QString("ink %1,%2 to %3,%4 past the area %5,%6 to %7,%8")
                           .arg(ink.left())
                           .arg(ink.top())
                           .arg(ink.right())
                           .arg(ink.bottom())
                           .arg(pixels.left())
                           .arg(pixels.top())
                           .arg(pixels.right())
                           .arg(pixels.bottom())));
    }
};

// Runs every slot of SceneIndexTest with the given arguments and returns QTest's result.
int runSceneIndexTests(int argc, char** argv)
{
    SceneIndexTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sceneindex.moc"
