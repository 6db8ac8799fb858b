/*
 * Table-driven tests of the canvas's commands: deleting the selection, editing properties of the
 * selected node or connector, zoom steps and reset, the state a new canvas starts in, and loading
 * another document. Each row loads records into a fresh TestCanvas, sets the selection fields
 * directly, attaches a SignalLog, runs the command, and compares what is left with the row: record
 * ids, whole records, zoom and size, and the signals in order. The ids helper reduces records to
 * their id strings so rows can state what should remain as short lists.
 */
#include "canvastesting.h"
#include "recordreaders.h"

#include <QTest>
#include <functional>

namespace {

using CanvasEdit = std::function<void(DrawCanvas&)>;

QStringList ids(const QJsonArray& records)
{
    QStringList result;
    for (const QJsonValue& record : records)
        result.append(readString(record.toObject(), "id", "(none)"));
    return result;
}

} // namespace

// Registered so that commands can be stored in a QTest data column.
Q_DECLARE_METATYPE(CanvasEdit)

class CommandTest : public QObject {
    Q_OBJECT

private slots:
    void deleteSelected_data()
    {
        QTest::addColumn<QJsonArray>("nodes");
        QTest::addColumn<QJsonArray>("edges");
        QTest::addColumn<int>("selNode");
        QTest::addColumn<int>("selEdge");
        QTest::addColumn<QStringList>("nodesLeft");
        QTest::addColumn<QStringList>("edgesLeft");
        QTest::addColumn<QStringList>("signalsSeen");
        const QJsonArray abc = array({ node("a", 0, 0), node("b", 200, 0), node("c", 400, 0) });
        // A deletion is expected to send selectionChanged before changed.
        const QStringList both { "selectionChanged", "changed" };
        // Deleting a removes e1 (a to b) and e3 (c to a); e2 and the self-loop e4 on c stay.
        QTest::newRow("node with its connectors")
            << abc
            << array(
                   { edge("e1", "a", "b"), edge("e2", "b", "c"), edge("e3", "c", "a"), edge("e4", "c", "c") })
            << 0 << -1 << QStringList { "b", "c" } << QStringList { "e2", "e4" } << both;
        // Two nodes share the id "a": deleting the first also removes e1, which ends at "a", even
        // though the second "a" remains, leaving nodes b and a.
        QTest::newRow("connectors go by id, not by where they end")
            << array({ node("a", 0, 0), node("b", 200, 0), node("a", 400, 0) })
            << array({ edge("e1", "b", "a"), edge("e2", "b", "b") }) << 0 << -1 << QStringList { "b", "a" }
            << QStringList { "e2" } << both;
        // Deleting the node without an id also removes e1 (no from), e2 (empty from) and e4 (a
        // number as its to), so only e3 survives.
        QTest::newRow("node without id takes connectors without ends")
            << array({ QJsonObject { { "x", 0 } }, node("b", 200, 0) })
            << array({ QJsonObject { { "id", "e1" }, { "to", "b" } }, edge("e2", "", "b"),
                   edge("e3", "b", "b"), QJsonObject { { "id", "e4" }, { "from", "b" }, { "to", 7 } } })
            << 0 << -1 << QStringList { "b" } << QStringList { "e3" } << both;
        // With a connector selected only that connector goes; every node stays.
        QTest::newRow("connector") << abc << array({ edge("e1", "a", "b"), edge("e2", "b", "c") }) << -1 << 0
                                   << QStringList { "a", "b", "c" } << QStringList { "e2" } << both;
        // Nothing selected: no record changes and no signal.
        QTest::newRow("nothing selected")
            << abc << array({ edge("e1", "a", "b") }) << -1 << -1 << QStringList { "a", "b", "c" }
            << QStringList { "e1" } << QStringList();
        // A selEdge past the end of the list is ignored, with no signal.
        QTest::newRow("connector index past the end")
            << abc << array({ edge("e1", "a", "b") }) << -1 << 1 << QStringList { "a", "b", "c" }
            << QStringList { "e1" } << QStringList();
    }

