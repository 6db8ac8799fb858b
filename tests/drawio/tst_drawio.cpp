/*
 * Tests toDrawio, which turns a title and JSON arrays of nodes and edges into one mxfile XML
 * string. exactText compares the whole output text with strings built by document, vertex and
 * edge. Those strings use the layout the output must keep: root cells 0 and 1, then one mxCell per
 * node, then one per edge, each with parent 1. The other two tests read the output back through
 * parse with QXmlStreamReader. They check that it is well-formed and that cell counts and
 * attribute values come back unchanged, even when the values carry quotes and markup.
 */
#include "drawio.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// Invalid JSON or a non-array document gives an empty array.
QJsonArray array(const char* json)
{
    return QJsonDocument::fromJson(json).array();
}

// The title and cells are inserted unescaped, so callers write the expected escaping themselves.
QString document(const QString& titleAttr, const QString& cells)
{
    return "<mxfile host=\"LumoraDraw\"><diagram name=\"" + titleAttr
        + "\"><mxGraphModel><root><mxCell id=\"0\"/><mxCell id=\"1\" parent=\"0\"/>" + cells
        + "</root></mxGraphModel></diagram></mxfile>";
}

// Attribute order matters because exactText compares text, not parsed XML.
QString vertex(const QString& id, const QString& value, const QString& style, const QString& geometry)
{
    return "<mxCell id=\"" + id + "\" value=\"" + value + "\" style=\"" + style
        + "\" vertex=\"1\" parent=\"1\"><mxGeometry " + geometry + " as=\"geometry\"/></mxCell>";
}

// ends is raw attribute text such as source="a" target="b"; edge geometry is always relative.
QString edge(const QString& id, const QString& value, const QString& style, const QString& ends)
{
    return "<mxCell id=\"" + id + "\" value=\"" + value + "\" style=\"" + style
        + "\" edge=\"1\" parent=\"1\" " + ends + "><mxGeometry relative=\"1\" as=\"geometry\"/></mxCell>";
}

// The colours a node gets when fill or stroke is missing or not a string.
const QString kPlainStyle = "fillColor=#ffffff;strokeColor=#334155;";
// A node without a size is as large as the canvas draws it.
const QString kDefaultBox = "x=\"0\" y=\"0\" width=\"120\" height=\"64\"";

// Attributes are kept in document order, including the two root cells, so the first node sits at
// index 2.
struct Cells {
    int vertices = 0;
    int edges = 0;
    QList<QXmlStreamAttributes> all;
};

Cells parse(const QString& text, QString* error)
{
    Cells cells;
    QXmlStreamReader xml(text);
    // The loop also ends on a parse error, which is then reported through error.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("mxCell")) {
            cells.all += xml.attributes();
            if (xml.attributes().value("vertex") == QLatin1String("1"))
                ++cells.vertices;
            if (xml.attributes().value("edge") == QLatin1String("1"))
                ++cells.edges;
        }
    }
    *error = xml.hasError() ? xml.errorString() : QString();
    return cells;
}

} // namespace

class TestDrawio : public QObject {
    Q_OBJECT

private slots:
    void exactText_data();
    void exactText();
    void parsesWithEveryCell();
    void craftedValuesStayInsideTheirAttributes();
};

