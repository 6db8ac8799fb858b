/*
 * Tests the draw.io reader by building draw.io XML by hand, passing it to readDrawio and comparing
 * the pages' node and edge JSON with expected values. The helpers in the anonymous namespace nest
 * each other: vertex and edgeCell give cells, model wraps cells in a graph model with the two root
 * cells, file wraps that as a one-page file named "P", and compressed packs a model the way
 * draw.io packs a page. The round-trip tests write with toDrawio and read the text back, so the
 * writer and the reader must agree key for key. Data-driven slots take their rows from the
 * matching _data function, and the refusal tests check the status, the exact message and that no
 * pages come back.
 */
#include "drawio.h"
#include "drawioreader.h"
#include "stencilcatalogue.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRectF>
#include <QTest>
#include <QUrl>

#include <zlib.h>

// Registers the status enum as a metatype so QTest::addColumn and QFETCH can carry it in the data
// tables.
Q_DECLARE_METATYPE(DrawioReadResult::Status)

namespace {

// Malformed JSON, or JSON whose top level is not an array, yields an empty array, so a typo in a
// literal makes the comparisons fail rather than crash.
QJsonArray array(const char* json)
{
    return QJsonDocument::fromJson(json).array();
}

// What draw.io writes for a compressed page: base64 of raw deflate of the URL-encoded model.
QByteArray compressed(const QByteArray& model)
{
    // Percent-encodes the UTF-8 text before deflating, so characters such as "Ä" or "%" must
    // survive the reader's percent-decoding.
    const QByteArray encoded = QUrl::toPercentEncoding(QString::fromUtf8(model));
    // compressBound gives deflate's worst-case output size for this input, and the 64 spare bytes
    // add headroom so one finishing call has room for the whole stream.
    QByteArray out(int(compressBound(uLong(encoded.size()))) + 64, '\0');
    z_stream z {};
    // Negative window bits select raw deflate with no zlib header or checksum, at compression
    // level 9 and memory level 8.
    deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(encoded.constData()));
    z.avail_in = uInt(encoded.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    // With the whole input given and output room for all of it, a single Z_FINISH call produces
    // the complete stream.
    deflate(&z, Z_FINISH);
    // Trims the buffer to the bytes deflate actually wrote before base64-encoding them.
    out.resize(int(z.total_out));
    deflateEnd(&z);
    return out.toBase64();
}

QByteArray model(const QByteArray& cells)
{
    // Cell "0" is the root and cell "1" the default layer beneath it, so a cell with parent "1"
    // lies at the top level of the page.
    return "<mxGraphModel><root><mxCell id=\"0\"/><mxCell id=\"1\" parent=\"0\"/>" + cells
        + "</root></mxGraphModel>";
}

QByteArray file(const QByteArray& cells)
{
    // Every file built here has one page named "P", which is why the expected messages name page
    // "P".
    return "<mxfile host=\"app.diagrams.net\"><diagram name=\"P\">" + model(cells) + "</diagram></mxfile>";
}

// Pastes value, style and geometry in as raw attribute text with no escaping, so callers pass text
// already escaped for XML; parent defaults to the layer "1".
QByteArray vertex(const QByteArray& id, const QByteArray& value, const QByteArray& style,
    const QByteArray& geometry, const QByteArray& parent = "1")
{
    return "<mxCell id=\"" + id + "\" value=\"" + value + "\" style=\"" + style + "\" vertex=\"1\" parent=\""
        + parent + "\"><mxGeometry " + geometry + " as=\"geometry\"/></mxCell>";
}

// ends is raw attribute text such as source and target, and geometryBody goes inside the edge's
// relative geometry, for loose end points or arrays of bends.
QByteArray edgeCell(const QByteArray& id, const QByteArray& value, const QByteArray& style,
    const QByteArray& ends, const QByteArray& geometryBody = {})
{
    return "<mxCell id=\"" + id + "\" value=\"" + value + "\" style=\"" + style
        + "\" edge=\"1\" parent=\"1\" " + ends + "><mxGeometry relative=\"1\" as=\"geometry\">" + geometryBody
        + "</mxGeometry></mxCell>";
}

DrawioPage onlyPage(const QByteArray& data)
{
    // On failure the detail is logged and an empty page is returned, as it is when the file has
    // more or fewer than one page, so the later comparisons fail with the reason in the log.
    const DrawioReadResult r = readDrawio(data);
    if (!r.ok())
        qWarning("%s", qPrintable(r.detail));
    return r.ok() && r.pages.size() == 1 ? r.pages.first() : DrawioPage {};
}

QJsonObject nodeById(const DrawioPage& page, const QString& id)
{
    for (const QJsonValue& n : page.nodes)
        if (n["id"].toString() == id)
            return n.toObject();
    return {};
}

} // namespace