    void deleteSelected()
    {
        QFETCH(QJsonArray, nodes);
        QFETCH(QJsonArray, edges);
        QFETCH(int, selNode);
        QFETCH(int, selEdge);
        QFETCH(QStringList, nodesLeft);
        QFETCH(QStringList, edgesLeft);
        QFETCH(QStringList, signalsSeen);
        TestCanvas canvas;
        canvas.diagram().load(nodes, edges);
        canvas.selNode = selNode;
        canvas.selEdge = selEdge;
        SignalLog log(canvas);
        canvas.deleteSelected();
        QCOMPARE(ids(canvas.diagram().nodesJson()), nodesLeft);
        QCOMPARE(ids(canvas.diagram().edgesJson()), edgesLeft);
        QCOMPARE(log.take(), signalsSeen);
        // The selection is only checked after a deletion actually happened.
        if (!signalsSeen.isEmpty()) {
            QCOMPARE(canvas.selNode, -1);
            QCOMPARE(canvas.selEdge, -1);
        }
    }

    void propertyCommands_data()
    {
        QTest::addColumn<int>("selNode");
        QTest::addColumn<int>("selEdge");
        QTest::addColumn<CanvasEdit>("command");
        QTest::addColumn<QJsonObject>("nodeAfter");
        QTest::addColumn<QJsonObject>("edgeAfter");
        QJsonObject n = node("a", 0, 0);
        // The extra "z" key on each record shows that an edit keeps every key it does not set.
        n.insert("z", 1);
        QJsonObject e = edge("e", "a", "a");
        e.insert("z", 2);
        // Takes the record by value and returns the copy with one key set.
        auto with = [](QJsonObject record, const QString& key, const QJsonValue& value) {
            record.insert(key, value);
            return record;
        };
        const auto fill = [](const QString& colour) {
            return CanvasEdit([colour](DrawCanvas& c) { c.setFillOfSelected(colour); });
        };
        const auto nodeEdit = [](const NodeEdit& edit) {
            return CanvasEdit([edit](DrawCanvas& c) { c.editSelectedNode(edit); });
        };
        const auto edgeEdit = [](const EdgeEdit& edit) {
            return CanvasEdit([edit](DrawCanvas& c) { c.editSelectedEdge(edit); });
        };
        QTest::newRow("fill") << 0 << -1 << fill("#dcfce7") << with(n, "fill", "#dcfce7") << e;
        // The fill is stored as given; nothing checks that it is a colour.
        QTest::newRow("fill unchecked text")
            << 0 << -1 << fill("not a colour") << with(n, "fill", "not a colour") << e;
        QTest::newRow("node prop number")
            << 0 << -1 << nodeEdit(NodeEdit::fontSize(22)) << with(n, "fontSize", 22) << e;
        // A key the record lacked is added rather than refused.
        QTest::newRow("node prop the record lacked")
            << 0 << -1 << nodeEdit(NodeEdit::stroke("#ea6b22")) << with(n, "stroke", "#ea6b22") << e;
        QTest::newRow("edge arrow both")
            << -1 << 0 << edgeEdit(EdgeEdit::arrow("both")) << n << with(e, "arrow", "both");
        QTest::newRow("edge colour") << -1 << 0 << edgeEdit(EdgeEdit::colour("#7c3aed")) << n
                                     << with(e, "color", "#7c3aed");
        // A command for the wrong kind of selection, for no selection, or for an index past the
        // end changes nothing and sends nothing.
        QTest::newRow("edge prop, node selected") << 0 << -1 << edgeEdit(EdgeEdit::arrow("both")) << n << e;
        QTest::newRow("fill, edge selected") << -1 << 0 << fill("#111827") << n << e;
        QTest::newRow("node prop, nothing selected") << -1 << -1 << nodeEdit(NodeEdit::text("x")) << n << e;
        QTest::newRow("edge index past the end") << -1 << 1 << edgeEdit(EdgeEdit::dash("dotted")) << n << e;
    }

