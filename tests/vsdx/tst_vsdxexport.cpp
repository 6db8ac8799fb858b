/*
 * Writes diagrams with writeVsdx and checks the packages from several sides: the ZIP part list,
 * the project's own reader, and the output of libvisio's command-line tools called through
 * runTool. initTestCase writes the all-shapes diagram once, to m_file and to a file at m_path in
 * the temporary directory. The part, reader and libvisio cases share that file, so it must exist
 * before them, and QTest runs initTestCase first. The other cases write their own small files into
 * the same directory. Two cases test artworkGeometry and the canvas box of DiagramNode instead of
 * the package alone.
 */
#include "artworkgeometry.h"
#include "diagramrecords.h"
#include "vsdxreader.h"
#include "vsdxtestkit.h"
#include "vsdxwriter.h"
#include "zipreader.h"

#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace vsdxtest;

class TstVsdxExport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void packageHoldsTheVisioParts();
    void ownReaderSeesEveryNodeAndConnector();
    void libvisioFindsEveryTextAndConnector();
    void libvisioDrawsStylesOfEdges();
    void dashesKeepTheCanvasProportions_data();
    void dashesKeepTheCanvasProportions();
    void artworkPartsShareAShapeOnlyWhenAdjacentAndApart_data();
    void artworkPartsShareAShapeOnlyWhenAdjacentAndApart();
    void edgesToMissingNodesAreLeftOut();
    void nodesGoOutAsTheCanvasDrawsThem_data();
    void nodesGoOutAsTheCanvasDrawsThem();

private:
    // Holds every file that the cases write; QTemporaryDir removes it when the test object goes
    // away.
    QTemporaryDir m_dir;
    Diagram m_all;
    QByteArray m_file;
    QString m_path;
};

void TstVsdxExport::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_all = allShapesDiagram();
    // Guards the fixture: if allShapesDiagram changes its size, this fails before any comparison
    // based on it.
    QCOMPARE(m_all.nodes.size(), 104);
    m_file = writeVsdx("All shapes", m_all.nodes, m_all.edges);
    QVERIFY(!m_file.isEmpty());
    m_path = m_dir.filePath("all.vsdx");
    QFile f(m_path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(m_file);
}

void TstVsdxExport::packageHoldsTheVisioParts()
{
    ZipReader zip(m_file);
    QString error;
    QVERIFY2(zip.open(&error), qPrintable(error));
    // The ten parts the writer must put in every package, from content types down to the first
    // page.
    for (const char* part : { "[Content_Types].xml", "_rels/.rels", "docProps/core.xml", "docProps/app.xml",
             "visio/document.xml", "visio/_rels/document.xml.rels", "visio/windows.xml",
             "visio/pages/pages.xml", "visio/pages/_rels/pages.xml.rels", "visio/pages/page1.xml" })
        QVERIFY2(zip.contains(part), part);
    QByteArray core;
    QCOMPARE(zip.read("docProps/core.xml", &core, &error), ZipReader::Status::Ok);
    // The title passed to writeVsdx must come out as the Dublin Core title.
    QVERIFY(core.contains("<dc:title>All shapes</dc:title>"));
}

void TstVsdxExport::ownReaderSeesEveryNodeAndConnector()
{
    const VsdxReadResult r = readVsdx(m_file);
    QVERIFY2(r.ok(), qPrintable(r.detail));
    QCOMPARE(r.pages.size(), 1);
    // Counts only, so every node and connector must survive the write and the read.
    QCOMPARE(r.pages[0].nodes.size(), m_all.nodes.size());
    QCOMPARE(r.pages[0].edges.size(), m_all.edges.size());
}