// Each private slot is run by QTest as one test, and a slot ending in _data supplies the rows for
// the slot of the same name.
class TstDrawioReader : public QObject {
    Q_OBJECT

private slots:
    void roundTripKeepsTheDiagram();
    void compressedAndPlainPagesReadAlike();
    void groupsAndContainersAreFlattened();
    void containersAreMarked();
    void stylesBecomeKeysAndColours_data();
    void stylesBecomeKeysAndColours();
    void htmlLabelsBecomePlainText_data();
    void htmlLabelsBecomePlainText();
    void placeholdersAreFilledInOnce_data();
    void placeholdersAreFilledInOnce();
    void placeholdersShareTheRoomOfAnImport();
    void edgesResolveThroughGroupsAndKeepTheirStyle();
    void looseEdgesComeAcrossWithTheirLabels();
    void routesComeAcross();
    void routesRoundTrip();
    void badInputIsAnsweredWithAReason_data();
    void badInputIsAnsweredWithAReason();
};

void TstDrawioReader::roundTripKeepsTheDiagram()
{
    // Every key of the catalogue, a text, colours as the canvas writes them, texts with markup
    // and line breaks, every dash and arrow, a container around them.
    QJsonArray nodes = array(R"([
        {"id":"pool","shape":"rect","text":"Pool","x":-300,"y":0,"w":900,"h":600,"fill":"#fef3c7","stroke":"#334155","container":true},
        {"id":"a1b2c3d4","shape":"rect","text":"Start & go","x":10,"y":20,"w":120,"h":60,"fill":"#fde68a","stroke":"#111111"},
        {"id":"b1","shape":"diamond","text":"Ok?\nreally <sure>","x":-200,"y":20,"w":100,"h":80,"fill":"#ffffff","stroke":"#334155"},
        {"id":"c1","shape":"ellipse","text":"  spaced\ttab  ","x":10,"y":200,"w":80,"h":30,"fill":"transparent","stroke":"#dc2626"},
        {"id":"t1","shape":"text","text":"Text","x":140,"y":68,"w":120,"h":40,"fill":"#ffffff","stroke":"#334155"}])");
    // Adds one node per catalogue key, with the key as its text and x stepped by 10, so any key
    // the writer or reader loses or renames breaks the exact comparison.
    QStringList keys = stencilKeys();
    for (int i = 0; i < keys.size(); ++i)
        nodes.append(QJsonObject { { "id", QStringLiteral("k%1").arg(i) }, { "shape", keys[i] },
            { "text", keys[i] }, { "x", i * 10 }, { "y", 400 }, { "w", 120 }, { "h", 64 },
            { "fill", "#ffffff" }, { "stroke", "#334155" } });
    const QJsonArray edges = array(R"([
        {"id":"e1","from":"a1b2c3d4","to":"b1","label":"","color":"#334155","dash":"solid","arrow":"end"},
        {"id":"e2","from":"b1","to":"c1","label":"<no>","color":"#334155","dash":"dashed","arrow":"both"},
        {"id":"e3","from":"c1","to":"a1b2c3d4","label":"two\nlines","color":"#dc2626","dash":"dotted","arrow":"none"}])");
    // Compares the nodes and edges for exact equality, so the reader must give back the container
    // mark, the markup and newlines in texts, the leading and trailing whitespace, and the
    // "transparent" fill just as they went in.
    const DrawioReadResult r = readDrawio(toDrawio("Flow", nodes, edges).toUtf8());
    QVERIFY2(r.ok(), qPrintable(r.detail));
    QCOMPARE(r.pages.size(), 1);
    QCOMPARE(r.pages[0].name, QString("Flow"));
    QCOMPARE(r.pages[0].nodes, nodes);
    QCOMPARE(r.pages[0].edges, edges);
}

void TstDrawioReader::compressedAndPlainPagesReadAlike()
{
    // The attribute holds "&amp;", which XML parsing turns into "&", and "100%" checks that a
    // literal percent sign survives the percent-encoding of the compressed pages.
    const QByteArray cells = vertex("a", "Ärger &amp; 100%", "", "x=\"1\" y=\"2\" width=\"3\" height=\"4\"")
        + vertex("b", "b", "ellipse", "x=\"10\" y=\"2\" width=\"3\" height=\"4\"")
        + edgeCell("e", "", "", "source=\"a\" target=\"b\"");
    const QByteArray plain = file(cells);
    // The second page puts newlines around its base64 text, so the reader must accept whitespace
    // around compressed data.
    const QByteArray packed = "<mxfile><diagram name=\"One\">" + compressed(model(cells))
        + "</diagram><diagram name=\"Two\">\n" + compressed(model(cells)) + "\n</diagram></mxfile>";
    const DrawioReadResult a = readDrawio(plain), b = readDrawio(packed);
    QVERIFY2(a.ok() && b.ok(), qPrintable(a.detail + b.detail));
    QCOMPARE(b.pages.size(), 2);
    QCOMPARE(b.pages[1].name, QString("Two"));
    QCOMPARE(b.pages[0].nodes, a.pages[0].nodes);
    // Page Two's edges are checked against the plain page's, and page One's nodes likewise, so
    // both compressed pages are covered.
    QCOMPARE(b.pages[1].edges, a.pages[0].edges);
    QCOMPARE(a.pages[0].nodes[0]["text"].toString(), QString("Ärger & 100%"));
    // A bare model, as some tools save it, is one page.
    QCOMPARE(readDrawio(model(cells)).pages.value(0).nodes, a.pages[0].nodes);
}

