/*
 * Reads real draw.io files from the fixtures directory with readDrawio directly, without the
 * server, and checks the pages it returns. nodesAndEdges checks per file the page names in order,
 * a node count within a range, exact edge and loose-edge counts, unique node ids per page, and
 * that each edge end names a node on its page or is a loose end with a point. The second test
 * compares each page with expected.json, loaded once in initTestCase: the count of edges with both
 * ends on shapes, that each listed text appears, and that listed boxes match within 2 units.
 */
#include "drawioreader.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRectF>
#include <QSet>
#include <QTest>

// Real draw.io files: fixtures/SOURCES.md says where each comes from and how an import is
// judged; fixtures/expected.json is an independent reading of each page (its texts, its
// edges with both ends on cells, a few absolute boxes) made by read_independently.py.
class TstDrawioSamples : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void nodesAndEdges_data();
    void nodesAndEdges();
    void textsBoxesAndEdgesMatchTheIndependentReading_data();
    void textsBoxesAndEdgesMatchTheIndependentReading();

private:
    // A missing fixture stops the whole run with qFatal instead of failing one row; the read
    // result is returned unchecked, so callers test ok() themselves.
    static DrawioReadResult read(const QString& name);
    QJsonObject m_expected;
};

DrawioReadResult TstDrawioSamples::read(const QString& name)
{
    QFile f(QStringLiteral(LUMORA_FIXTURES_DIR "/") + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return readDrawio(f.readAll());
}

// The second test's rows are the keys of this file, so requiring ten entries, one per row of
// nodesAndEdges_data, catches a fixture dropped from the independent reading.
void TstDrawioSamples::initTestCase()
{
    QFile f(QStringLiteral(LUMORA_FIXTURES_DIR "/expected.json"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    m_expected = QJsonDocument::fromJson(f.readAll()).object();
    QCOMPARE(m_expected.size(), 10);
}

// The node count must lie in leastNodes..mostNodes inclusive, while edges and looseEdges must
// match exactly.
void TstDrawioSamples::nodesAndEdges_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("pages");
    QTest::addColumn<int>("leastNodes"); // SOURCES.md's "nodes must..may"
    QTest::addColumn<int>("mostNodes");
    QTest::addColumn<int>("edges");
    QTest::addColumn<int>("looseEdges"); // with an end on no shape, lying at its point
    QTest::newRow("aws-saas") << "jgraph__aws-saas-example.drawio" << QStringList { "Page-1" } << 27 << 28
                              << 23 << 0;
    QTest::newRow("bpmn") << "jgraph__bpmn-example.drawio" << QStringList { "Page-1", "Purchase stock" } << 38
                          << 55 << 42 << 0;
    QTest::newRow("uml-activity") << "jgraph__uml-activity-example.drawio"
                                  << QStringList { "Example", "Activity diagram shapes" } << 45 << 48 << 32
                                  << 13;
    QTest::newRow("sequence") << "jgraph__sequence-diagram-examples.drawio"
                              << QStringList { "Sequence diagram", "With loop" } << 28 << 29 << 15 << 3;
    QTest::newRow("C4") << "jgraph__C4.drawio"
                        << QStringList { "C4 Context", "C4 Container", "C4 Component", "C4 Class" } << 76
                        << 77 << 29 << 4;
    QTest::newRow("bus-topology") << "jgraph__bus-topology-example.drawio" << QStringList { "Page-1" } << 54
                                  << 54 << 17 << 16;
    QTest::newRow("erd") << "jgraph__erd.drawio" << QStringList { "Page-1" } << 19 << 27 << 2 << 0;
    QTest::newRow("website") << "jgraph__website-roles-products.drawio" << QStringList { "Page-1" } << 20
                             << 26 << 23 << 0;
    QTest::newRow("statesmith") << "statesmith__UnterminatedEdgeTarget.drawio" << QStringList { "Page-1" }
                                << 6 << 7 << 3 << 1;
    QTest::newRow("shapes") << "dioexport__shapes.drawio" << QStringList { "AWS", "Azure", "GCP", "K8S" }
                            << 19 << 19 << 0 << 0;
}

void TstDrawioSamples::nodesAndEdges()
{
    QFETCH(QString, file);
    QFETCH(QStringList, pages);
    QFETCH(int, leastNodes);
    QFETCH(int, mostNodes);
    QFETCH(int, edges);
    QFETCH(int, looseEdges);
    const DrawioReadResult r = read(file);
    QVERIFY2(r.ok(), qPrintable(r.detail));
    QStringList names;
    int nodeCount = 0, edgeCount = 0, looseCount = 0;
    // Counts add up over all pages, while the id set is rebuilt for each page, so an edge end must
    // name a node on its own page.
    for (const DrawioPage& p : r.pages) {
        names.append(p.name);
        nodeCount += p.nodes.size();
        edgeCount += p.edges.size();
        QSet<QString> ids;
        for (const QJsonValue& n : p.nodes)
            ids.insert(n["id"].toString());
        // Fewer distinct ids than nodes would mean two nodes on the page share an id.
        QCOMPARE(ids.size(), p.nodes.size());
        for (const QJsonValue& e : p.edges) {
            // An end counts as loose only when its id is empty and a point object stands in;
            // otherwise its id must belong to a node on this page.
            const bool looseFrom = e["from"].toString().isEmpty() && e["fromPoint"].isObject();
            const bool looseTo = e["to"].toString().isEmpty() && e["toPoint"].isObject();
            QVERIFY(looseFrom || ids.contains(e["from"].toString()));
            QVERIFY(looseTo || ids.contains(e["to"].toString()));
            // The bool adds 1 when either end is loose, so an edge loose at both ends is counted
            // once.
            looseCount += looseFrom || looseTo;
        }
    }
    QCOMPARE(names, pages);
    // On failure the message is the actual node count, to show how far it fell outside the range.
    QVERIFY2(nodeCount >= leastNodes && nodeCount <= mostNodes, qPrintable(QString::number(nodeCount)));
    QCOMPARE(edgeCount, edges);
    QCOMPARE(looseCount, looseEdges);
}

// initTestCase runs before this data function, so m_expected is already filled and yields one row
// per file it names.
void TstDrawioSamples::textsBoxesAndEdgesMatchTheIndependentReading_data()
{
    QTest::addColumn<QString>("file");
    for (const QString& file : m_expected.keys())
        QTest::newRow(qPrintable(file)) << file;
}

void TstDrawioSamples::textsBoxesAndEdgesMatchTheIndependentReading()
{
    QFETCH(QString, file);
    const DrawioReadResult r = read(file);
    QVERIFY2(r.ok(), qPrintable(r.detail));
    const QJsonArray expectedPages = m_expected[file].toArray();
    QCOMPARE(r.pages.size(), expectedPages.size());
    for (int i = 0; i < r.pages.size(); ++i) {
        const DrawioPage& page = r.pages[i];
        const QJsonObject expected = expectedPages[i].toObject();
        QCOMPARE(page.name, expected["page"].toString());
        // The independent reading counts the edges with both ends on shapes.
        const auto onShapes = std::count_if(page.edges.begin(), page.edges.end(),
            [](const QJsonValue& e) { return !e["fromPoint"].isObject() && !e["toPoint"].isObject(); });
        QCOMPARE(int(onShapes), expected["edges"].toInt());
        QStringList ours;
        QHash<QString, QRectF> boxes;
        for (const QJsonValue& n : page.nodes) {
            // simplified() trims the ends and turns every run of whitespace, line breaks included,
            // into one space before texts are compared.
            ours.append(n["text"].toString().simplified());
            boxes.insert(n["id"].toString(),
                QRectF(n["x"].toDouble(), n["y"].toDouble(), n["w"].toDouble(), n["h"].toDouble()));
        }
        QStringList labels; // an edge's label joins its value and its label cells
        for (const QJsonValue& e : page.edges)
            labels.append(e["label"].toString().simplified());
        // A text matches a node's whole text or any part of an edge label, since a label can join
        // several cells; "yes" is found in a label "yes (retry)".
        for (const QJsonValue& value : expected["texts"].toArray()) {
            const QString text = value.toString();
            const bool found = ours.contains(text)
                || std::any_of(
                    labels.cbegin(), labels.cend(), [&](const QString& l) { return l.contains(text); });
            QVERIFY2(found, qPrintable(page.name + ": " + text));
        }
        const QJsonObject expectedBoxes = expected["boxes"].toObject();
        for (auto it = expectedBoxes.begin(); it != expectedBoxes.end(); ++it) {
            const QJsonArray b = it.value().toArray();
            const QRectF want(b[0].toDouble(), b[1].toDouble(), b[2].toDouble(), b[3].toDouble());
            // An id with no node gives a null QRectF at 0,0 with size 0, so the check below fails
            // unless every expected number is within 2 of zero.
            const QRectF got = boxes.value(it.key());
            // Each of x, y, width and height may differ by at most 2 units, and the failure
            // message names the cell id.
            QVERIFY2(std::abs(got.x() - want.x()) <= 2 && std::abs(got.y() - want.y()) <= 2
                    && std::abs(got.width() - want.width()) <= 2
                    && std::abs(got.height() - want.height()) <= 2,
                qPrintable(it.key()));
        }
    }
}

QTEST_GUILESS_MAIN(TstDrawioSamples)
#include "tst_drawiosamples.moc"
