/*
 * Reads Visio fixture files from LUMORA_FIXTURES_DIR with readVsdx and checks what it produces.
 * The tests cover node and edge counts per foreground page, texts compared against the output of
 * the vsd2text tool, colours taken from shape cells and themes, groups, rotation, shape keys and
 * connectors, and the error reported for a malformed package. Every test loads its file through
 * read, which ends the whole run if a fixture cannot be opened. Data functions pair a file name
 * with its expected values.
 */
#include "vsdxreader.h"
#include "vsdxtestkit.h"

#include <QFile>
#include <QSet>
#include <QTest>

using namespace vsdxtest;

// Real files written by Visio (and two hand-made ones), fixtures/SOURCES.md says
// where each comes from and what libvisio sees in it.
class TstVsdxSamples : public QObject {
    Q_OBJECT

private slots:
    void counts_data();
    void counts();
    void textsMatchLibvisio_data();
    void textsMatchLibvisio();
    void colours_data();
    void colours();
    void groupBecomesOneNodeWithAllTexts();
    void rotatedShapeBecomesItsUprightBoundingBox();
    void masterNamesAndGeometryGiveShapeKeys();
    void connectorsKeepStylesAndLabels();
    void malformedSamplesAreAnsweredClearly_data();
    void malformedSamplesAreAnsweredClearly();

private:
    // Opens a fixture by name and parses it; unlike QVERIFY, qFatal aborts the whole process, not
    // just the current test.
    static VsdxReadResult read(const QString& name);
};