void TstDrawioReader::groupsAndContainersAreFlattened()
{
    // Group g at (100, 50) holds a box; swimlane s inside it holds another, and a label
    // placed relative to the swimlane's size.
    const DrawioPage page
        = onlyPage(file(vertex("g", "", "group", "x=\"100\" y=\"50\" width=\"400\" height=\"300\"")
            + vertex("a", "A", "", "x=\"10\" y=\"20\" width=\"30\" height=\"40\"", "g")
            + vertex("s", "Lane", "swimlane", "x=\"50\" y=\"60\" width=\"200\" height=\"100\"", "g")
            + vertex("b", "B", "", "x=\"5\" y=\"6\" width=\"7\" height=\"8\"", "s")
            + "<mxCell id=\"r\" value=\"R\" style=\"text\" vertex=\"1\" parent=\"s\"><mxGeometry x=\"0.5\" "
              "y=\"1\" "
              "width=\"20\" height=\"10\" relative=\"1\" as=\"geometry\"><mxPoint x=\"-10\" y=\"-10\" "
              "as=\"offset\"/>"
              "</mxGeometry></mxCell>"));
    // The group "g" is missing from the expected ids while the swimlane "s" stays, so groups are
    // dropped and swimlanes kept; the order follows the file.
    QStringList ids;
    for (const QJsonValue& n : page.nodes)
        ids.append(n["id"].toString());
    QCOMPARE(ids, QStringList({ "a", "s", "b", "r" }));
    const auto box = [&](const QString& id) {
        const QJsonObject n = nodeById(page, id);
        return QRectF(n["x"].toDouble(), n["y"].toDouble(), n["w"].toDouble(), n["h"].toDouble());
    };
    // "a" at (10, 20) inside "g" at (100, 50) lands at (110, 70).
    QCOMPARE(box("a"), QRectF(110, 70, 30, 40));
    // "s" at (50, 60) inside "g" lands at (150, 110), the origin for its own children.
    QCOMPARE(box("s"), QRectF(150, 110, 200, 100));
    // "b" at (5, 6) inside "s" at (150, 110) lands at (155, 116).
    QCOMPARE(box("b"), QRectF(155, 116, 7, 8));
    // The relative geometry x=0.5, y=1 is a fraction of the swimlane's 200 by 100 size, giving
    // (100, 100) from its corner, and the offset (-10, -10) moves it to (240, 200).
    QCOMPARE(box("r"), QRectF(150 + 100 - 10, 110 + 100 - 10, 20, 10));
}

// Filled boxes with shapes or connectors inside, and backdrops drawn before the shapes they
// enclose, are marked, so the canvas draws them under the connectors as draw.io does; shapes
// with only a label or port hung on them are not.
void TstDrawioReader::containersAreMarked()
{
    // One small geometry shared by the cells whose position the marking does not depend on.
    const QByteArray geometry = "x=\"0\" y=\"0\" width=\"40\" height=\"30\"";
    const DrawioPage page = onlyPage(file(
        vertex("pool", "Pool", "swimlane;fillColor=#dae8fc;", "x=\"0\" y=\"0\" width=\"600\" height=\"400\"")
        + vertex("a", "A", "", geometry, "pool") + vertex("b", "B", "", geometry, "pool")
        + "<mxCell id=\"ab\" edge=\"1\" parent=\"pool\" source=\"a\" target=\"b\"><mxGeometry "
          "relative=\"1\" as=\"geometry\"/></mxCell>"
        + vertex("panel", "", "rounded=1;", geometry) + vertex("inner", "", "group", geometry, "panel")
        + vertex("deep", "D", "", geometry, "inner") + vertex("lineonly", "", "", geometry)
        + "<mxCell id=\"le\" edge=\"1\" parent=\"lineonly\"><mxGeometry relative=\"1\" as=\"geometry\">"
          "<mxPoint x=\"0\" y=\"0\" as=\"sourcePoint\"/><mxPoint x=\"9\" y=\"9\" as=\"targetPoint\"/>"
          "</mxGeometry></mxCell>"
        + vertex("empty", "", "container=1;", geometry) + vertex("lane", "", "shape=swimlane;", geometry)
        + vertex("labelled", "L", "ellipse;", geometry)
        + "<mxCell id=\"tag\" value=\"tag\" style=\"text\" vertex=\"1\" parent=\"labelled\"><mxGeometry "
          "x=\"0.5\" y=\"1\" width=\"20\" height=\"10\" relative=\"1\" as=\"geometry\"/></mxCell>"
        // A region drawn before the shape it encloses is its backdrop; a box drawn after one
        // covers it and stays a plain shape.
        + vertex("region", "", "rounded=1;dashed=1;", "x=\"1000\" y=\"0\" width=\"300\" height=\"200\"")
        + vertex("inside", "I", "", "x=\"1010\" y=\"10\" width=\"40\" height=\"30\"")
        + vertex("under", "U", "", "x=\"2010\" y=\"10\" width=\"40\" height=\"30\"")
        + vertex("over", "", "", "x=\"2000\" y=\"0\" width=\"300\" height=\"200\"")));
    QStringList containers, others;
    for (const QJsonValue& n : page.nodes) {
        const QJsonValue mark = n["container"];
        // The mark is either absent or exactly true; a false value would fail here.
        QVERIFY(mark.isUndefined() || mark == QJsonValue(true));
        (mark.isUndefined() ? others : containers).append(n["id"].toString());
    }
    // pool holds shapes and a connector, panel holds a shape through a group, lineonly holds only
    // a connector, empty and lane are marked by their styles alone, and region lies behind
    // "inside", which is drawn after it.
    QCOMPARE(containers, QStringList({ "pool", "panel", "lineonly", "empty", "lane", "region" }));
    // The group "inner" is in neither list because groups are dropped; "labelled" holds only a
    // text label, and "over" is drawn after the "under" it covers.
    QCOMPARE(others, QStringList({ "a", "b", "deep", "labelled", "tag", "inside", "under", "over" }));
}

