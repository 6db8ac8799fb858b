/*
 * Checks that a Diagram saves loaded node and edge arrays back unchanged, wrong types, twins and
 * non-object entries included. It also checks that each edit is exactly one undo step which undo
 * and redo reverse byte for byte, and that typed readers fall back to defaults on values they
 * cannot use. Most slots load records, take a compact JSON snapshot, apply an edit, and compare
 * snapshots around undo and redo. Data-driven slots carry edits as Edit callables, so one body
 * checks many operations; other slots cover builders, the clipboard, merged drags, signal order
 * and the history limit.
 */
#include "diagram.h"
#include "diagramgeometry.h"
#include "nodeclipboard.h"
#include "recordbuilder.h"

#include <QJsonDocument>
#include <QMimeData>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <memory>

namespace {

using Edit = std::function<void(Diagram&)>;

// Parses text as a JSON array; text that fails to parse or is not an array gives an empty array,
// so a broken literal shows up as a mismatch.
QJsonArray json(const char* text)
{
    return QJsonDocument::fromJson(text).array();
}

// Nodes and edges as a stored document may bring them: members no code knows, values of
// the wrong type, twins, an entry that is no object at all.
const char* const kNodes = R"([
    {"id": "a", "x": 10, "y": 20, "w": 100, "h": 50, "z": 5, "meta": {"k": [1, null]}},
    {"id": "b", "x": "10", "w": null, "text": "odd", "fontSize": "12"},
    {"id": "c", "x": 400, "y": 0, "fill": 7},
    "not a node",
    {"x": -3.25}
])";
const char* const kEdges = R"([
    {"id": "e1", "from": "a", "to": "b", "label": "", "extra": true},
    {"id": "e2", "from": "b", "to": "c", "color": 5},
    {"id": "e3", "from": "c", "to": "a", "width": "2"},
    17,
    {"id": "e4", "to": "b"}
])";

// Returns a new diagram the caller owns, holding kNodes and kEdges, 5 entries each, counting the
// entries that are no objects. Every caller wraps it in a unique_ptr.
Diagram* loaded()
{
    auto* diagram = new Diagram;
    diagram->load(json(kNodes), json(kEdges));
    return diagram;
}

// QJsonObject keeps its keys sorted and the output is compact, so equal records always give equal
// bytes and tests can compare snapshots with ==.
QByteArray documentText(const QJsonArray& nodes, const QJsonArray& edges)
{
    return QJsonDocument(QJsonObject { { "nodes", nodes }, { "edges", edges } })
        .toJson(QJsonDocument::Compact);
}

QByteArray snapshot(const Diagram& diagram)
{
    // Serialises what the diagram would save, in the same form as documentText, so a snapshot
    // compares directly against the text of expected arrays.
    return documentText(diagram.nodesJson(), diagram.edgesJson());
}

// The array with one more member in its first record.
QJsonArray withNote(QJsonArray records)
{
    // The array is taken by value, so the caller's copy stays as loaded. A first entry that is no
    // object becomes an empty object holding only note.
    QJsonObject first = records.at(0).toObject();
    first.insert("note", "edited");
    records.replace(0, first);
    return records;
}

} // namespace

Q_DECLARE_METATYPE(Edit)

class DiagramTest : public QObject {
    Q_OBJECT

private slots:
    void loadAndSaveGiveTheSameDocument()
    {
        const std::unique_ptr<Diagram> diagram(loaded());
        // Twins, values of the wrong type and the non-object entries 17 and "not a node" must all
        // come back equal to the loaded arrays.
        QCOMPARE(diagram->nodesJson(), json(kNodes));
        QCOMPARE(diagram->edgesJson(), json(kEdges));
    }

    // Records keep typed fields and only what those cannot give back; the saved text must
    // still be the loaded one, also after an edit of another member.
    void savesWriteTheLoadedText_data()
    {
        // Each row gives the node and edge arrays as JSON text.
        QTest::addColumn<QByteArray>("nodes");
        QTest::addColumn<QByteArray>("edges");
        QTest::newRow("typed members only")
            << QByteArray(
                   R"([{"id": "a", "shape": "ellipse", "x": 1.5, "y": -2, "w": 1e300, "h": 64, )"
                   R"("text": "t", "fill": "white", "stroke": "black", "fontSize": 0.1, "container": false}])")
            << QByteArray(
                   R"([{"id": "e", "from": "a", "to": "a", "label": "", "color": "navy", "width": 2.5, )"
                   R"("dash": "dashed", "arrow": "both"}])");
        // As the row name says, these integers are past a double's precision. The saved text must
        // equal the parsed arrays' text, so the diagram may not rewrite a number it stores.
        QTest::newRow("integers past a double's precision")
            << QByteArray(R"([{"id": "a", "x": 9007199254740993, "fontSize": -9007199254740995}])")
            << QByteArray(R"([{"id": "e", "width": 9007199254740993}])");
        QTest::newRow("every typed member of another type")
            << QByteArray(R"([{"id": 1, "shape": null, "x": "1", "y": true, "w": [], "h": {}, "text": 2, )"
                          R"("fill": false, "stroke": 3, "fontSize": "big", "container": 1}])")
            << QByteArray(R"([{"id": 1, "from": null, "to": [], "label": 0, "color": 5, "width": "2", )"
                          R"("dash": {}, "arrow": false}])");
        QTest::newRow("unknown members beside typed ones")
            << QByteArray(R"([{"id": "a", "x": 3, "style": {"rounded": 1}, "links": ["b", null]}])")
            << QByteArray(R"([{"id": "e", "from": "a", "points": [[1, 2]], "z": -1}])");
    }

