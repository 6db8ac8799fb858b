#include "diagram.h"
#include "diagramgeometry.h"
#include "nodeclipboard.h"

#include <QJsonDocument>
#include <QMimeData>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <memory>

namespace {

using Edit = std::function<void(Diagram&)>;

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

Diagram* loaded()
{
    auto* diagram = new Diagram;
    diagram->load(json(kNodes), json(kEdges));
    return diagram;
}

QByteArray documentText(const QJsonArray& nodes, const QJsonArray& edges)
{
    return QJsonDocument(QJsonObject { { "nodes", nodes }, { "edges", edges } })
        .toJson(QJsonDocument::Compact);
}

QByteArray snapshot(const Diagram& diagram)
{
    return documentText(diagram.nodesJson(), diagram.edgesJson());
}

// The array with one more member in its first record.
QJsonArray withNote(QJsonArray records)
{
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
        QCOMPARE(diagram->nodesJson(), json(kNodes));
        QCOMPARE(diagram->edgesJson(), json(kEdges));
    }

    // Records keep typed fields and only what those cannot give back; the saved text must
    // still be the loaded one, also after an edit of another member.
    void savesWriteTheLoadedText_data()
    {
        QTest::addColumn<QByteArray>("nodes");
        QTest::addColumn<QByteArray>("edges");
        QTest::newRow("typed members only")
            << QByteArray(
                   R"([{"id": "a", "shape": "ellipse", "x": 1.5, "y": -2, "w": 1e300, "h": 64, )"
                   R"("text": "t", "fill": "white", "stroke": "black", "fontSize": 0.1, "container": false}])")
            << QByteArray(
                   R"([{"id": "e", "from": "a", "to": "a", "label": "", "color": "navy", "width": 2.5, )"
                   R"("dash": "dashed", "arrow": "both"}])");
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
        const DiagramNode bare(QJsonObject { { "id", "n" }, { "x", "10" } });
        QCOMPARE(bare.box(), QRectF(0, 0, 120, 64));
        QCOMPARE(bare.shape(), QString("rect"));
        QCOMPARE(bare.fill(), QString("#ffffff"));
        QCOMPARE(bare.stroke(), QString("#334155"));
        QCOMPARE(bare.fontSize(), 14.0);
        QCOMPARE(bare.text(), QString());
        const DiagramEdge edge(QJsonObject { { "width", "3" } });
        QCOMPARE(edge.colour(), QString("#334155"));
        QCOMPARE(edge.width(), 2.0);
        QCOMPARE(edge.dash(), QString("solid"));
        QCOMPARE(edge.arrow(), QString("end"));
    }