void TstDrawioReader::stylesBecomeKeysAndColours_data()
{
    QTest::addColumn<QByteArray>("style");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("fill");
    QTest::addColumn<QString>("stroke");
    QTest::addColumn<double>("fontSize");
    // With no colours in the style, a box takes white fill, black stroke and font size 12.
    QTest::newRow("plain box, draw.io's defaults") << QByteArray("whiteSpace=wrap;html=1;") << "rect"
                                                   << "#ffffff"
                                                   << "#000000" << 12.0;
    // Upper-case hex colours come back in lower case, and fontSize is read as a number.
    QTest::newRow("rounded") << QByteArray("rounded=1;fillColor=#DAE8FC;strokeColor=#6c8ebf;fontSize=16;")
                             << "round"
                             << "#dae8fc"
                             << "#6c8ebf" << 16.0;
    QTest::newRow("bare ellipse") << QByteArray("ellipse;whiteSpace=wrap;") << "ellipse"
                                  << "#ffffff"
                                  << "#000000" << 12.0;
    QTest::newRow("rhombus") << QByteArray("rhombus;") << "diamond"
                             << "#ffffff"
                             << "#000000" << 12.0;
    // fillColor=none becomes the fill "transparent".
    QTest::newRow("cylinder3") << QByteArray("shape=cylinder3;fillColor=none;") << "cylinder"
                               << "transparent"
                               << "#000000" << 12.0;
    QTest::newRow("process") << QByteArray("shape=process;") << "predefined"
                             << "#ffffff"
                             << "#000000" << 12.0;
    QTest::newRow("flowchart decision") << QByteArray("shape=mxgraph.flowchart.decision;") << "diamond"
                                        << "#ffffff"
                                        << "#000000" << 12.0;
    QTest::newRow("flowchart terminator") << QByteArray("shape=mxgraph.flowchart.terminator;") << "stadium"
                                          << "#ffffff"
                                          << "#000000" << 12.0;
    QTest::newRow("swimlane") << QByteArray("swimlane;startSize=20;") << "rect"
                              << "#ffffff"
                              << "#000000" << 12.0;
    QTest::newRow("bpmn end event") << QByteArray("shape=mxgraph.bpmn.event;outline=end;") << "bpmnEnd"
                                    << "#ffffff"
                                    << "#000000" << 12.0;
    QTest::newRow("aws resource icon")
        << QByteArray("shape=mxgraph.aws4.resourceIcon;resIcon=mxgraph.aws4.lambda;") << "awsLambda"
        << "#ffffff"
        << "#000000" << 12.0;
    // A stencil with no key in the catalogue falls back to "rect".
    QTest::newRow("unknown stencil") << QByteArray("shape=mxgraph.veeam.3d.physical_storage;") << "rect"
                                     << "#ffffff"
                                     << "#000000" << 12.0;
    // A text cell takes its stroke from fontColor, and its fill is transparent.
    QTest::newRow("text: colour from fontColor") << QByteArray("text;fontColor=#FF0000;") << "text"
                                                 << "transparent"
                                                 << "#ff0000" << 12.0;
    // A box with neither fill nor stroke draws only its label, so it becomes a text shape.
    QTest::newRow("box drawing only its label") << QByteArray("fillColor=none;strokeColor=none;") << "text"
                                                << "transparent"
                                                << "#000000" << 12.0;
    // "default" and a light-dark() pair are not literal colours, so the defaults apply.
    QTest::newRow("colours that are no colours")
        << QByteArray("fillColor=default;strokeColor=light-dark(#000,#fff);") << "rect"
        << "#ffffff"
        << "#000000" << 12.0;
    // fillColor=strokeColor copies the stroke colour even though strokeColor comes later in the
    // style.
    QTest::newRow("filled in the line colour")
        << QByteArray("ellipse;fillColor=strokeColor;strokeColor=#1A2B3C;") << "ellipse"
        << "#1a2b3c"
        << "#1a2b3c" << 12.0;
    // With no strokeColor given, the fill copies the default black line colour.
    QTest::newRow("filled in the default line colour") << QByteArray("fillColor=strokeColor;") << "rect"
                                                       << "#000000"
                                                       << "#000000" << 12.0;
}

void TstDrawioReader::stylesBecomeKeysAndColours()
{
    QFETCH(QByteArray, style);
    QFETCH(QString, key);
    QFETCH(QString, fill);
    QFETCH(QString, stroke);
    QFETCH(double, fontSize);
    const DrawioPage page
        = onlyPage(file(vertex("a", "label", style, "x=\"0\" y=\"0\" width=\"10\" height=\"10\"")));
    const QJsonObject n = nodeById(page, "a");
    QCOMPARE(n["shape"].toString(), key);
    QCOMPARE(n["fill"].toString(), fill);
    QCOMPARE(n["stroke"].toString(), stroke);
    QCOMPARE(n["fontSize"].toDouble(), fontSize);
}