void TestDrawio::exactText_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QJsonArray>("nodes");
    QTest::addColumn<QJsonArray>("edges");
    QTest::addColumn<QString>("expected");

    // The ampersand in the title is escaped as &amp;. With no nodes or edges, only the root cells
    // remain.
    QTest::newRow("empty diagram, escaped title")
        << "A & B" << QJsonArray() << QJsonArray()
        << "<mxfile host=\"LumoraDraw\"><diagram name=\"A &amp; B\"><mxGraphModel><root><mxCell id=\"0\"/>"
           "<mxCell id=\"1\" parent=\"0\"/></root></mxGraphModel></diagram></mxfile>";
    // diamond maps to rhombus. Missing colours fall back to kPlainStyle, and whole-number geometry
    // is written as given.
    QTest::newRow("diamond without colours")
        << "T" << array(R"([{"id":"n1","shape":"diamond","x":40,"y":60,"w":120,"h":80}])") << QJsonArray()
        << document("T",
               vertex("n1", "", "shape=rhombus;whiteSpace=wrap;html=1;" + kPlainStyle,
                   "x=\"40\" y=\"60\" width=\"120\" height=\"80\""));
    // Given colours replace the plain ones, and missing geometry gives kDefaultBox.
    QTest::newRow("shape without a draw.io name")
        << "T" << array(R"([{"id":"n1","shape":"rect","text":"Start","fill":"#fde68a","stroke":"#111111"}])")
        << QJsonArray()
        << document("T",
               vertex("n1", "Start",
                   "rounded=0;whiteSpace=wrap;html=1;fillColor=#fde68a;strokeColor=#111111;", kDefaultBox));
    // circle becomes an ellipse plus one extra trailing style entry placed after the colours.
    QTest::newRow("stadium and circle map to draw.io names, circle marked as ours")
        << "T" << array(R"([{"id":"a","shape":"stadium"},{"id":"b","shape":"circle"}])") << QJsonArray()
        << document("T",
               vertex("a", "", "shape=terminator;whiteSpace=wrap;html=1;" + kPlainStyle, kDefaultBox)
                   + vertex("b", "",
                       "shape=ellipse;whiteSpace=wrap;html=1;" + kPlainStyle + "lumoraShape=circle;",
                       kDefaultBox));
    // The quote, the less-than sign and the newline become &lt;, &quot; and &#10; inside the value
    // attribute.
    QTest::newRow("text with markup characters and a line break")
        << "T" << array(R"([{"id":"n1","text":"a<b \"c\"\nd"}])") << QJsonArray()
        << document("T",
               vertex("n1", "a&lt;b &quot;c&quot;&#10;d", "rounded=0;whiteSpace=wrap;html=1;" + kPlainStyle,
                   kDefaultBox));
    // Halves round away from zero (10.5 to 11, -2.5 to -3), and -0.4 is written as 0, with no
    // minus sign.
    QTest::newRow("fractional and negative geometry rounds to the nearest whole number")
        << "T" << array(R"([{"id":"n1","x":10.5,"y":-2.5,"w":99.4,"h":-0.4}])") << QJsonArray()
        << document("T",
               vertex("n1", "", "rounded=0;whiteSpace=wrap;html=1;" + kPlainStyle,
                   "x=\"11\" y=\"-3\" width=\"99\" height=\"0\""));
    // 1e9 must print as 1000000000, not in exponent form.
    QTest::newRow("large geometry has no exponent")
        << "T" << array(R"([{"id":"n1","x":12345678,"y":1e9,"w":0,"h":0}])") << QJsonArray()
        << document("T",
               vertex("n1", "", "rounded=0;whiteSpace=wrap;html=1;" + kPlainStyle,
                   "x=\"12345678\" y=\"1000000000\" width=\"0\" height=\"0\""));
    // Each member has the wrong JSON type. The result is an empty id, rect, no text, plain colours
    // and the default box.
    QTest::newRow("members of the wrong type read as defaults")
        << "T" << array(R"([{"id":5,"shape":["diamond"],"text":true,"fill":1,"stroke":null,"x":"40"}])")
        << QJsonArray()
        << document("T", vertex("", "", "rounded=0;whiteSpace=wrap;html=1;" + kPlainStyle, kDefaultBox));
    // "both" adds startArrow after endArrow. "solid" gives dashed=0, a missing colour gives
    // #334155, and label fills value.
    QTest::newRow("edge with arrows at both ends")
        << "T" << QJsonArray()
        << array(R"([{"id":"e1","from":"a","to":"b","label":"yes","arrow":"both","dash":"solid"}])")
        << document("T",
               edge("e1", "yes", "endArrow=classic;startArrow=classic;dashed=0;strokeColor=#334155;html=1;",
                   "source=\"a\" target=\"b\""));
    // "none" gives endArrow=none with no startArrow. "dotted" adds a dashPattern of 1 4 after
    // dashed=1.
    QTest::newRow("edge without arrow, dotted")
        << "T" << QJsonArray()
        << array(R"([{"id":"e1","from":"a","to":"b","arrow":"none","dash":"dotted","color":"#dc2626"}])")
        << document("T",
               edge("e1", "", "endArrow=none;dashed=1;dashPattern=1 4;strokeColor=#dc2626;html=1;",
                   "source=\"a\" target=\"b\""));
    // "None" does not match "none", so the edge keeps the classic end arrow. "dashed" gives
    // dashed=1 with no pattern.
    QTest::newRow("arrow compared case-sensitively")
        << "T" << QJsonArray() << array(R"([{"id":"e1","arrow":"None","dash":"dashed"}])")
        << document("T",
               edge("e1", "", "endArrow=classic;dashed=1;strokeColor=#334155;html=1;",
                   "source=\"\" target=\"\""));
    QTest::newRow("edge with no members")
        << "T" << QJsonArray() << array(R"([{}])")
        << document("T",
               edge("", "", "endArrow=classic;dashed=0;strokeColor=#334155;html=1;",
                   "source=\"\" target=\"\""));
    // Quotes, angle brackets and ampersands in ids, colours and ends become entities inside the
    // attribute and inside the style list.
    QTest::newRow("crafted identifiers and colours are escaped")
        << "T" << array(R"([{"id":"n\"/><x y=\"","fill":"#fff\"><b/>","stroke":"&"}])")
        << array(R"([{"id":"<e>","from":"a\"","to":"b&c","color":"\"red"}])")
        << document("T",
               vertex("n&quot;/&gt;&lt;x y=&quot;", "",
                   "rounded=0;whiteSpace=wrap;html=1;fillColor=#fff&quot;&gt;&lt;b/&gt;;strokeColor=&amp;;",
                   kDefaultBox)
                   + edge("&lt;e&gt;", "", "endArrow=classic;dashed=0;strokeColor=&quot;red;html=1;",
                       "source=\"a&quot;\" target=\"b&amp;c\""));
    // U+0001 and U+0002 are removed from the title, id and text. The tab is written as &#9;, and
    // the surrogate pair stays as one character.
    QTest::newRow("characters XML cannot carry are dropped, others kept")
        << QString("T\x01") << array("[{\"id\":\"n\\u00011\",\"text\":\"a\\u0002b\\tc\\ud83d\\ude00\"}]")
        << QJsonArray()
        << document("T",
               vertex("n1", QString::fromUtf8("ab&#9;c\xF0\x9F\x98\x80"),
                   "rounded=0;whiteSpace=wrap;html=1;" + kPlainStyle, kDefaultBox));
}