    void eachEditUndoesAndRedoesExactly_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QString>("after");
        QTest::newRow("place") << Edit([](Diagram& d) { d.placeNode("ellipse", QPointF(100, 100)); })
                               << "6 nodes, 5 edges";
        QTest::newRow("move") << Edit([](Diagram& d) { d.moveNode(1, QPointF(5, 6)); }) << "5 nodes, 5 edges";
        QTest::newRow("resize") << Edit([](Diagram& d) { d.resizeNode(0, QSizeF(-90, 3), 0); })
                                << "5 nodes, 5 edges";
        QTest::newRow("text") << Edit([](Diagram& d) { d.setNodeMember(1, "text", "new"); })
                              << "5 nodes, 5 edges";
        QTest::newRow("fill") << Edit([](Diagram& d) { d.setNodeMember(2, "fill", "#dcfce7"); })
                              << "5 nodes, 5 edges";
        QTest::newRow("stroke") << Edit([](Diagram& d) { d.setNodeMember(4, "stroke", "#111827"); })
                                << "5 nodes, 5 edges";
        QTest::newRow("font size") << Edit([](Diagram& d) { d.setNodeMember(0, "fontSize", 20); })
                                   << "5 nodes, 5 edges";
        QTest::newRow("connect") << Edit([](Diagram& d) { d.connect(2, 0); }) << "5 nodes, 6 edges";
        QTest::newRow("connector option")
            << Edit([](Diagram& d) { d.setEdgeMember(1, "dash", "dotted"); }) << "5 nodes, 5 edges";
        QTest::newRow("delete node with its connectors")
            << Edit([](Diagram& d) { d.deleteNode(1); }) << "4 nodes, 2 edges";
        QTest::newRow("delete connector") << Edit([](Diagram& d) { d.deleteEdge(2); }) << "5 nodes, 4 edges";
        QTest::newRow("paste") << Edit([](Diagram& d) {
            d.pasteNode(d.nodes().at(0).record(), QPointF(20, 20));
        }) << "6 nodes, 5 edges";
    }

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
        diagram->moveNode(0, QPointF(1, 2));
        diagram->setNodeMember(0, "fill", "#fef3c7");
        QCOMPARE(diagram->nodes().at(0).record(),
            QJsonDocument::fromJson(R"({"id": "a", "x": 11, "y": 22, "w": 100, "h": 50, "z": 5,
                "meta": {"k": [1, null]}, "fill": "#fef3c7"})")
                .object());
    }

    void deleteTakesConnectorsByIdAndUndoPutsThemBack()
    {
        Diagram diagram;
        diagram.load(json(R"([{"id": "a"}, {"id": "b"}, {"id": "a", "x": 400}])"),
            json(R"([{"id": "e1", "from": "b", "to": "a"}, {"id": "e2", "from": "b", "to": "b"},
                     {"id": "e3", "from": "a", "to": "a"}])"));
        const QByteArray before = snapshot(diagram);
        diagram.deleteNode(0);
        QCOMPARE(diagram.edgesJson(), json(R"([{"id": "e2", "from": "b", "to": "b"}])"));
        diagram.history().undo();
        QCOMPARE(snapshot(diagram), before);
        QCOMPARE(diagram.ends(0).to, 2);
    }

    void aDragIsOneStep_data()
    {
        QTest::addColumn<QList<int>>("gestures");
        QTest::addColumn<int>("steps");
        QTest::newRow("one drag") << QList<int> { 1, 1, 1, 1 } << 1;
        QTest::newRow("two drags") << QList<int> { 1, 1, 2, 2 } << 2;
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
        QCOMPARE(diagram->nodes().at(0).box(), QRectF(10 + 3 * gestures.size(), 20, 100, 50));
        // A move and a resize of the same drag merge too: a drag is one gesture whatever it does.
        QCOMPARE(diagram->history().count(), steps);
        while (diagram->history().canUndo())
            diagram->history().undo();
        QCOMPARE(snapshot(*diagram), before);
    }

    void pastedIdsAreUnique()
    {
        const std::unique_ptr<Diagram> diagram(loaded());
        const QJsonObject copied = diagram->nodes().at(0).record();
        QSet<QString> ids;
        for (const DiagramNode& node : diagram->nodes())
            ids.insert(node.id());
        for (const DiagramEdge& edge : diagram->edges())
            ids.insert(edge.id());
        for (int i = 0; i < 50; ++i) {
            const DiagramNode& pasted = diagram->nodes().at(diagram->pasteNode(copied, QPointF(20, 20)));
            QVERIFY2(!ids.contains(pasted.id()), qPrintable(pasted.id()));
            ids.insert(pasted.id());
            QCOMPARE(pasted.box(), QRectF(30, 40, 100, 50));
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
        QCOMPARE(data->text(), QString("Hi"));
        QCOMPARE(nodeFromMimeData(data.get()), std::optional<QJsonObject>(node.record()));
        QMimeData foreign;
        foreign.setText("{\"id\": \"a\"}");
        QVERIFY(!nodeFromMimeData(&foreign));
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
        diagram->moveNode(2, QPointF(1, 1));
        diagram->setEdgeMember(0, "arrow", "both");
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
        for (int i = 0; i < Diagram::kHistoryLimit + 5; ++i)
            diagram->moveNode(0, QPointF(1, 0));
        QCOMPARE(diagram->history().count(), Diagram::kHistoryLimit);
        diagram->load(json(kNodes), {});
        QCOMPARE(diagram->history().count(), 0);
        QVERIFY(!diagram->history().canUndo());
    }

    void editsOfMissingRecordsDoNothing()
    {
        const std::unique_ptr<Diagram> diagram(loaded());
        diagram->moveNode(5, QPointF(1, 1));
        diagram->setNodeMember(-1, "fill", "#000000");
        diagram->setEdgeMember(5, "dash", "dashed");
        diagram->deleteNode(9);
        diagram->deleteEdge(-1);
        QCOMPARE(diagram->connect(0, 7), -1);
        QCOMPARE(diagram->history().count(), 0);
    }
};

QTEST_GUILESS_MAIN(DiagramTest)
#include "tst_diagram.moc"