    // Compares against the parsed arrays serialised again, not the raw bytes, so spacing and key
    // order in the literals do not matter. It then edits a member on the first node and the first
    // edge as two steps, and two undos must restore the loaded text.
    void savesWriteTheLoadedText()
    {
        QFETCH(QByteArray, nodes);
        QFETCH(QByteArray, edges);
        const QJsonArray nodeRecords = json(nodes.constData());
        const QJsonArray edgeRecords = json(edges.constData());
        Diagram diagram;
        diagram.load(nodeRecords, edgeRecords);
        const QByteArray loaded = documentText(nodeRecords, edgeRecords);
        QCOMPARE(snapshot(diagram), loaded);
        diagram.setNodeMember(0, "note", "edited");
        diagram.setEdgeMember(0, "note", "edited");
        QCOMPARE(snapshot(diagram), documentText(withNote(nodeRecords), withNote(edgeRecords)));
        diagram.history().undo();
        diagram.history().undo();
        QCOMPARE(snapshot(diagram), loaded);
    }

    void recordsReadTheCanvasDefaults()
    {
        // x given as the string "10" cannot be used, so the box reads the default 0,0 and 120 by
        // 64. The other getters read their defaults because the members are missing.
        const DiagramNode bare(QJsonObject { { "id", "n" }, { "x", "10" } });
        QCOMPARE(bare.box(), QRectF(0, 0, 120, 64));
        QCOMPARE(bare.shape(), QString("rect"));
        QCOMPARE(bare.fill(), QString("#ffffff"));
        QCOMPARE(bare.stroke(), QString("#334155"));
        QCOMPARE(bare.fontSize(), 14.0);
        QCOMPARE(bare.text(), QString());
        // A width given as the string "3" reads as the default 2, not as 3.
        const DiagramEdge edge(QJsonObject { { "width", "3" } });
        QCOMPARE(edge.colour(), QString("#334155"));
        QCOMPARE(edge.width(), 2.0);
        QCOMPARE(edge.dash(), QString("solid"));
        QCOMPARE(edge.arrow(), QString("end"));
    }