    void propertyCommands()
    {
        QFETCH(int, selNode);
        QFETCH(int, selEdge);
        QFETCH(CanvasEdit, command);
        QFETCH(QJsonObject, nodeAfter);
        QFETCH(QJsonObject, edgeAfter);
        TestCanvas canvas;
        QJsonObject n = node("a", 0, 0);
        n.insert("z", 1);
        QJsonObject e = edge("e", "a", "a");
        e.insert("z", 2);
        canvas.diagram().load(array({ n }), array({ e }));
        canvas.selNode = selNode;
        canvas.selEdge = selEdge;
        SignalLog log(canvas);
        command(canvas);
        // The expected signal follows from the row: exactly one "changed" when either expected
        // record differs from the one loaded, none otherwise.
        const bool changedSomething = nodeAfter != n || edgeAfter != e;
        QCOMPARE(log.take(), changedSomething ? QStringList { "changed" } : QStringList());
        QCOMPARE(canvas.diagram().nodes().at(0).record(), nodeAfter);
        QCOMPARE(canvas.diagram().edges().at(0).record(), edgeAfter);
    }

    void zoomSteps_data()
    {
        QTest::addColumn<QList<double>>("factors");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QSize>("size");
        const QList<double> out7(7, 1 / 1.2);
        const QList<double> in8(8, 1.2);
        // Sizes are 1600 by 1200 times the zoom with fractions dropped: 1.2 to the power -7 is
        // 0.279081647, giving 446.53 to 446 and 334.90 to 334.
        QTest::newRow("seven out") << out7 << 0.279081647 << QSize(446, 334);
        // An eighth step would give about 0.2326, which is clamped to 0.25, so 400 by 300.
        QTest::newRow("eight out clamps") << (out7 + QList<double> { 1 / 1.2 }) << 0.25 << QSize(400, 300);
        // 1.2 to the 8th is about 4.30, clamped to 4, so 6400 by 4800.
        QTest::newRow("eight in clamps") << in8 << 4.0 << QSize(6400, 4800);
        // After clamping at 4, one step out gives 4 / 1.2 = 3.333 and 5333 by 4000, so the excess
        // above the clamp is not remembered.
        QTest::newRow("eight in, one out")
            << (in8 + QList<double> { 1 / 1.2 }) << 10 / 3.0 << QSize(5333, 4000);
        QTest::newRow("one") << QList<double> { 1 } << 1.0 << QSize(1600, 1200);
        QTest::newRow("in, out") << QList<double> { 1.2, 1 / 1.2 } << 1.0 << QSize(1600, 1200);
        QTest::newRow("far below") << QList<double> { 0.001 } << 0.25 << QSize(400, 300);
        QTest::newRow("exactly the top") << QList<double> { 4 } << 4.0 << QSize(6400, 4800);
    }

    void zoomSteps()
    {
        QFETCH(QList<double>, factors);
        QFETCH(double, zoom);
        QFETCH(QSize, size);
        TestCanvas canvas;
        SignalLog log(canvas);
        for (double factor : factors)
            canvas.zoomBy(factor);
        // Compared within 1e-6 because repeated multiplication is inexact; on failure the zoom is
        // printed to 10 digits.
        QVERIFY2(std::abs(canvas.zoom - zoom) < 1e-6, qPrintable(QString::number(canvas.zoom, 'g', 10)));
        QCOMPARE(canvas.size(), size);
        QCOMPARE(canvas.minimumSize(), size);
        // Zooming sends none of the signals the log records.
        QCOMPARE(log.take(), QStringList());
    }