void TestDrawio::exactText()
{
    QFETCH(QString, title);
    QFETCH(QJsonArray, nodes);
    QFETCH(QJsonArray, edges);
    QFETCH(QString, expected);
    QCOMPARE(toDrawio(title, nodes, edges), expected);
}

void TestDrawio::parsesWithEveryCell()
{
    // The fractional x of 200.25 is exercised here alongside text that needs escaping.
    const QJsonArray nodes = array(R"([
        {"id":"a1b2c3d4","shape":"rect","text":"Start & go","x":10,"y":20,"w":120,"h":60},
        {"id":"b1b2c3d4","shape":"diamond","text":"Ok?","x":200.25,"y":20,"w":100,"h":80,"fill":"#fde68a"},
        {"id":"c1b2c3d4","shape":"text","text":"note","x":10,"y":200,"w":80,"h":30}])");
    const QJsonArray edges = array(R"([
        {"id":"e1","from":"a1b2c3d4","to":"b1b2c3d4","arrow":"end","dash":"solid"},
        {"id":"e2","from":"b1b2c3d4","to":"c1b2c3d4","arrow":"both","dash":"dashed","label":"<no>"},
        {"id":"e3","from":"c1b2c3d4","to":"a1b2c3d4","arrow":"none","dash":"dotted","color":"#dc2626"}])");

    QString error;
    // The title contains quotes, so its attribute must be escaped to parse.
    const Cells cells = parse(toDrawio("Flow \"v2\"", nodes, edges), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(cells.vertices, 3);
    QCOMPARE(cells.edges, 3);
    // Two root cells, three vertices and three edges, with no extra elements.
    QCOMPARE(cells.all.size(), 2 + 3 + 3);
    // The reader unescapes &amp;, so the value must read back exactly as the node text.
    QCOMPARE(cells.all.at(2).value("value").toString(), QString("Start & go"));
    // Index 6 is the second edge: two roots, three nodes, then e1 at 5.
    QCOMPARE(cells.all.at(6).value("value").toString(), QString("<no>"));
    QCOMPARE(cells.all.at(6).value("source").toString(), QString("b1b2c3d4"));
    QCOMPARE(cells.all.at(6).value("target").toString(), QString("c1b2c3d4"));
}

void TestDrawio::craftedValuesStayInsideTheirAttributes()
{
    // If written unescaped, this id would close its attribute and open another vertex cell.
    const QString id = "x\"/><mxCell id=\"evil\" vertex=\"1";
    QJsonObject node { { "id", id }, { "fill", "#fff\"/><mxCell edge=\"1\"/><a b=\"" } };
    QJsonObject link { { "id", "e&1" }, { "from", id }, { "to", "</root>" } };

    QString error;
    const Cells cells = parse(toDrawio("T", QJsonArray { node }, QJsonArray { link }), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Exactly one vertex and one edge show that none of the markup inside the values became
    // elements.
    QCOMPARE(cells.vertices, 1);
    QCOMPARE(cells.edges, 1);
    // Index 2 is the node and index 3 is the edge; values must read back unchanged.
    QCOMPARE(cells.all.at(2).value("id").toString(), id);
    QCOMPARE(cells.all.at(3).value("source").toString(), id);
    QCOMPARE(cells.all.at(3).value("target").toString(), QString("</root>"));
}

QTEST_GUILESS_MAIN(TestDrawio)
#include "tst_drawio.moc"