void TstDrawioReader::htmlLabelsBecomePlainText_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("text");
    // Inline tags such as <b> vanish, and <br> becomes a newline.
    QTest::newRow("bold and break") << "<b>Web</b> App<br>[Container]"
                                    << "Web App\n[Container]";
    // Adjacent divs are separated by a newline, and the non-breaking space with the space after it
    // comes out as a single ordinary space.
    QTest::newRow("divs") << "<div>one</div><div>two&nbsp; three</div>"
                          << "one\ntwo three";
    // Decimal and hex character references are decoded, and an unknown named entity is left as
    // written.
    QTest::newRow("entities") << "a &lt;b&gt; &amp; &#169; &#x263A; &bogus;"
                              << "a <b> & © ☺ &bogus;";
    // A "<" that does not open a tag stays in the text.
    QTest::newRow("a lone < stays") << "1 < 2 and <3"
                                    << "1 < 2 and <3";
    // Tag attributes and comments are dropped with their tags.
    QTest::newRow("styled spans and comments")
        << "<span style=\"color: red;\">red</span><!-- note --> <i>it</i>"
        << "red it";
    // An empty div holding only a line break gives a blank line between the paragraphs.
    QTest::newRow("paragraphs and blank lines") << "<p>Title</p><div><br></div><p>body</p>"
                                                << "Title\n\nbody";
    // Tags that never close and references without a semicolon are left exactly as written.
    QTest::newRow("ampersands and tags that never end") << "a <b <i &#169 && &amp"
                                                        << "a <b <i &#169 && &amp";
    // A semicolon too far from the "&" does not end a reference, so "&amp123456789;" stays while
    // "&lt;" is decoded.
    QTest::newRow("an entity's end too far away") << "&amp123456789; &lt;"
                                                  << "&amp123456789; <";
}

void TstDrawioReader::placeholdersAreFilledInOnce_data()
{
    using Status = DrawioReadResult::Status;
    QTest::addColumn<QByteArray>("label");
    QTest::addColumn<QByteArray>("attributes");
    QTest::addColumn<Status>("status");
    QTest::addColumn<QString>("text"); // or the detail of a refusal
    QTest::newRow("named attributes")
        << QByteArray("Hi %name%, %id%!") << QByteArray("name=\"Ada\"") << Status::Ok << "Hi Ada, w!";
    QTest::newRow("a value put in is not read again")
        << QByteArray("%a%") << QByteArray("a=\"%b%%b%\" b=\"x\"") << Status::Ok << "%b%%b%";
    QTest::newRow("an unknown name stays; its closing sign may open the next") << QByteArray(
        "50% of %name% %nobody%") << QByteArray("name=\"all\"") << Status::Ok << "50% of all %nobody%";
    QTest::newRow("the label itself stays")
        << QByteArray("%label%") << QByteArray() << Status::Ok << "%label%";
    QTest::newRow("at the label's length")
        << QByteArray("%a%%a%%a%%a%") << QByteArray("a=\"abcde\"") << Status::Ok << "abcdeabcdeabcdeabcde";
    QTest::newRow("past the label's length")
        << QByteArray("%a%%a%%a%%a%+") << QByteArray("a=\"abcde\"") << Status::LabelTooLong
        << "The label of cell \"w\" on page \"P\" is longer than the 20 characters a label may have.";
}

void TstDrawioReader::placeholdersAreFilledInOnce()
{
    QFETCH(QByteArray, label);
    QFETCH(QByteArray, attributes);
    QFETCH(DrawioReadResult::Status, status);
    QFETCH(QString, text);
    DrawioLimits limits;
    // A limit of 20 keeps the rows short enough to reach and exceed it.
    limits.maxLabelLength = 20;
    const DrawioReadResult r
        = readDrawio(file("<object id=\"w\" placeholders=\"1\" label=\"" + label + "\" " + attributes
                         + "><mxCell vertex=\"1\" parent=\"1\"><mxGeometry "
                           "width=\"80\" height=\"40\" as=\"geometry\"/></mxCell></object>"),
            limits);
    QCOMPARE(r.status, status);
    if (!r.ok()) {
        QCOMPARE(r.detail, text);
        return;
    }
    QCOMPARE(nodeById(r.pages.value(0), "w")["text"].toString(), text);
}

void TstDrawioReader::placeholdersShareTheRoomOfAnImport()
{
    // Four labels that grow by 2,800 characters each, in room for 10,000 (and then 12,000).
    QByteArray cells;
    for (int i = 0; i < 4; ++i)
        cells += "<object id=\"w" + QByteArray::number(i) + "\" placeholders=\"1\" label=\""
            + QByteArray("%a%").repeated(100) + "\" a=\"" + QByteArray(31, 'x')
            + "\"><mxCell vertex=\"1\" parent=\"1\"/></object>";
    DrawioLimits limits;
    limits.maxInflatedBytes = 10000;
    const DrawioReadResult r = readDrawio(file(cells), limits);
    // Four labels add 11,200 bytes, over 10,000 although each alone adds only 2,800, so the growth
    // of all labels counts against one budget for the import.
    QCOMPARE(r.status, DrawioReadResult::Status::TooLarge);
    QCOMPARE(r.detail,
        QString("Page \"P\" grows past the 10000 bytes a draw.io import may hold once its placeholders are "
                "filled "
                "in."));
    // 12,000 leaves room for the 11,200 bytes of growth, so the same file reads.
    limits.maxInflatedBytes = 12000;
    QVERIFY(readDrawio(file(cells), limits).ok());
}