    void zoomReset()
    {
        TestCanvas canvas;
        // 0.1 is clamped to 0.25; the reset must still bring back zoom 1 and the 1600 by 1200
        // size.
        canvas.zoomBy(0.1);
        canvas.zoomReset();
        QCOMPARE(canvas.zoom, 1.0);
        QCOMPARE(canvas.size(), QSize(1600, 1200));
        QCOMPARE(canvas.minimumSize(), QSize(1600, 1200));
    }

    void construction()
    {
        TestCanvas canvas;
        QCOMPARE(canvas.size(), QSize(1600, 1200));
        QCOMPARE(canvas.minimumSize(), QSize(1600, 1200));
        QCOMPARE(canvas.zoom, 1.0);
        QCOMPARE(canvas.selNode, -1);
        QCOMPARE(canvas.selEdge, -1);
        QCOMPARE(canvas.connectFrom, -1);
        // Shapes show their connection points as the pointer passes.
        QVERIFY(canvas.hasMouseTracking());
        // The background is filled automatically from a white Window brush in the palette's
        // inactive group.
        QVERIFY(canvas.autoFillBackground());
        QCOMPARE(canvas.palette().brush(QPalette::Inactive, QPalette::Window).color(), QColor(Qt::white));
    }

    void replacingTheDocument_data()
    {
        QTest::addColumn<QJsonObject>("diagram");
        QTest::addColumn<QStringList>("nodesAfter");
        QTest::addColumn<QStringList>("edgesAfter");
        QTest::newRow("both arrays") << QJsonObject { { "title", "T" },
            { "nodes", array({ node("x", 0, 0), node("y", 0, 0) }) },
            { "edges", array({ edge("f", "x", "y") }) } }
                                     << QStringList { "x", "y" } << QStringList { "f" };
        QTest::newRow("missing edges") << QJsonObject { { "nodes", array({ node("x", 0, 0) }) } }
                                       << QStringList { "x" } << QStringList();
        // Values that are not arrays load as empty lists rather than failing.
        QTest::newRow("wrong types") << QJsonObject { { "nodes", 3 }, { "edges", "none" } } << QStringList()
                                     << QStringList();
    }

    void replacingTheDocument()
    {
        QFETCH(QJsonObject, diagram);
        QFETCH(QStringList, nodesAfter);
        QFETCH(QStringList, edgesAfter);
        TestCanvas canvas;
        canvas.diagram().load(array({ node("a", 0, 0), node("b", 300, 0) }), array({ edge("e", "a", "b") }));
        // Selection, pending shape, connect mode and zoom are all set first, to show that loading
        // clears only the selection.
        canvas.selEdge = 0;
        canvas.pendingShape = "rect";
        canvas.connectMode = true;
        canvas.connectFrom = 1;
        canvas.zoomBy(2);
        SignalLog log(canvas);
        canvas.loadDocument(diagram);
        // Loading sends no signals, even though it clears the selection, and leaves the canvas's
        // signals unblocked afterwards.
        QCOMPARE(log.take(), QStringList());
        QVERIFY(!canvas.signalsBlocked());
        QCOMPARE(ids(canvas.diagram().nodesJson()), nodesAfter);
        QCOMPARE(ids(canvas.diagram().edgesJson()), edgesAfter);
        QCOMPARE(canvas.selNode, -1);
        QCOMPARE(canvas.selEdge, -1);
        QCOMPARE(canvas.pendingShape, QString("rect"));
        QVERIFY(canvas.connectMode);
        QCOMPARE(canvas.connectFrom, 1);
        QCOMPARE(canvas.zoom, 2.0);
        // Nothing is selected any more, so "Delete selected" deletes nothing.
        canvas.deleteSelected();
        QCOMPARE(ids(canvas.diagram().nodesJson()), nodesAfter);
        QCOMPARE(log.take(), QStringList());
    }
};

int runCommandTests(int argc, char** argv)
{
    // Runs every slot of this class and returns the number of failed tests.
    CommandTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_commands.moc"