void TstVsdxExport::libvisioFindsEveryTextAndConnector()
{
    // Each node text and each edge label must appear as a whole line of vsd2text output, not just
    // as a substring.
    const QByteArray text = runTool("vsd2text", m_path);
    QVERIFY(!text.isNull());
    const QStringList lines = QString::fromUtf8(text).split('\n');
    for (const QJsonValue& n : std::as_const(m_all.nodes))
        QVERIFY2(lines.contains(n["text"].toString()), qPrintable(n["text"].toString()));
    for (const QJsonValue& e : std::as_const(m_all.edges))
        QVERIFY2(lines.contains(e["label"].toString()), qPrintable(e["label"].toString()));

    const QByteArray xhtml = runTool("vsd2xhtml", m_path);
    QVERIFY(!xhtml.isNull());
    QVERIFY(xhtml.contains("<svg:svg"));
    // Every connector is a straight path between the outlines of its two nodes (points,
    // y down: 0.75 per canvas unit on this page), with its label as a text of its own.
    const auto box = [&](const QString& id) {
        for (const QJsonValue& n : std::as_const(m_all.nodes))
            if (n["id"] == id)
                return QRectF(n["x"].toDouble(), n["y"].toDouble(), n["w"].toDouble(), n["h"].toDouble());
        return QRectF();
    };
    // Scales the vector from the centre towards the target by the smaller of the half-width and
    // half-height ratios, landing on the outline. For a box at (0, 0) of 100 × 50 and a target at
    // (250, 25), d is (200, 0) and s is min(50/200, 25/1e-6) = 0.25, so the point is (100, 25).
    // The 1e-6 floor avoids division by zero when d is level or upright.
    const auto border = [](const QRectF& b, QPointF towards) {
        const QPointF d = towards - b.center();
        const double s = std::min(b.width() / 2 / std::max(std::abs(d.x()), 1e-6),
            b.height() / 2 / std::max(std::abs(d.y()), 1e-6));
        return b.center() + s * d;
    };
    // Canvas units to points with four decimals, as vsd2xhtml prints them: 100 becomes 75.0000.
    const auto pt = [](double v) { return QString::number(v * 0.75, 'f', 4); };
    for (const QJsonValue& e : std::as_const(m_all.edges)) {
        const QRectF from = box(e["from"].toString()), to = box(e["to"].toString());
        const QPointF a = border(from, to.center()), b = border(to, from.center());
        // The expected path text is a move, a newline, a line and the closing quote of the
        // attribute, so it matches only a path with exactly these two points.
        const QString path
            = QStringLiteral("M%1,%2\nL%3,%4\"").arg(pt(a.x()), pt(a.y()), pt(b.x()), pt(b.y()));
        QVERIFY2(xhtml.contains(path.toUtf8()), qPrintable(e["id"].toString() + " " + path));
        QVERIFY2(xhtml.contains(">\n" + e["label"].toString().toUtf8() + "</svg:tspan>"),
            qPrintable(e["label"].toString()));
    }
}

void TstVsdxExport::libvisioDrawsStylesOfEdges()
{
    const QJsonArray nodes { node("a", "rect", 96, 96), node("b", "ellipse", 480, 96) };
    QJsonObject red = edge("e1", "a", "b");
    red["color"] = "#c00000";
    red["dash"] = "dashed";
    red["arrow"] = "both";
    // 3 px is 2.25 pt, and 2.25 / 72 = 0.03125 in, which the pattern below accepts by its first
    // digits.
    red["width"] = 3;
    const QString path = m_dir.filePath("styled.vsdx");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(writeVsdx("styled", nodes, { red }));
    f.close();
    const QString raw = QString::fromUtf8(runTool("vsd2raw", path));
    QVERIFY(!raw.isEmpty());
    QVERIFY(raw.contains("svg:stroke-color: #c00000"));
    QVERIFY(raw.contains("draw:marker-start-path"));
    QVERIFY(raw.contains("draw:marker-end-path"));
    QVERIFY(raw.contains("draw:stroke: dash"));
    // 3 px = 2.25 pt
    QVERIFY2(
        raw.contains(QRegularExpression("svg:stroke-width: 0\\.031[0-9]*in")), qPrintable(raw.left(3000)));
}

void TstVsdxExport::dashesKeepTheCanvasProportions_data()
{
    QTest::addColumn<QString>("dash");
    // Each row pairs an edge dash with the pattern that vsd2raw must print for it, matched as a
    // substring.
    QTest::addColumn<QString>("drawn"); // as libvisio hands it on, in line widths
    // The canvas: dashes 4 with gaps 2, dots 1 with gaps 2.
    QTest::newRow("dashed") << "dashed"
                            << "draw:distance: 200.0000%, draw:dots1: 1, draw:dots1-length: 300.0000%";
    QTest::newRow("dotted") << "dotted"
                            << "draw:distance: 200.0000%, draw:dots1: 1, draw:dots1-length: 100.0000%";
}

void TstVsdxExport::dashesKeepTheCanvasProportions()
{
    QFETCH(QString, dash);
    QFETCH(QString, drawn);
    QJsonObject e = edge("e1", "a", "b");
    e["dash"] = dash;
    const QString path = m_dir.filePath(dash + ".vsdx");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(writeVsdx("dashes", { node("a", "rect", 96, 96), node("b", "rect", 480, 96) }, { e }));
    f.close();
    const QString raw = QString::fromUtf8(runTool("vsd2raw", path));
    QVERIFY2(raw.contains(drawn), qPrintable(raw.left(3000)));
    // And it still reads back as the same dash.
    QFile back(path);
    QVERIFY(back.open(QIODevice::ReadOnly));
    // Reading the same file back must give the edge the dash name it was written with.
    QCOMPARE(readVsdx(back.readAll()).pages.value(0).edges.at(0)["dash"].toString(), dash);
}