VsdxReadResult TstVsdxSamples::read(const QString& name)
{
    QFile f(QStringLiteral(LUMORA_FIXTURES_DIR "/") + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return readVsdx(f.readAll());
}

void TstVsdxSamples::counts_data()
{
    QTest::addColumn<QString>("file");
    // One entry per foreground page, in page order; the list length must equal the number of pages
    // read.
    QTest::addColumn<QList<int>>("nodes"); // per foreground page
    QTest::addColumn<QList<int>>("edges");
    // Nodes: libvisio's top-level shapes less connectors; edges: Connect pairs, plus the
    // three unglued lines of test5 whose ends lie on its two boxes.
    QTest::newRow("test1, 3 pages") << "dhvsdx__test1.vsdx" << QList<int> { 4, 0, 1 }
                                    << QList<int> { 0, 0, 0 };
    QTest::newRow("test10 nested") << "dhvsdx__test10_nested_shapes.vsdx" << QList<int> { 2 }
                                   << QList<int> { 0 };
    QTest::newRow("test11 rotate") << "dhvsdx__test11_rotate.vsdx" << QList<int> { 4, 0, 1 }
                                   << QList<int> { 0, 0, 0 };
    QTest::newRow("test12 colors") << "dhvsdx__test12_colors.vsdx" << QList<int> { 3, 3 }
                                   << QList<int> { 0, 0 };
    QTest::newRow("test3 house") << "dhvsdx__test3_house.vsdx" << QList<int> { 4 } << QList<int> { 0 };
    QTest::newRow("test4 connectors")
        << "dhvsdx__test4_connectors.vsdx" << QList<int> { 3, 3, 4 } << QList<int> { 2, 2, 0 };
    QTest::newRow("test5 master") << "dhvsdx__test5_master.vsdx" << QList<int> { 2 } << QList<int> { 3 };
    QTest::newRow("test7 connector") << "dhvsdx__test7_with_connector.vsdx" << QList<int> { 6, 0, 1 }
                                     << QList<int> { 1, 0, 0 };
    QTest::newRow("master child shapes")
        << "dhvsdx__test_master_multiple_child_shapes.vsdx" << QList<int> { 1 } << QList<int> { 0 };
    QTest::newRow("Visio15ShapeGrouped")
        << "libvisio__Visio15ShapeGrouped.vsdx" << QList<int> { 1 } << QList<int> { 0 };
    QTest::newRow("bgcolor") << "libvisio__bgcolor.vsdx" << QList<int> { 3 } << QList<int> { 0 };
    QTest::newRow("blue-box") << "libvisio__blue-box.vsdx" << QList<int> { 1 } << QList<int> { 0 };
    QTest::newRow("color-boxes") << "libvisio__color-boxes.vsdx" << QList<int> { 7 } << QList<int> { 0 };
    QTest::newRow("qs-box") << "libvisio__qs-box.vsdx" << QList<int> { 1 } << QList<int> { 0 };
    QTest::newRow("tdf136564") << "libvisio__tdf136564-WhiteTextBackground.vsdx" << QList<int> { 3 }
                               << QList<int> { 1 };
    QTest::newRow("tdf154379") << "libvisio__tdf154379-QuickStyleFillMatrix.vsdx" << QList<int> { 1 }
                               << QList<int> { 0 };
    QTest::newRow("testfile3") << "libvisio__testfile3.vsdx" << QList<int> { 3 } << QList<int> { 2 };
    // One shape without position or size cells: Visio reads them as 0.
    QTest::newRow("tab-short-prefix")
        << "libvisio__tab-short-prefix.vsdx" << QList<int> { 1 } << QList<int> { 0 };
}

void TstVsdxSamples::counts()
{
    QFETCH(QString, file);
    QFETCH(QList<int>, nodes);
    QFETCH(QList<int>, edges);
    const VsdxReadResult r = read(file);
    QVERIFY2(r.ok(), qPrintable(r.detail));
    // The page count is checked first, so a missing or extra page fails here before nodes[p] or
    // edges[p] could be indexed out of range.
    QCOMPARE(r.pages.size(), nodes.size());
    for (int p = 0; p < r.pages.size(); ++p) {
        QCOMPARE(r.pages[p].nodes.size(), nodes[p]);
        QCOMPARE(r.pages[p].edges.size(), edges[p]);
        // Because the set's size must equal the expected count, two nodes with the same id on a
        // page fail the test.
        QSet<QString> nodeIds;
        for (const QJsonValue& n : r.pages[p].nodes)
            nodeIds.insert(n["id"].toString());
        QCOMPARE(nodeIds.size(), nodes[p]);
        // Every edge end must name a node on the same page.
        for (const QJsonValue& e : r.pages[p].edges) {
            QVERIFY(nodeIds.contains(e["from"].toString()));
            QVERIFY(nodeIds.contains(e["to"].toString()));
        }
    }
}

void TstVsdxSamples::textsMatchLibvisio_data()
{
    QTest::addColumn<QString>("file");
    for (const char* f :
        { "dhvsdx__test1.vsdx", "dhvsdx__test10_nested_shapes.vsdx", "dhvsdx__test11_rotate.vsdx",
            "dhvsdx__test12_colors.vsdx", "dhvsdx__test3_house.vsdx", "dhvsdx__test4_connectors.vsdx",
            "dhvsdx__test5_master.vsdx", "dhvsdx__test7_with_connector.vsdx",
            "dhvsdx__test_master_multiple_child_shapes.vsdx", "libvisio__bgcolor.vsdx",
            "libvisio__tdf136564-WhiteTextBackground.vsdx", "libvisio__tdf154379-QuickStyleFillMatrix.vsdx" })
        QTest::newRow(f) << QString(f);
}

void TstVsdxSamples::textsMatchLibvisio()
{
    QFETCH(QString, file);
    // runTool returns a null array when the tool fails or cannot start, and a non-null one even
    // when the output is empty, so the null check only catches a failed run.
    const QByteArray seen = runTool("vsd2text", QStringLiteral(LUMORA_FIXTURES_DIR "/") + file);
    QVERIFY(!seen.isNull());
    const VsdxReadResult r = read(file);
    QVERIFY2(r.ok(), qPrintable(r.detail));
    QStringList ours;
    // Gathers our texts as trimmed lines: each node text split at newlines, plus each edge label.
    for (const VsdxPage& p : r.pages) {
        for (const QJsonValue& n : p.nodes)
            for (const QString& line : n["text"].toString().split('\n'))
                ours.append(line.trimmed());
        for (const QJsonValue& e : p.edges)
            ours.append(e["label"].toString().trimmed());
    }
    int texts = 0;
    // Each non-blank line that vsd2text prints must be among ours. removeOne consumes one copy, so
    // a line printed twice needs two matches. Lines we produce that the tool does not print are
    // allowed.
    for (const QString& line : QString::fromUtf8(seen).split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        ++texts;
        QVERIFY2(ours.contains(line.trimmed()), qPrintable(line));
        ours.removeOne(line.trimmed());
    }
    // Without this, a file from which the tool prints nothing would pass without checking
    // anything.
    QVERIFY(texts > 0);
}

void TstVsdxSamples::colours_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    // Only in the theme: FillForegnd "Themed" -> QuickStyleFillColor 100 -> varColor1.
    QTest::newRow("blue-box is blue") << "libvisio__blue-box.vsdx" << 0 << ""
                                      << "fill"
                                      << "#5b9bd5";
    // QuickStyleFillColor 106 on the shape: varColor7.
    QTest::newRow("qs-box") << "libvisio__qs-box.vsdx" << 0 << ""
                            << "fill"
                            << "#fec000";
    QTest::newRow("explicit line colour") << "dhvsdx__test12_colors.vsdx" << 0 << "Line Color"
                                          << "stroke"
                                          << "#ff0000";
    QTest::newRow("explicit fill colour") << "dhvsdx__test12_colors.vsdx" << 0 << "Fill Color"
                                          << "fill"
                                          << "#ff0000";
    QTest::newRow("page 2 line colour") << "dhvsdx__test12_colors.vsdx" << 1 << "Line Color"
                                        << "stroke"
                                        << "#00ff00";
    QTest::newRow("page 2 fill colour") << "dhvsdx__test12_colors.vsdx" << 1 << "Fill Color"
                                        << "fill"
                                        << "#00ff00";
}