void TstDrawioReader::htmlLabelsBecomePlainText()
{
    QFETCH(QString, value);
    QFETCH(QString, text);
    // Escaping lets the markup sit in an XML attribute; parsing the attribute undoes it, so the
    // reader sees the original HTML value.
    QString attribute = value.toHtmlEscaped();
    const DrawioPage page
        = onlyPage(file(vertex("a", attribute.toUtf8(), "html=1;", "width=\"10\" height=\"10\"")));
    QCOMPARE(nodeById(page, "a")["text"].toString(), text);
}

void TstDrawioReader::edgesResolveThroughGroupsAndKeepTheirStyle()
{
    // Edge e1 runs from a group (to its first shape) to a table row that draws nothing (to its
    // table); its label sits in a child label cell. e2 has only a start arrow, so it turns.
    const QByteArray cells = vertex("g", "", "group", "x=\"0\" y=\"0\" width=\"100\" height=\"100\"")
        + vertex("a", "A", "", "x=\"0\" y=\"0\" width=\"10\" height=\"10\"", "g")
        + vertex("t", "Table", "shape=table;", "x=\"200\" y=\"0\" width=\"100\" height=\"60\"")
        + vertex("row", "", "shape=tableRow;fillColor=none;strokeColor=none;",
            "y=\"30\" width=\"100\" height=\"30\"", "t")
        + edgeCell("e1", "", "endArrow=block;dashed=1;strokeColor=#FF0000;strokeWidth=3;",
            "source=\"g\" target=\"row\"")
        + vertex("lab", "uses", "edgeLabel;html=1;", "x=\"-0.2\" relative=\"1\"", "e1")
        + edgeCell("e2", "back", "endArrow=none;startArrow=classic;dashed=1;dashPattern=1 4;",
            "source=\"a\" target=\"t\"");
    const DrawioPage page = onlyPage(file(cells));
    // Only "a" and "t" remain: the group goes, the row that draws nothing goes, and the label cell
    // is folded into its edge.
    QCOMPARE(page.nodes.size(), 2);
    QCOMPARE(page.edges.size(), 2);
    // From "g" resolves to its first shape "a" and to "row" to its table "t"; the label cell's x
    // of -0.2 on the -1 to 1 scale becomes (-0.2 + 1) / 2 = 0.4, and the width 3 is kept.
    QCOMPARE(page.edges[0].toObject(),
        QJsonObject(
            { { "id", "e1" }, { "from", "a" }, { "to", "t" }, { "label", "uses" }, { "color", "#ff0000" },
                { "dash", "dashed" }, { "arrow", "end" }, { "width", 3 }, { "labelPosition", 0.4 } }));
    // With only a start arrow the ends are swapped and the arrow put at the end; dashPattern "1 4"
    // gives "dotted", no strokeColor gives black, and no width key appears.
    QCOMPARE(page.edges[1].toObject(),
        QJsonObject({ { "id", "e2" }, { "from", "t" }, { "to", "a" }, { "label", "back" },
            { "color", "#000000" }, { "dash", "dotted" }, { "arrow", "end" } }));
}

void TstDrawioReader::looseEdgesComeAcrossWithTheirLabels()
{
    // From a box to a loose point (300, 100), its value and its label cell joined as its
    // label; an edge on no shape at all lies where draw.io draws it.
    const QByteArray cells = vertex("a", "A", "", "x=\"0\" y=\"80\" width=\"40\" height=\"40\"")
        + edgeCell("e", "SYN=1, seq=x", "fontColor=#0000ff;", "source=\"a\"",
            "<mxPoint x=\"300\" y=\"100\" as=\"targetPoint\"/>")
        + vertex("l", "ack", "edgeLabel;", "x=\"1\" relative=\"1\"", "e")
        + edgeCell("bare", "", "", "", "<mxPoint x=\"0\" y=\"0\" as=\"sourcePoint\"/>");
    const DrawioPage page = onlyPage(file(cells));
    // Only the box is a node; the label cell joins its edge.
    QCOMPARE(page.nodes.size(), 1);
    // The edge's value and its label cell's text are joined with a newline, and its fontColor does
    // not change its line colour; the bare edge, given only a source point, has both ends at (0,
    // 0).
    QCOMPARE(page.edges,
        array(R"([{"id":"e","from":"a","to":"","toPoint":{"x":300,"y":100},"label":"SYN=1, seq=x\nack",
                   "color":"#000000","dash":"solid","arrow":"end"},
                  {"id":"bare","from":"","fromPoint":{"x":0,"y":0},"to":"","toPoint":{"x":0,"y":0},"label":"",
                   "color":"#000000","dash":"solid","arrow":"end"}])"));
}