void TstVsdxExport::artworkPartsShareAShapeOnlyWhenAdjacentAndApart_data()
{
    QTest::addColumn<QString>("svg");
    QTest::addColumn<int>("shapes");
    const QString red = "fill=\"#ff0000\" stroke=\"#000000\"";
    const QString blue = "fill=\"#0000ff\" stroke=\"#000000\"";
    // Every rectangle is 20 × 20 at the given corner with the given paint.
    const auto rect = [](int x, int y, const QString& paint) {
        return QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"20\" height=\"20\" %3/>")
            .arg(x)
            .arg(y)
            .arg(paint);
    };
    // Same paint and not overlapping makes one shape. Overlapping, another paint between them, or
    // a line that crosses a box each split the parts into more shapes.
    QTest::newRow("apart, one after the other") << rect(0, 0, red) + rect(40, 0, red) << 1;
    QTest::newRow("overlapping") << rect(0, 0, red) + rect(10, 10, red) << 2;
    // Stacked cards: each overlaps the one before.
    QTest::newRow("stacked cards") << rect(20, 20, red) + rect(10, 10, red) + rect(0, 0, red) << 3;
    QTest::newRow("another paint between") << rect(0, 0, red) + rect(40, 0, blue) + rect(80, 0, red) << 3;
    QTest::newRow("line across a box")
        << rect(0, 0, red) + "<line x1=\"0\" y1=\"10\" x2=\"60\" y2=\"10\" stroke=\"#000000\"/>" << 2;
    QTest::newRow("line beside a box")
        << rect(0, 0, red) + "<line x1=\"30\" y1=\"10\" x2=\"60\" y2=\"10\" stroke=\"#000000\"/>" << 1;
}

void TstVsdxExport::artworkPartsShareAShapeOnlyWhenAdjacentAndApart()
{
    QFETCH(QString, svg);
    QFETCH(int, shapes);
    // The number of layers returned is taken as the number of shapes the artwork becomes.
    QCOMPARE(artworkGeometry(svg, 120, 64).layers.size(), shapes);
}

void TstVsdxExport::edgesToMissingNodesAreLeftOut()
{
    const QJsonArray nodes { node("a", "rect", 0, 0), node("b", "rect", 300, 0) };
    // The second edge targets an id no node has; after writing and reading, only "ok" is left, and
    // the read still succeeds.
    const QJsonArray edges { edge("ok", "a", "b"), edge("dangling", "a", "nowhere") };
    const VsdxReadResult r = readVsdx(writeVsdx("t", nodes, edges));
    QVERIFY2(r.ok(), qPrintable(r.detail));
    QCOMPARE(r.pages[0].edges.size(), 1);
    QCOMPARE(r.pages[0].edges[0]["id"].toString(), QString("ok"));
}

void TstVsdxExport::nodesGoOutAsTheCanvasDrawsThem_data()
{
    QTest::addColumn<QJsonObject>("record");
    // Records with missing or wrongly typed geometry, which the canvas draws with its defaults.
    QTest::newRow("no size") << QJsonObject { { "id", "a" }, { "x", 100 }, { "y", 50 } };
    QTest::newRow("size of the wrong type")
        << QJsonObject { { "id", "a" }, { "w", "300" }, { "h", QJsonValue() } };
    QTest::newRow("nothing but an id") << QJsonObject { { "id", "a" } };
}

void TstVsdxExport::nodesGoOutAsTheCanvasDrawsThem()
{
    QFETCH(QJsonObject, record);
    const VsdxReadResult r = readVsdx(writeVsdx("t", { record }, {}));
    QVERIFY2(r.ok(), qPrintable(r.detail));
    const QJsonObject back = r.pages[0].nodes[0].toObject();
    const QRectF read(back["x"].toDouble(), back["y"].toDouble(), back["w"].toDouble(), back["h"].toDouble());
    // The canvas box for the same record, defaults included, is the reference; the box read back
    // must match it within 0.01 on each side.
    const QRectF drawn = DiagramNode(record).box();
    QVERIFY2(std::abs(read.x() - drawn.x()) < 0.01 && std::abs(read.y() - drawn.y()) < 0.01
            && std::abs(read.width() - drawn.width()) < 0.01
            && std::abs(read.height() - drawn.height()) < 0.01,
        qPrintable(QString("%1,%2 %3x%4").arg(read.x()).arg(read.y()).arg(read.width()).arg(read.height())));
}

QTEST_GUILESS_MAIN(TstVsdxExport)
#include "tst_vsdxexport.moc"