void TstVsdxSamples::colours()
{
    QFETCH(QString, file);
    QFETCH(int, page);
    QFETCH(QString, text);
    QFETCH(QString, key);
    QFETCH(QString, value);
    const VsdxReadResult r = read(file);
    QVERIFY2(r.ok(), qPrintable(r.detail));
    bool found = false;
    // Every node on the page whose text equals the row's text must carry the expected value, and
    // at least one such node must exist. An empty text selects the nodes that have no text.
    for (const QJsonValue& n : r.pages[page].nodes) {
        if (n["text"].toString() != text)
            continue;
        found = true;
        QCOMPARE(n[key].toString(), value);
    }
    QVERIFY(found);
}

void TstVsdxSamples::groupBecomesOneNodeWithAllTexts()
{
    const VsdxReadResult r = read("dhvsdx__test10_nested_shapes.vsdx");
    QVERIFY2(r.ok(), qPrintable(r.detail));
    // The group is the page's first node.
    const QJsonObject group = r.pages[0].nodes[0].toObject();
    QCOMPARE(group["text"].toString(),
        QString("Shape 1\nShape 1.1\nShape 1.1.1\nShape 1.1.2\nShape 1.2\nShape 1.2.1\nShape 1.2.2"));
    // The group's own box (3.15 x 0.91 in), not a sub-shape's.
    QCOMPARE(group["w"].toDouble(), 302.3622);
    // At 96 units per inch, 302.3622 / 96 ≈ 3.1496 in and 86.9291 / 96 ≈ 0.9055 in, the 3.15 x
    // 0.91 in box above. QCOMPARE on doubles is a fuzzy compare, so the reader must produce these
    // values almost exactly.
    QCOMPARE(group["h"].toDouble(), 86.9291);
}