// Routing, bends (in the coordinates of the edge's parent), fixed ends and the label's place
// along the line, turned round with a connector that has only a start head.
void TstDrawioReader::routesComeAcross()
{
    // The swimlane "p" at (100, 100) is the parent of edge "o", whose bend (200, 60) is in p's
    // coordinates and so comes out at (300, 160).
    const QByteArray cells = vertex("p", "", "swimlane;", "x=\"100\" y=\"100\" width=\"600\" height=\"400\"")
        + vertex("a", "A", "", "x=\"0\" y=\"40\" width=\"40\" height=\"40\"", "p")
        + vertex("b", "B", "", "x=\"300\" y=\"200\" width=\"40\" height=\"40\"", "p")
        + "<mxCell id=\"o\" value=\"yes\" edge=\"1\" parent=\"p\" source=\"a\" target=\"b\" "
          "style=\"edgeStyle=orthogonalEdgeStyle;rounded=0;exitX=1;exitY=0.5;entryX=0.5;entryY=0;\">"
          "<mxGeometry x=\"0.5\" relative=\"1\" as=\"geometry\"><Array as=\"points\"><mxPoint x=\"200\" "
          "y=\"60\"/>"
          "</Array><mxPoint x=\"-10\" y=\"5\" as=\"offset\"/></mxGeometry></mxCell>"
        + edgeCell("c", "", "curved=1;endArrow=none;startArrow=classic;exitX=2;exitY=0;",
            "source=\"a\" target=\"b\"",
            "<Array as=\"points\"><mxPoint x=\"10\" y=\"20\"/><mxPoint x=\"30\" y=\"40\"/></Array>")
        + edgeCell("elbow", "", "edgeStyle=elbowEdgeStyle;", "source=\"a\" target=\"b\"");
    const DrawioPage page = onlyPage(file(cells));
    // exitX/exitY and entryX/entryY become fromPort and toPort, the geometry's x of 0.5 becomes
    // labelPosition (0.5 + 1) / 2 = 0.75, and the offset is kept as written; "c" has only a start
    // head, so its ends and its bends are reversed, and its exitX of 2 gives no port on either
    // end.
    QCOMPARE(page.edges,
        array(R"([{"id":"o","from":"a","to":"b","label":"yes","color":"#000000","dash":"solid","arrow":"end",
                   "routing":"orthogonal","fromPort":{"x":1,"y":0.5},"toPort":{"x":0.5,"y":0},
                   "waypoints":[{"x":300,"y":160}],"labelPosition":0.75,"labelOffset":{"x":-10,"y":5}},
                  {"id":"c","from":"b","to":"a","label":"","color":"#000000","dash":"solid","arrow":"end",
                   "routing":"curved","waypoints":[{"x":30,"y":40},{"x":10,"y":20}]},
                  {"id":"elbow","from":"a","to":"b","label":"","color":"#000000","dash":"solid","arrow":"end",
                   "routing":"orthogonal"}])"));
}

// What the writer gives draw.io of a connector's route, the reader takes back as it was.
void TstDrawioReader::routesRoundTrip()
{
    const QJsonArray nodes = array(R"([
        {"id":"a","shape":"rect","text":"A","x":0,"y":0,"w":120,"h":60,"fill":"#ffffff","stroke":"#334155"},
        {"id":"b","shape":"rect","text":"B","x":300,"y":200,"w":120,"h":60,"fill":"#ffffff","stroke":"#334155"}])");
    // Covers ports, several bends, label placement, and loose end points on either end; edge "l"
    // has no routing key and must come back without one.
    const QJsonArray edges = array(R"([
        {"id":"o","from":"a","to":"b","label":"yes","color":"#334155","dash":"solid","arrow":"end",
         "routing":"orthogonal","fromPort":{"x":1,"y":0.25},"toPort":{"x":0.5,"y":0},
         "waypoints":[{"x":300,"y":30},{"x":360,"y":30}],"labelPosition":0.75,"labelOffset":{"x":-10,"y":5}},
        {"id":"c","from":"","fromPoint":{"x":5,"y":600},"to":"b","label":"","color":"#334155","dash":"solid",
         "arrow":"end","routing":"curved","waypoints":[{"x":100,"y":500}]},
        {"id":"l","from":"b","to":"","toPoint":{"x":700,"y":-40},"label":"","color":"#334155","dash":"dashed",
         "arrow":"end"}])");
    const DrawioReadResult r = readDrawio(toDrawio("Routes", nodes, edges).toUtf8());
    QVERIFY2(r.ok(), qPrintable(r.detail));
    QCOMPARE(r.pages[0].edges, edges);
}