    // Each row applies one edit to the loaded document, which has 5 nodes and 5 edges, and gives
    // the counts that result.
    void eachEditUndoesAndRedoesExactly_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QString>("after");
        QTest::newRow("place") << Edit([](Diagram& d) { d.placeNode("ellipse", QPointF(100, 100)); })
                               << "6 nodes, 5 edges";
        QTest::newRow("move") << Edit([](Diagram& d) { d.moveNode(1, QPointF(5, 6)); }) << "5 nodes, 5 edges";
        QTest::newRow("resize") << Edit([](Diagram& d) { d.resizeNode(0, QSizeF(-90, 3), 0); })
                                << "5 nodes, 5 edges";
        QTest::newRow("text") << Edit([](Diagram& d) { d.editNode(1, NodeEdit::text("new")); })
                              << "5 nodes, 5 edges";
        QTest::newRow("fill") << Edit([](Diagram& d) { d.editNode(2, NodeEdit::fill("#dcfce7")); })
                              << "5 nodes, 5 edges";
        QTest::newRow("stroke") << Edit([](Diagram& d) { d.editNode(4, NodeEdit::stroke("#111827")); })
                                << "5 nodes, 5 edges";
        QTest::newRow("font size") << Edit([](Diagram& d) { d.editNode(0, NodeEdit::fontSize(20)); })
                                   << "5 nodes, 5 edges";
        QTest::newRow("member by name")
            << Edit([](Diagram& d) { d.setNodeMember(3, "note", 1); }) << "5 nodes, 5 edges";
        QTest::newRow("connect") << Edit([](Diagram& d) { d.connect(2, 0); }) << "5 nodes, 6 edges";
        QTest::newRow("connector option")
            << Edit([](Diagram& d) { d.editEdge(1, EdgeEdit::dash("dotted")); }) << "5 nodes, 5 edges";
        // Node 1 is b, which e1, e2 and e4 name, so 5 edges drop to 2; e3, between c and a, stays.
        QTest::newRow("delete node with its connectors")
            << Edit([](Diagram& d) { d.deleteNode(1); }) << "4 nodes, 2 edges";
        // Index 2 is e3; the nodes stay.
        QTest::newRow("delete connector") << Edit([](Diagram& d) { d.deleteEdge(2); }) << "5 nodes, 4 edges";
        QTest::newRow("paste") << Edit([](Diagram& d) {
            d.pasteNode(d.nodes().at(0).record(), QPointF(20, 20));
        }) << "6 nodes, 5 edges";
    }

    // Requires each edit to change the saved text and to be exactly one step, after which undo and
    // redo must each give back the exact bytes.
    void eachEditUndoesAndRedoesExactly()
    {
        QFETCH(Edit, edit);
        QFETCH(QString, after);
        const std::unique_ptr<Diagram> diagram(loaded());
        const QByteArray before = snapshot(*diagram);
        edit(*diagram);
        const QByteArray done = snapshot(*diagram);
        QVERIFY(done != before);
        QCOMPARE(
            QString("%1 nodes, %2 edges").arg(diagram->nodes().size()).arg(diagram->edges().size()), after);
        QCOMPARE(diagram->history().count(), 1);
        diagram->history().undo();
        QCOMPARE(snapshot(*diagram), before);
        diagram->history().redo();
        QCOMPARE(snapshot(*diagram), done);
    }

    void editsKeepEveryOtherMember()
    {
        const std::unique_ptr<Diagram> diagram(loaded());
        // Node a starts at 10,20; moving by 1,2 puts it at 11,22, so the move is relative. Unknown
        // members z and meta survive, and the fill is added beside them.
        diagram->moveNode(0, QPointF(1, 2));
        diagram->editNode(0, NodeEdit::fill("#fef3c7"));
        QCOMPARE(diagram->nodes().at(0).record(),
            QJsonDocument::fromJson(R"({"id": "a", "x": 11, "y": 22, "w": 100, "h": 50, "z": 5,
                "meta": {"k": [1, null]}, "fill": "#fef3c7"})")
                .object());
    }

    // A typed edit writes its one member, replacing a value of another type the record
    // held, and leaves every other member's loaded text alone; undo and redo give back the
    // exact documents. Setting the value a member already holds is no step.
    void typedEditsWriteOneMember_data()
    {
        // The edges flag chooses whether the records load as nodes or as edges; an empty step name
        // means the edit must make no step.
        QTest::addColumn<bool>("edges");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QString>("step");
        QTest::newRow("text") << false << QByteArray(R"([{"id": "a", "text": "old", "z": {"k": 1}}])")
                              << Edit([](Diagram& d) { d.editNode(0, NodeEdit::text("new")); })
                              << QByteArray(R"([{"id": "a", "text": "new", "z": {"k": 1}}])")
                              << "Change shape's text";
        QTest::newRow("fill the record lacked")
            << false << QByteArray(R"([{"id": "a"}, {"id": "b"}])")
            << Edit([](Diagram& d) { d.editNode(1, NodeEdit::fill("white")); })
            << QByteArray(R"([{"id": "a"}, {"id": "b", "fill": "white"}])") << "Change shape's fill";
        QTest::newRow("stroke of another type")
            << false << QByteArray(R"([{"id": "a", "stroke": 3}])")
            << Edit([](Diagram& d) { d.editNode(0, NodeEdit::stroke("black")); })
            << QByteArray(R"([{"id": "a", "stroke": "black"}])") << "Change shape's line colour";
        // The fontSize held as the string "12" is replaced by the number 20.5, while x keeps its
        // exact integer text.
        QTest::newRow("font size beside an integer past a double's precision")
            << false << QByteArray(R"([{"id": "a", "x": 9007199254740993, "fontSize": "12"}])")
            << Edit([](Diagram& d) { d.editNode(0, NodeEdit::fontSize(20.5)); })
            << QByteArray(R"([{"id": "a", "x": 9007199254740993, "fontSize": 20.5}])")
            << "Change shape's font size";
        // An entry that was no object is edited as an empty record, so the result holds only the
        // new text.
        QTest::newRow("an entry that was no object")
            << false << QByteArray(R"(["not a node"])")
            << Edit([](Diagram& d) { d.editNode(0, NodeEdit::text("t")); })
            << QByteArray(R"([{"text": "t"}])") << "Change shape's text";
        // Writing the value a member already holds changes nothing and adds no step, as the empty
        // step name shows.
        QTest::newRow("the value it holds")
            << false << QByteArray(R"([{"id": "a", "fill": "honeydew"}])")
            << Edit([](Diagram& d) { d.editNode(0, NodeEdit::fill("honeydew")); })
            << QByteArray(R"([{"id": "a", "fill": "honeydew"}])") << "";
        QTest::newRow("bold") << false << QByteArray(R"([{"id": "a", "text": "t"}])")
                              << Edit([](Diagram& d) { d.editNode(0, NodeEdit::bold(true)); })
                              << QByteArray(R"([{"id": "a", "text": "t", "bold": true}])")
                              << "Change shape's bold";
        QTest::newRow("italic of another type")
            << false << QByteArray(R"([{"id": "a", "italic": "yes"}])")
            << Edit([](Diagram& d) { d.editNode(0, NodeEdit::italic(true)); })
            << QByteArray(R"([{"id": "a", "italic": true}])") << "Change shape's italic";
        QTest::newRow("underline") << false << QByteArray(R"([{"id": "a"}])")
                                   << Edit([](Diagram& d) { d.editNode(0, NodeEdit::underline(true)); })
                                   << QByteArray(R"([{"id": "a", "underline": true}])")
                                   << "Change shape's underline";
        QTest::newRow("text colour") << false << QByteArray(R"([{"id": "a"}])") << Edit([](Diagram& d) {
            d.editNode(0, NodeEdit::textColor("red"));
        }) << QByteArray(R"([{"id": "a", "textColor": "red"}])")
                                     << "Change shape's text colour";
        // An unknown alignment name is overwritten by the name of the value chosen.
        QTest::newRow("text alignment")
            << false << QByteArray(R"([{"id": "a", "textAlign": "sideways"}])")
            << Edit([](Diagram& d) { d.editNode(0, NodeEdit::textAlign(TextAlign::Right)); })
            << QByteArray(R"([{"id": "a", "textAlign": "right"}])") << "Change shape's text alignment";
        QTest::newRow("vertical alignment")
            << false << QByteArray(R"([{"id": "a"}])")
            << Edit([](Diagram& d) { d.editNode(0, NodeEdit::verticalAlign(VerticalAlign::Top)); })
            << QByteArray(R"([{"id": "a", "verticalAlign": "top"}])")
            << "Change shape's vertical text alignment";
        QTest::newRow("word wrap off")
            << false << QByteArray(R"([{"id": "a"}])")
            << Edit([](Diagram& d) { d.editNode(0, NodeEdit::wordWrap(false)); })
            << QByteArray(R"([{"id": "a", "wordWrap": false}])") << "Change shape's word wrap";
        QTest::newRow("bold it already is") << false << QByteArray(R"([{"id": "a", "bold": true}])")
                                            << Edit([](Diagram& d) { d.editNode(0, NodeEdit::bold(true)); })
                                            << QByteArray(R"([{"id": "a", "bold": true}])") << "";
        QTest::newRow("label")
            << true << QByteArray(R"([{"id": "e", "from": "a", "to": "a", "label": "", "extra": true}])")
            << Edit([](Diagram& d) { d.editEdge(0, EdgeEdit::label("yes")); })
            << QByteArray(R"([{"id": "e", "from": "a", "to": "a", "label": "yes", "extra": true}])")
            << "Change connector's label";
        QTest::newRow("colour of another type")
            << true << QByteArray(R"([{"id": "e", "color": 5}])")
            << Edit([](Diagram& d) { d.editEdge(0, EdgeEdit::colour("purple")); })
            << QByteArray(R"([{"id": "e", "color": "purple"}])") << "Change connector's colour";
        QTest::newRow("width") << true << QByteArray(R"([{"id": "e", "width": "2"}, {"id": "f"}])")
                               << Edit([](Diagram& d) { d.editEdge(1, EdgeEdit::width(3.5)); })
                               << QByteArray(R"([{"id": "e", "width": "2"}, {"id": "f", "width": 3.5}])")
                               << "Change connector's width";
        QTest::newRow("dash") << true << QByteArray(R"([{"id": "e", "dash": "solid"}])")
                              << Edit([](Diagram& d) { d.editEdge(0, EdgeEdit::dash("dotted")); })
                              << QByteArray(R"([{"id": "e", "dash": "dotted"}])")
                              << "Change connector's line style";
        QTest::newRow("arrow") << true << QByteArray(R"([{"id": "e", "to": "b", "arrow": null}])")
                               << Edit([](Diagram& d) { d.editEdge(0, EdgeEdit::arrow("both")); })
                               << QByteArray(R"([{"id": "e", "to": "b", "arrow": "both"}])")
                               << "Change connector's arrows";
        QTest::newRow("routing") << true << QByteArray(R"([{"id": "e", "from": "a", "to": "b"}])")
                                 << Edit([](Diagram& d) {
                                        d.editEdge(0, EdgeEdit::routing(Routing::Orthogonal));
                                    })
                                 << QByteArray(
                                        R"([{"id": "e", "from": "a", "to": "b", "routing": "orthogonal"}])")
                                 << "Change connector's routing";
        QTest::newRow("start connection point")
            << true << QByteArray(R"([{"id": "e", "from": "a", "x": [1]}])")
            << Edit([](Diagram& d) { d.editEdge(0, EdgeEdit::fromPort(QPointF(0.5, 0))); })
            << QByteArray(R"([{"id": "e", "from": "a", "fromPort": {"x": 0.5, "y": 0}, "x": [1]}])")
            << "Change connector's start connection point";
        // Passing nullopt removes toPort rather than writing null, so the end floats again.
        QTest::newRow("end floats again")
            << true << QByteArray(R"([{"id": "e", "to": "b", "toPort": {"x": 1, "y": 0.25}}])")
            << Edit([](Diagram& d) { d.editEdge(0, EdgeEdit::toPort(std::nullopt)); })
            << QByteArray(R"([{"id": "e", "to": "b"}])") << "Change connector's end connection point";
        // A loose start sets from to the empty string and adds fromPoint as an x,y object.
        QTest::newRow("loose start")
            << true << QByteArray(R"([{"id": "e", "from": "a", "to": "b"}])")
            << Edit([](Diagram& d) { d.editEdge(0, EdgeEdit::fromPoint(QPointF(10, -20.5))); })
            << QByteArray(R"([{"id": "e", "from": "", "fromPoint": {"x": 10, "y": -20.5}, "to": "b"}])")
            << "Change connector's start";
        // Putting the end on node c removes toPoint along with naming c.
        QTest::newRow("loose end put on a node")
            << true << QByteArray(R"([{"id": "e", "from": "a", "to": "", "toPoint": {"x": 1, "y": 2}}])")
            << Edit([](Diagram& d) { d.editEdge(0, EdgeEdit::toNode("c")); })
            << QByteArray(R"([{"id": "e", "from": "a", "to": "c"}])") << "Change connector's end";
        QTest::newRow("bends") << true << QByteArray(R"([{"id": "e"}])") << Edit([](Diagram& d) {
            d.editEdge(0, EdgeEdit::waypoints({ QPointF(1, 2), QPointF(3, 4) }));
        }) << QByteArray(R"([{"id": "e", "waypoints": [{"x": 1, "y": 2}, {"x": 3, "y": 4}]}])")
                               << "Change connector's bends";
        // An empty bend list removes the waypoints member altogether.
        QTest::newRow("every bend removed")
            << true << QByteArray(R"([{"id": "e", "waypoints": [{"x": 1, "y": 2}]}])")
            << Edit([](Diagram& d) { d.editEdge(0, EdgeEdit::waypoints({})); })
            << QByteArray(R"([{"id": "e"}])") << "Change connector's bends";
        QTest::newRow("label position of another type")
            << true << QByteArray(R"([{"id": "e", "labelPosition": "far"}])")
            << Edit([](Diagram& d) { d.editEdge(0, EdgeEdit::labelPosition(0.25)); })
            << QByteArray(R"([{"id": "e", "labelPosition": 0.25}])") << "Change connector's label position";
        QTest::newRow("label offset")
            << true << QByteArray(R"([{"id": "e", "label": "yes"}])")
            << Edit([](Diagram& d) { d.editEdge(0, EdgeEdit::labelOffset(QPointF(0, -12))); })
            << QByteArray(R"([{"id": "e", "label": "yes", "labelOffset": {"x": 0, "y": -12}}])")
            << "Change connector's label offset";
        QTest::newRow("start arrow") << true << QByteArray(R"([{"id": "e", "arrow": "end"}])")
                                     << Edit([](Diagram& d) {
                                            d.editEdge(0, EdgeEdit::startArrow(ArrowHead::Diamond));
                                        })
                                     << QByteArray(
                                            R"([{"id": "e", "arrow": "end", "startArrow": "diamond"}])")
                                     << "Change connector's start arrow";
        QTest::newRow("end arrow") << true << QByteArray(R"([{"id": "e", "endArrow": "open"}])")
                                   << Edit([](Diagram& d) {
                                          d.editEdge(0, EdgeEdit::endArrow(ArrowHead::None));
                                      })
                                   << QByteArray(R"([{"id": "e", "endArrow": "none"}])")
                                   << "Change connector's end arrow";
        // endArrow is written even when it matches the head that arrow "end" gives, and arrow is
        // left as it was.
        QTest::newRow("the head the arrow member gives")
            << true << QByteArray(R"([{"id": "e", "arrow": "end"}])")
            << Edit([](Diagram& d) { d.editEdge(0, EdgeEdit::endArrow(ArrowHead::Arrow)); })
            << QByteArray(R"([{"id": "e", "arrow": "end", "endArrow": "arrow"}])")
            << "Change connector's end arrow";
    }

    // Loads the records into one array and leaves the other empty, so the expected text is built
    // the same way for nodes and edges.
    void typedEditsWriteOneMember()
    {
        QFETCH(bool, edges);
        QFETCH(QByteArray, before);
        QFETCH(Edit, edit);
        QFETCH(QByteArray, after);
        QFETCH(QString, step);
        const QJsonArray records = json(before.constData());
        Diagram diagram;
        diagram.load(edges ? QJsonArray() : records, edges ? records : QJsonArray());
        const QByteArray loaded = snapshot(diagram);
        edit(diagram);
        const QByteArray done = snapshot(diagram);
        const QJsonArray edited = json(after.constData());
        QCOMPARE(done, documentText(edges ? QJsonArray() : edited, edges ? edited : QJsonArray()));
        // A no-op edit must leave the history empty.
        if (step.isEmpty()) {
            QCOMPARE(diagram.history().count(), 0);
            return;
        }
        QCOMPARE(diagram.history().count(), 1);
        // The step's undo text must be the row's step name.
        QCOMPARE(diagram.history().undoText(), step);
        diagram.history().undo();
        QCOMPARE(snapshot(diagram), loaded);
        diagram.history().redo();
        QCOMPARE(snapshot(diagram), done);
    }

    // A node's text style reads as today's look wherever its values cannot be used; the
    // record keeps them as they came.
    void textStyleReadsSafely_data()
    {
        // The reading puts b, i and u for set styles or plain, then the text colour or -, both
        // alignments as enum integers, and wrap as 0 or 1. The full row shows left reads 0 and
        // bottom reads 2; defaults read 1/1 with wrap on.
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("reading");
        QTest::newRow("no style members")
            << QByteArray(R"({"id": "a", "text": "t"})") << "plain, colour -, align 1/1, wrap 1";
        QTest::newRow("every member") << QByteArray(
            R"({"id": "a", "bold": true, "italic": true, "underline": true, "textColor": "red",
                "textAlign": "left", "verticalAlign": "bottom", "wordWrap": false})")
                                      << "biu, colour red, align 0/2, wrap 0";
        // The strings "yes" and "no", numbers and null are not booleans, and "middle" and "center"
        // are not names the reader accepts, so all of them read as defaults.
        QTest::newRow("wrong types and unknown names")
            << QByteArray(R"({"id": "a", "bold": "yes", "italic": 1, "underline": null, "textColor": 5,
                "textAlign": "middle", "verticalAlign": "center", "wordWrap": "no"})")
            << "plain, colour -, align 1/1, wrap 1";
    }

    void textStyleReadsSafely()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, reading);
        const QJsonObject loaded = QJsonDocument::fromJson(record).object();
        Diagram diagram;
        diagram.load(QJsonArray { loaded }, QJsonArray());
        const DiagramNode& node = diagram.nodes().at(0);
        const QString style
            = QString(node.bold() ? "b" : "") + (node.italic() ? "i" : "") + (node.underline() ? "u" : "");
        QCOMPARE(QString("%1, colour %2, align %3/%4, wrap %5")
                     .arg(style.isEmpty() ? "plain" : style, node.textColor().value_or("-"))
                     .arg(int(node.textAlign()))
                     .arg(int(node.verticalAlign()))
                     .arg(int(node.wordWrap())),
            reading);
        // The record must come back exactly as loaded, unusable values included.
        QCOMPARE(QJsonValue(diagram.nodesJson().at(0)), QJsonValue(loaded));
    }

    // A connector's routing members read as the defaults wherever their values cannot be
    // used, and the record keeps them as they came.
    void routingMembersReadSafely_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("reading");
        // Builds 1500 bends with x from 0 to 1499, joined by commas; the row expects reading to
        // stop at 1000.
        QString manyBends = R"({"id": "e", "waypoints": [)";
        for (int i = 0; i < 1500; ++i)
            manyBends += QString(R"(%1{"x": %2, "y": 0})").arg(i ? "," : "").arg(i);
        manyBends += "]}";
        // Only this row, whose record holds none of the routing, port, point, bend, label or head
        // members, reads as unrouted. With arrow "both", both heads read arrow.
        QTest::newRow("no routing members")
            << QByteArray(R"({"id": "e", "from": "a", "to": "b", "arrow": "both"})")
            << "straight, ports -/-, loose -/-, 0 bends, label 0.5 at 0,0, heads arrow/arrow, unrouted";
        // from names a, so fromPort is read; to is empty, so the end is loose and toPoint is read.
        QTest::newRow("every member")
            << QByteArray(R"({"id": "e", "from": "a", "to": "", "routing": "curved",
                "fromPort": {"x": 0, "y": 0.5}, "toPoint": {"x": 300, "y": 40},
                "waypoints": [{"x": 1, "y": 2}], "labelPosition": 0.2, "labelOffset": {"x": 3, "y": -4},
                "startArrow": "circle", "endArrow": "open"})")
            << "curved, ports 0,0.5/-, loose -/300,40, 1 bends, label 0.2 at 3,-4, heads circle/open";
        // An unknown routing reads as straight, a numeric startArrow reads none, and an unknown
        // endArrow reads arrow, the same heads as when no arrow member is given.
        QTest::newRow("unknown routing and heads")
            << QByteArray(R"({"id": "e", "routing": "zigzag", "startArrow": 3, "endArrow": "spear"})")
            << "straight, ports -/-, loose -/-, 0 bends, label 0.5 at 0,0, heads none/arrow";
        // A port coordinate of 1.5 lies outside 0 to 1, and "1" is a string, so both ports read as
        // absent.
        QTest::newRow("ports outside the box or without numbers")
            << QByteArray(R"({"id": "e", "fromPort": {"x": 1.5, "y": 0}, "toPort": {"x": "1", "y": 0}})")
            << "straight, ports -/-, loose -/-, 0 bends, label 0.5 at 0,0, heads none/arrow";
        // fromPoint is ignored while from names a node.
        QTest::newRow("a point on an end that names a node")
            << QByteArray(R"({"id": "e", "from": "a", "fromPoint": {"x": 1, "y": 2}})")
            << "straight, ports -/-, loose -/-, 0 bends, label 0.5 at 0,0, heads none/arrow";
        // On a loose end a non-number coordinate reads as 0, so x "left" with y 7 gives 0,7.
        // toPoint given as an array reads as absent.
        QTest::newRow("a loose end with a garbled coordinate")
            << QByteArray(R"({"id": "e", "fromPoint": {"x": "left", "y": 7}, "toPoint": [1, 2]})")
            << "straight, ports -/-, loose 0,7/-, 0 bends, label 0.5 at 0,0, heads none/arrow";
        // Only objects with numeric x and y count as bends: of the 5 entries, 2 qualify.
        QTest::newRow("bends that are no points") << QByteArray(
            R"({"id": "e", "waypoints": [{"x": 1, "y": 2}, "bend", {"x": 3}, null, {"x": 4, "y": 5}]})")
                                                  << "straight, ports -/-, loose -/-, 2 bends, label 0.5 at "
                                                     "0,0, heads none/arrow";
        QTest::newRow("bends past the cap") << manyBends.toUtf8()
                                            << "straight, ports -/-, loose -/-, 1000 bends, label 0.5 at "
                                               "0,0, heads none/arrow";
        QTest::newRow("bends of another type")
            << QByteArray(R"({"id": "e", "waypoints": {"x": 1, "y": 2}})")
            << "straight, ports -/-, loose -/-, 0 bends, label 0.5 at 0,0, heads none/arrow";
        // 1.01 is past 1, so the position reads the default 0.5; an offset with a null x reads as
        // 0,0.
        QTest::newRow("label position out of range, offset without numbers")
            << QByteArray(R"({"id": "e", "labelPosition": 1.01, "labelOffset": {"x": null, "y": 2}})")
            << "straight, ports -/-, loose -/-, 0 bends, label 0.5 at 0,0, heads none/arrow";
    }

    // Formats every routing getter into one line, so a row's expected string checks them all at
    // once. The edges array must then save unchanged.
    void routingMembersReadSafely()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, reading);
        const QJsonArray edges { QJsonDocument::fromJson(record).object() };
        Diagram diagram;
        diagram.load(QJsonArray(), edges);
        const DiagramEdge& edge = diagram.edges().at(0);
        const auto point = [](const std::optional<QPointF>& p) {
            return p ? QString("%1,%2").arg(p->x()).arg(p->y()) : QString("-");
        };
        const QString read
            = QString("%1, ports %2/%3, loose %4/%5, %6 bends, label %7 at %8,%9, heads %10/%11%12")
                  .arg(routingName(edge.routing()), point(edge.fromPort()), point(edge.toPort()),
                      point(edge.fromPoint()), point(edge.toPoint()))
                  .arg(edge.waypoints().size())
                  .arg(edge.labelPosition())
                  .arg(edge.labelOffset().x())
                  .arg(edge.labelOffset().y())
                  .arg(arrowHeadName(edge.startArrow()), arrowHeadName(edge.endArrow()),
                      edge.routed() ? "" : ", unrouted");
        QCOMPARE(read, reading);
        QCOMPARE(diagram.edgesJson(), edges);
    }

    // What the importers build: the members given and no others, numbers to four decimals.
    void builtRecordsHoldWhatWasGiven_data()
    {
        // Numbers are rounded to four decimals: -2.123456789 becomes -2.1235, 120.00004 becomes
        // 120 and 1.000000000002 becomes 1.
        QTest::addColumn<QJsonValue>("built");
        QTest::addColumn<QJsonObject>("expected");
        QTest::newRow("node, geometry only")
            << NodeBuilder("n", "ellipse", QRectF(1.000000000002, -2.123456789, 120.00004, 64)).node().json()
            << QJsonObject { { "id", "n" }, { "shape", "ellipse" }, { "x", 1 }, { "y", -2.1235 },
                   { "w", 120 }, { "h", 64 } };
        QTest::newRow("node, every member")
            << NodeBuilder("n", "text", QRectF(0, 0, 40, 28))
                   .text("a\nb")
                   .fill("transparent")
                   .stroke("#0000ff")
                   .fontSize(12.345678)
                   .container()
                   .node()
                   .json()
            << QJsonObject { { "id", "n" }, { "shape", "text" }, { "x", 0 }, { "y", 0 }, { "w", 40 },
                   { "h", 28 }, { "text", "a\nb" }, { "fill", "transparent" }, { "stroke", "#0000ff" },
                   { "fontSize", 12.3457 }, { "container", true } };
        // Only the id and both ends are written; members that were not given are absent.
        QTest::newRow("edge, ends only") << EdgeBuilder("e", "a", "b").edge().json()
                                         << QJsonObject { { "id", "e" }, { "from", "a" }, { "to", "b" } };
        QTest::newRow("edge, every member")
            << EdgeBuilder("e", "b", "a")
                   .label("yes")
                   .colour("#000000")
                   .width(0.7500001)
                   .dash("dotted")
                   .arrow("none")
                   .edge()
                   .json()
            << QJsonObject { { "id", "e" }, { "from", "b" }, { "to", "a" }, { "label", "yes" },
                   { "color", "#000000" }, { "width", 0.75 }, { "dash", "dotted" }, { "arrow", "none" } };
        // Giving toPoint makes to the empty string, even though the builder was given b.
        QTest::newRow("edge, routed with a loose end")
            << EdgeBuilder("e", "a", "b")
                   .routing(Routing::Orthogonal)
                   .fromPort(QPointF(0.333333333, 1))
                   .toPoint(QPointF(10.123456, 20))
                   .waypoints({ QPointF(1.00000001, 2) })
                   .labelPosition(0.7)
                   .labelOffset(QPointF(0, 5))
                   .startArrow(ArrowHead::Open)
                   .endArrow(ArrowHead::None)
                   .edge()
                   .json()
            << QJsonDocument::fromJson(R"({"id": "e", "from": "a", "to": "", "routing": "orthogonal",
                   "fromPort": {"x": 0.3333, "y": 1}, "toPoint": {"x": 10.1235, "y": 20},
                   "waypoints": [{"x": 1, "y": 2}], "labelPosition": 0.7, "labelOffset": {"x": 0, "y": 5},
                   "startArrow": "open", "endArrow": "none"})")
                   .object();
    }

    void builtRecordsHoldWhatWasGiven()
    {
        QFETCH(QJsonValue, built);
        QFETCH(QJsonObject, expected);
        QCOMPARE(built, QJsonValue(expected));
    }

    void deleteTakesConnectorsByIdAndUndoPutsThemBack()
    {
        Diagram diagram;
        // Two nodes share the id a, the second at x 400.
        diagram.load(json(R"([{"id": "a"}, {"id": "b"}, {"id": "a", "x": 400}])"),
            json(R"([{"id": "e1", "from": "b", "to": "a"}, {"id": "e2", "from": "b", "to": "b"},
                     {"id": "e3", "from": "a", "to": "a"}])"));
        const QByteArray before = snapshot(diagram);
        // Deleting node 0 removes every edge naming a, so e1 and e3 go and only e2 remains.
        diagram.deleteNode(0);
        QCOMPARE(diagram.edgesJson(), json(R"([{"id": "e2", "from": "b", "to": "b"}])"));
        diagram.history().undo();
        QCOMPARE(snapshot(diagram), before);
        // After undo, e1's end named a resolves to index 2, the later twin, not index 0.
        QCOMPARE(diagram.ends(0).to, 2);
    }

    void aDragIsOneStep_data()
    {
        // Each entry makes a move and a resize tagged with that gesture number; equal nonzero
        // numbers merge into one step.
        QTest::addColumn<QList<int>>("gestures");
        QTest::addColumn<int>("steps");
        QTest::newRow("one drag") << QList<int> { 1, 1, 1, 1 } << 1;
        QTest::newRow("two drags") << QList<int> { 1, 1, 2, 2 } << 2;
        // Gesture 0 never merges, so three entries give six steps, one move and one resize each.
        QTest::newRow("no gesture never merges") << QList<int> { 0, 0, 0 } << 6;
    }

    void aDragIsOneStep()
    {
        QFETCH(QList<int>, gestures);
        QFETCH(int, steps);
        const std::unique_ptr<Diagram> diagram(loaded());
        const QByteArray before = snapshot(*diagram);
        for (int gesture : gestures) {
            diagram->moveNode(0, QPointF(3, 0), gesture);
            diagram->resizeNode(0, QSizeF(0, 0), gesture);
        }
        // Each entry moves x by 3: four entries take x from 10 to 22. The box stays 100 by 50 and
        // y stays 20.
        QCOMPARE(diagram->nodes().at(0).box(), QRectF(10 + 3 * gestures.size(), 20, 100, 50));
        // A move and a resize of the same drag merge too: a drag is one gesture whatever it does.
        QCOMPARE(diagram->history().count(), steps);
        // Undoing everything must restore the loaded bytes, merged steps included.
        while (diagram->history().canUndo())
            diagram->history().undo();
        QCOMPARE(snapshot(*diagram), before);
    }

    void pastedIdsAreUnique()
    {
        // Collects every node and edge id first, so a pasted id must differ from all of these and
        // from every earlier paste.
        const std::unique_ptr<Diagram> diagram(loaded());
        const QJsonObject copied = diagram->nodes().at(0).record();
        QSet<QString> ids;
        for (const DiagramNode& node : diagram->nodes())
            ids.insert(node.id());
        for (const DiagramEdge& edge : diagram->edges())
            ids.insert(edge.id());
        for (int i = 0; i < 50; ++i) {
            // pasteNode returns the new node's index. Pasting a at offset 20,20 places it at
            // 30,40, which is its own 10,20 plus the offset.
            const DiagramNode& pasted = diagram->nodes().at(diagram->pasteNode(copied, QPointF(20, 20)));
            QVERIFY2(!ids.contains(pasted.id()), qPrintable(pasted.id()));
            ids.insert(pasted.id());
            QCOMPARE(pasted.box(), QRectF(30, 40, 100, 50));
            // Apart from id and position, the pasted record must equal the copied one, with
            // unknown members z and meta kept.
            QJsonObject rest = pasted.record();
            for (const char* key : { "id", "x", "y" })
                rest.remove(key);
            QCOMPARE(rest,
                QJsonObject({ { "w", 100 }, { "h", 50 }, { "z", 5 }, { "meta", copied.value("meta") } }));
        }
    }

    void clipboardCarriesTheWholeRecord()
    {
        const DiagramNode node(QJsonDocument::fromJson(R"({"id": "a", "text": "Hi", "z": [1]})").object());
        const std::unique_ptr<QMimeData> data(nodeMimeData(node));
        // The mime text is the node's text, and the node's own data gives back its whole record.
        QCOMPARE(data->text(), QString("Hi"));
        QCOMPARE(nodeFromMimeData(data.get()), std::optional<QJsonObject>(node.record()));
        QMimeData foreign;
        // Text that looks like a record is not taken as a node.
        foreign.setText("{\"id\": \"a\"}");
        QVERIFY(!nodeFromMimeData(&foreign));
        // Data under the node type that parses to an array is rejected.
        foreign.setData(kNodeMimeType, "[1]");
        QVERIFY(!nodeFromMimeData(&foreign));
    }

    void signalsFollowEveryChange()
    {
        const std::unique_ptr<Diagram> diagram(loaded());
        QStringList seen;
        connect(diagram.get(), &Diagram::reset, [&] { seen << "reset"; });
        connect(diagram.get(), &Diagram::nodeInserted, [&](int i) { seen << QString("node+%1").arg(i); });
        connect(diagram.get(), &Diagram::nodeRemoved, [&](int i) { seen << QString("node-%1").arg(i); });
        connect(diagram.get(), &Diagram::nodeChanged, [&](int i) { seen << QString("node%1").arg(i); });
        connect(diagram.get(), &Diagram::edgeInserted, [&](int i) { seen << QString("edge+%1").arg(i); });
        connect(diagram.get(), &Diagram::edgeRemoved, [&](int i) { seen << QString("edge-%1").arg(i); });
        connect(diagram.get(), &Diagram::edgeChanged, [&](int i) { seen << QString("edge%1").arg(i); });
        // Moving node 2 gives node2, and editing edge 0 gives edge0. Deleting b removes e4, e2 and
        // e1 at indices 4, 1 and 0, from the highest index down, and then the node. Undo reinserts
        // the node, then the edges from the lowest index up. Loading gives reset alone.
        diagram->moveNode(2, QPointF(1, 1));
        diagram->editEdge(0, EdgeEdit::arrow("both"));
        diagram->deleteNode(1);
        diagram->history().undo();
        diagram->load({}, {});
        QCOMPARE(seen,
            QStringList({ "node2", "edge0", "edge-4", "edge-1", "edge-0", "node-1", "node+1", "edge+0",
                "edge+1", "edge+4", "reset" }));
    }

    void historyBelongsToTheOpenDocument()
    {
        const std::unique_ptr<Diagram> diagram(loaded());
        // Each move without a gesture is its own step; past kHistoryLimit the count stays at the
        // limit.
        for (int i = 0; i < Diagram::kHistoryLimit + 5; ++i)
            diagram->moveNode(0, QPointF(1, 0));
        QCOMPARE(diagram->history().count(), Diagram::kHistoryLimit);
        // Loading clears the history, so nothing is left to undo.
        diagram->load(json(kNodes), {});
        QCOMPARE(diagram->history().count(), 0);
        QVERIFY(!diagram->history().canUndo());
    }

    void editsOfMissingRecordsDoNothing()
    {
        const std::unique_ptr<Diagram> diagram(loaded());
        // Out-of-range and negative indices on both nodes and edges must make no step.
        diagram->moveNode(5, QPointF(1, 1));
        diagram->editNode(-1, NodeEdit::fill("#000000"));
        diagram->editEdge(5, EdgeEdit::dash("dashed"));
        diagram->setNodeMember(7, "note", 1);
        diagram->deleteNode(9);
        diagram->deleteEdge(-1);
        // connect returns -1 when either node is missing.
        QCOMPARE(diagram->connect(0, 7), -1);
        QCOMPARE(diagram->history().count(), 0);
    }
};

// Runs the slots under a core application, with no GUI.
QTEST_GUILESS_MAIN(DiagramTest)
#include "tst_diagram.moc"