void TstVsdxSamples::rotatedShapeBecomesItsUprightBoundingBox()
{
    // Shape 1 is 2.17 x 1.57 in turned by 30 degrees; libvisio draws its corners at
    // x 0.0014..2.6640 in and y 11.0071..13.4536 in from the top of the page.
    const VsdxReadResult r = read("dhvsdx__test11_rotate.vsdx");
    QVERIFY2(r.ok(), qPrintable(r.detail));
    const QJsonObject n = r.pages[0].nodes[0].toObject();
    QCOMPARE(n["text"].toString(), QString("Shape Text"));
    // The bounds are scaled at 96 per inch and may be off by less than 0.05. The expected values
    // are x ≈ 0.1344, y ≈ 1056.6816, w = 2.6626 * 96 ≈ 255.6096 and h = 2.4465 * 96 ≈ 234.864.
    QVERIFY(std::abs(n["x"].toDouble() - 0.0014 * 96) < 0.05);
    QVERIFY(std::abs(n["y"].toDouble() - 11.0071 * 96) < 0.05);
    QVERIFY(std::abs(n["w"].toDouble() - (2.6640 - 0.0014) * 96) < 0.05);
    QVERIFY(std::abs(n["h"].toDouble() - (13.4536 - 11.0071) * 96) < 0.05);
}

void TstVsdxSamples::masterNamesAndGeometryGiveShapeKeys()
{
    // tdf136564: a "Rectangle" behind two "Right Triangle"s (no catalogue name: their
    // three corners decide); blue-box: a plain box.
    const VsdxReadResult r = read("libvisio__tdf136564-WhiteTextBackground.vsdx");
    QVERIFY2(r.ok(), qPrintable(r.detail));
    QStringList keys;
    for (const QJsonValue& n : r.pages[0].nodes)
        keys.append(n["shape"].toString());
    // The list is compared in order, so the nodes must come out in the file's shape order: the
    // rectangle first, then the two triangles.
    QCOMPARE(keys, (QStringList { "rect", "triangle", "triangle" }));
    QCOMPARE(
        read("libvisio__blue-box.vsdx").pages[0].nodes[0].toObject()["shape"].toString(), QString("rect"));
}

void TstVsdxSamples::connectorsKeepStylesAndLabels()
{
    // Page 2 of test4: two labelled dynamic connectors A -> B -> C, glued by Connect rows;
    // their arrows are themed and the file has no theme, so (as libvisio) no heads.
    const VsdxReadResult r = read("dhvsdx__test4_connectors.vsdx");
    QVERIFY2(r.ok(), qPrintable(r.detail));
    // Index 1 is the second foreground page.
    const VsdxPage& page = r.pages[1];
    QHash<QString, QString> textOf;
    for (const QJsonValue& n : page.nodes)
        textOf.insert(n["id"].toString(), n["text"].toString());
    QStringList seen;
    for (const QJsonValue& e : page.edges) {
        seen.append(
            QStringLiteral("%1: %2 -> %3")
                .arg(e["label"].toString(), textOf[e["from"].toString()], textOf[e["to"].toString()]));
        // Every connector on the page must have no arrow heads, a solid line and the colour given
        // here.
        QCOMPARE(e["arrow"].toString(), QString("none"));
        QCOMPARE(e["dash"].toString(), QString("solid"));
        QCOMPARE(e["color"].toString(), QString("#000000"));
    }
    // The edges must appear in this order, and each description resolves its ends through textOf,
    // which yields an empty string for an id that is not a node.
    QCOMPARE(seen, (QStringList { "A to B: Shape A -> Shape B", "B to C: Shape B -> Shape C" }));
}

void TstVsdxSamples::malformedSamplesAreAnsweredClearly_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("detail");
    QTest::newRow("relationship back to itself")
        << "libvisio__recursion-cycle.vsdx"
        << "Page \"Page-1\" refers back to the page list instead of its content.";
}

void TstVsdxSamples::malformedSamplesAreAnsweredClearly()
{
    QFETCH(QString, file);
    QFETCH(QString, detail);
    const VsdxReadResult r = read(file);
    // A malformed file gives the BrokenContent status with this exact detail and no pages at all.
    QCOMPARE(r.status, VsdxReadResult::Status::BrokenContent);
    QCOMPARE(r.detail, detail);
    QVERIFY(r.pages.isEmpty());
}

QTEST_GUILESS_MAIN(TstVsdxSamples)
#include "tst_vsdxsamples.moc"