void TstDrawioReader::badInputIsAnsweredWithAReason_data()
{
    using Status = DrawioReadResult::Status;
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<Status>("status");
    QTest::addColumn<QString>("detail");
    // Whitespace alone counts as an empty file.
    QTest::newRow("empty") << QByteArray(" \n") << Status::NotDrawio << "The file is empty.";
    QTest::newRow("only a comment")
        << QByteArray("<!-- nothing -->") << Status::NotDrawio
        << "The file is not well-formed XML (line 1: Premature end of document.).";
    QTest::newRow("not XML") << QByteArray("PK\x03\x04 binary") << Status::NotDrawio
                             << "The file is not well-formed XML (line 1: Start tag expected.).";
    // Well-formed XML with another root element is refused with the root's name.
    QTest::newRow("other XML") << QByteArray("<svg/>") << Status::NotDrawio
                               << "The file is XML but not a draw.io diagram: its root element is <svg>.";
    // A document type declaration is refused whether its entity is internal or external, with the
    // same message.
    QTest::newRow("DTD") << QByteArray("<!DOCTYPE mxfile [<!ENTITY a \"aaaa\">]><mxfile>&a;</mxfile>")
                         << Status::NotDrawio
                         << "The file contains a document type declaration, which a draw.io file never has.";
    QTest::newRow("external entity")
        << QByteArray("<!DOCTYPE mxfile [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><mxfile>&x;</mxfile>")
        << Status::NotDrawio
        << "The file contains a document type declaration, which a draw.io file never has.";
    QTest::newRow("undeclared entity")
        << QByteArray("<mxfile>&x;</mxfile>") << Status::NotDrawio
        << "The file is not well-formed XML (line 1: Entity 'x' not declared.).";
    QTest::newRow("DTD inside a compressed page")
        << QByteArray("<mxfile><diagram name=\"P\">" + compressed("<!DOCTYPE x><mxGraphModel/>")
               + "</diagram></mxfile>")
        << Status::BrokenContent
        << "Page \"P\" contains a document type declaration, which a draw.io file never has.";
    QTest::newRow("page that is no data")
        << QByteArray("<mxfile><diagram name=\"P\">not base64!</diagram></mxfile>") << Status::BrokenContent
        << "Page \"P\" is neither a diagram nor compressed diagram data.";
    QTest::newRow("no pages") << QByteArray("<mxfile/>") << Status::BrokenContent
                              << "The draw.io file has no pages.";

    // 80 MiB of one letter packs into some 80 KiB.
    QByteArray bomb(80 * 1024 * 1024, 'a');
    bomb = "<mxGraphModel><root><mxCell id=\"" + bomb + "\"/></root></mxGraphModel>";
    // The default limit refuses the page as it inflates past 64 MiB.
    QTest::newRow("inflates past 64 MiB")
        << QByteArray("<mxfile><diagram name=\"P\">" + compressed(bomb) + "</diagram></mxfile>")
        << Status::TooLarge << "Page \"P\" unpacks to more than the 64 MiB a draw.io import may hold.";

    QByteArray deep;
    // The 300 opened elements are never closed, yet the depth limit of 256 is reported rather than
    // a parse error.
    for (int i = 0; i < 300; ++i)
        deep += "<a>";
    QTest::newRow("elements nested past 256")
        << QByteArray("<mxfile><diagram name=\"P\">" + model(deep) + "</diagram></mxfile>")
        << Status::BrokenContent << "Page \"P\" nests elements more than 256 deep.";
    QByteArray chain;
    // With root cells 0 and 1, the chain continues the numbering, so cell n lies n parents below
    // cell 0 and 257 is the first past 256.
    for (int i = 2; i < 300; ++i)
        chain += "<mxCell id=\"" + QByteArray::number(i) + "\" parent=\"" + QByteArray::number(i - 1)
            + "\" vertex=\"1\"/>";
    QTest::newRow("cells nested past 256") << file(chain) << Status::BrokenContent
                                           << "Cell \"257\" on page \"P\" lies more than 256 cells deep.";
    QByteArray many;
    // 100,001 cells besides the two root cells, one over the default limit.
    for (int i = 0; i < 100001; ++i)
        many += "<mxCell id=\"c" + QByteArray::number(i) + "\" parent=\"1\"/>";
    QTest::newRow("more than 100,000 cells")
        << file(many) << Status::TooLarge << "The file has more than 100,000 cells.";
    QTest::newRow("parent cycle")
        << file("<mxCell id=\"a\" parent=\"b\" vertex=\"1\"/><mxCell id=\"b\" parent=\"a\" vertex=\"1\"/>")
        << Status::BrokenContent << "Cell \"a\" on page \"P\" is its own ancestor: the parents form a cycle.";
    QTest::newRow("cell without id") << file("<mxCell parent=\"1\" vertex=\"1\"/>") << Status::BrokenContent
                                     << "A cell on page \"P\" has no id.";
    // Two cells with the same id, empty geometry and no value; the second is reported.
    QTest::newRow("id twice") << file(vertex("a", "", "", "") + vertex("a", "", "", ""))
                              << Status::BrokenContent << "Cell \"a\" on page \"P\" appears twice.";
    QTest::newRow("missing parent")
        << file(vertex("a", "", "", "", "nowhere")) << Status::BrokenContent
        << "Cell \"a\" on page \"P\" names the parent \"nowhere\", which is not on the page.";
}

// Each refusal carries its status and message and no pages, not even those read before the fault.
void TstDrawioReader::badInputIsAnsweredWithAReason()
{
    QFETCH(QByteArray, data);
    QFETCH(DrawioReadResult::Status, status);
    QFETCH(QString, detail);
    const DrawioReadResult r = readDrawio(data);
    QCOMPARE(r.detail, detail);
    QCOMPARE(r.status, status);
    QVERIFY(r.pages.isEmpty());
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TstDrawioReader)
#include "tst_drawioreader.moc"
