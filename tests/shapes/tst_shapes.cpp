/*
 * Tests the shape artwork generator and the stencil catalogue. Data-driven slots pin the exact SVG
 * text shapeInnerSvg gives at chosen sizes, pick single elements out of it with elementsOf or
 * count them, and check the document wrapper from shapeSvgDoc and the escaping done by esc. Other
 * slots run every catalogue key through QSvgRenderer at extreme sizes and pass crafted colour
 * strings through QXmlStreamReader to check they remain attribute values. Further slots compare
 * the generator's keys and the catalogue's categories against fixed names and counts.
 */
#include "artwork.h"
#include "shapesvg.h"
#include "stencilcatalogue.h"

#include <QRegularExpression>
#include <QSet>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// Placeholder colour texts, so expected strings show plainly where fill and where stroke end up,
// and any change to the colour text breaks the comparison.
const QString kFill = QStringLiteral("#FILL");
const QString kStroke = QStringLiteral("#STROKE");

// The elements of an artwork text, one string each, in document order.
QStringList elementsOf(const QString& inner)
{
    // Matches either a text element with plain content or any self-closing element. Elements
    // written with separate open and close tags, other than text, are neither listed nor counted.
    static const QRegularExpression element(QStringLiteral("<text[^>]*>[^<]*</text>|<[^>]*/>"));
    QStringList out;
    for (auto it = element.globalMatch(inner); it.hasNext();)
        out << it.next().captured();
    return out;
}

QString fallback(double w, double h)
{
    // A key with no artwork of its own yields the rect frame. Tests compare against this to tell
    // whether a key got its own picture.
    return shapeInnerSvg(QStringLiteral("no such shape"), w, h, kFill, kStroke);
}

// Element names and the fill and stroke attribute values of a document, or an error text.
QStringList parsedElements(const QString& doc, QStringList* colours)
{
    // Fill and stroke values are appended in document order, fill before stroke within an element.
    // On a parse error the element list is replaced by one error text, so a comparison fails with
    // a readable message.
    QXmlStreamReader xml(doc);
    QStringList names;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement) {
            names << xml.name().toString();
            for (const char* attr : { "fill", "stroke" }) {
                if (xml.attributes().hasAttribute(QLatin1String(attr)))
                    *colours << xml.attributes().value(QLatin1String(attr)).toString();
            }
        }
    }
    if (xml.hasError())
        return { QStringLiteral("parse error: ") + xml.errorString() };
    return names;
}

} // namespace

class TstShapes : public QObject {
    Q_OBJECT

private slots:
    void artwork_data();
    void artwork();
    void element_data();
    void element();
    void elementCount_data();
    void elementCount();
    void document_data();
    void document();
    void esc_data();
    void esc();
    void craftedColoursStayAttributeValues_data();
    void craftedColoursStayAttributeValues();
    void everyKeyRendersAtEverySize_data();
    void everyKeyRendersAtEverySize();
    void generatorKnowsExactlyTheCatalogueKeys();
    void catalogue_data();
    void catalogue();
    void catalogueEnds();
    void catalogueIsOneObject();
};

// Whole artwork texts at w x h with fill #FILL and stroke #STROKE.
void TstShapes::artwork_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<double>("w");
    QTest::addColumn<double>("h");
    QTest::addColumn<QString>("expected");

    // The fallback frame: a rect with rx 3. It is shared by "rect", unknown keys, keys differing
    // in case or a leading blank, and the empty key.
    const QString frame3
        = R"(<rect width="100" height="60" rx="3" fill="#FILL" stroke="#STROKE" stroke-width="2"/>)";
    QTest::newRow("Round falls back") << "Round" << 100.0 << 60.0 << frame3;
    QTest::newRow("leading blank falls back") << " round" << 100.0 << 60.0 << frame3;
    QTest::newRow("empty key falls back") << "" << 100.0 << 60.0 << frame3;
    QTest::newRow("rect") << "rect" << 100.0 << 60.0 << frame3;
    QTest::newRow("round")
        << "round" << 100.0 << 60.0
        << R"(<rect width="100" height="60" rx="12" fill="#FILL" stroke="#STROKE" stroke-width="2"/>)";
    // The stadium's rx of 30 is half the 60 height, while round keeps rx 12.
    QTest::newRow("stadium")
        << "stadium" << 100.0 << 60.0
        << R"(<rect width="100" height="60" rx="30" fill="#FILL" stroke="#STROKE" stroke-width="2"/>)";
    // A width of 10000000 comes out as 1e+07, so very large values appear in exponent form in the
    // attributes.
    QTest::newRow("round, exponent form")
        << "round" << 10000000.0 << 60.0
        << R"(<rect width="1e+07" height="60" rx="12" fill="#FILL" stroke="#STROKE" stroke-width="2"/>)";
    // text has no artwork at all: the result is the empty string, not the fallback frame.
    QTest::newRow("text") << "text" << 100.0 << 60.0 << "";
    QTest::newRow("circle")
        << "circle" << 100.0 << 60.0
        << R"(<ellipse cx="50" cy="30" rx="29" ry="29" fill="#FILL" stroke="#STROKE" stroke-width="2"/>)";
    QTest::newRow("document")
        << "document" << 100.0 << 60.0
        << R"(<path d="M1 1 H 99 V 49.2 Q 75 60 50 51 Q 25 43.2 1 54 Z" fill="#FILL" stroke="#STROKE" stroke-width="2"/>)";
    // At height 60 the cap's vertical radius is 10.8. At height 200 it is held at 16 rather than
    // growing with the height. The second path redraws the front edge of the top cap unfilled.
    QTest::newRow("cylinder")
        << "cylinder" << 100.0 << 60.0
        << R"(<path d="M1 10.8 A 49 10.8 0 0 0 99 10.8 L 99 49.2 A 49 10.8 0 0 1 1 49.2 Z" fill="#FILL" stroke="#STROKE" stroke-width="2"/>)"
           R"(<path d="M1 10.8 A 49 10.8 0 0 1 99 10.8" fill="none" stroke="#STROKE" stroke-width="2"/>)";
    QTest::newRow("cylinder, cap limited")
        << "cylinder" << 100.0 << 200.0
        << R"(<path d="M1 16 A 49 16 0 0 0 99 16 L 99 184 A 49 16 0 0 1 1 184 Z" fill="#FILL" stroke="#STROKE" stroke-width="2"/>)"
           R"(<path d="M1 16 A 49 16 0 0 1 99 16" fill="none" stroke="#STROKE" stroke-width="2"/>)";
    // The fold keeps its size in a 10 wide box, so its corner lands at x -4, left of the box. The
    // expected text keeps that coordinate.
    QTest::newRow("note, narrow box")
        << "note" << 10.0 << 60.0
        << R"(<path d="M1 1 H -4 L 9 15 V 59 H 1 Z" fill="#FILL" stroke="#STROKE" stroke-width="2"/>)"
           R"(<path d="M -4 1 V 15 H 9" fill="none" stroke="#STROKE" stroke-width="2"/>)";
    // Points carry up to seven significant digits. The inner points such as 50,42.18 sit between
    // the outer tips.
    QTest::newRow("star5")
        << "star5" << 100.0 << 60.0
        << R"(<polygon points="50,1 57.15922,20.14617 77.58064,21.03851 61.58387,33.76383 67.04577,53.46149 )"
           R"(50,42.18 32.95423,53.46149 38.41613,33.76383 22.41936,21.03851 42.84078,20.14617" fill="#FILL" stroke="#STROKE" stroke-width="2"/>)";
    QTest::newRow("pentagon")
        << "pentagon" << 100.0 << 60.0
        << R"(<polygon points="50,1 77.58064,21.03851 67.04577,53.46149 32.95423,53.46149 22.41936,21.03851" fill="#FILL" stroke="#STROKE" stroke-width="2"/>)";
    // The thicker 4.4 stroke is what sets bpmnEnd apart from a plain circle here.
    QTest::newRow("bpmnEnd")
        << "bpmnEnd" << 100.0 << 60.0
        << R"(<circle cx="50" cy="30" r="27" fill="#FILL" stroke="#STROKE" stroke-width="4.4"/>)";
    // At height 40 the two divider lines fall at y 24 and 22, the second above the first.
    QTest::newRow("class, short box")
        << "class" << 100.0 << 40.0
        << R"(<rect width="100" height="40" fill="#FILL" stroke="#STROKE" stroke-width="2"/>)"
           R"(<line x1="0" y1="24" x2="100" y2="24" stroke="#STROKE" stroke-width="2"/>)"
           R"(<line x1="0" y1="22" x2="100" y2="22" stroke="#STROKE" stroke-width="2"/>)";
    QTest::newRow("component")
        << "component" << 100.0 << 60.0
        << R"(<rect x="8" y="0" width="92" height="60" fill="#FILL" stroke="#STROKE" stroke-width="1"/>)"
           R"(<rect x="1" y="12" width="14" height="10" fill="#FILL" stroke="#STROKE" stroke-width="1"/>)"
           R"(<rect x="1" y="33" width="14" height="10" fill="#FILL" stroke="#STROKE" stroke-width="1"/>)";
    QTest::newRow("resistor")
        << "resistor" << 100.0 << 60.0
        << R"(<path d="M0 30 H 20 l 5 -16.8 l 10 33.6 l 10 -33.6 l 10 33.6 l 5 -16.8 H 100" fill="none" stroke="#STROKE" stroke-width="2"/>)";
    QTest::newRow("inductor")
        << "inductor" << 100.0 << 60.0
        << R"(<path d="M0 30 H 20 a 7.5 7.5 0 0 1 15 0 a 7.5 7.5 0 0 1 15 0 a 7.5 7.5 0 0 1 15 0 M 80 30 H 100" fill="none" stroke="#STROKE" stroke-width="2"/>)";
    // The three courses sit at quarters of the 60 height: 15, 30 and 45.
    const QString firewallFrame
        = R"(<rect width="100" height="60" fill="#FILL" stroke="#STROKE" stroke-width="2"/>)"
          R"(<line x1="0" y1="15" x2="100" y2="15" stroke="#STROKE" stroke-width="1"/>)"
          R"(<line x1="0" y1="30" x2="100" y2="30" stroke="#STROKE" stroke-width="1"/>)"
          R"(<line x1="0" y1="45" x2="100" y2="45" stroke="#STROKE" stroke-width="1"/>)";
    // Joints alternate: one at the middle of the first and third courses, two at the quarter
    // points of the second and fourth.
    QTest::newRow("firewall") << "firewall" << 100.0 << 60.0
                              << firewallFrame
            + R"(<line x1="50" y1="0" x2="50" y2="15" stroke="#STROKE" stroke-width="1"/>)"
              R"(<line x1="25" y1="15" x2="25" y2="30" stroke="#STROKE" stroke-width="1"/>)"
              R"(<line x1="75" y1="15" x2="75" y2="30" stroke="#STROKE" stroke-width="1"/>)"
              R"(<line x1="50" y1="30" x2="50" y2="45" stroke="#STROKE" stroke-width="1"/>)"
              R"(<line x1="25" y1="45" x2="25" y2="60" stroke="#STROKE" stroke-width="1"/>)"
              R"(<line x1="75" y1="45" x2="75" y2="60" stroke="#STROKE" stroke-width="1"/>)";
    // At width 2.5 each alternate course keeps only its joint at 0.625, a quarter of the width. At
    // width 1 no joints remain, leaving just the frame and courses.
    QTest::newRow("firewall, w=2.5")
        << "firewall" << 2.5 << 60.0
        << R"(<rect width="2.5" height="60" fill="#FILL" stroke="#STROKE" stroke-width="2"/>)"
           R"(<line x1="0" y1="15" x2="2.5" y2="15" stroke="#STROKE" stroke-width="1"/>)"
           R"(<line x1="0" y1="30" x2="2.5" y2="30" stroke="#STROKE" stroke-width="1"/>)"
           R"(<line x1="0" y1="45" x2="2.5" y2="45" stroke="#STROKE" stroke-width="1"/>)"
           R"(<line x1="1.25" y1="0" x2="1.25" y2="15" stroke="#STROKE" stroke-width="1"/>)"
           R"(<line x1="0.625" y1="15" x2="0.625" y2="30" stroke="#STROKE" stroke-width="1"/>)"
           R"(<line x1="1.25" y1="30" x2="1.25" y2="45" stroke="#STROKE" stroke-width="1"/>)"
           R"(<line x1="0.625" y1="45" x2="0.625" y2="60" stroke="#STROKE" stroke-width="1"/>)";
    QTest::newRow("firewall, no joints at w=1")
        << "firewall" << 1.0 << 60.0
        << R"(<rect width="1" height="60" fill="#FILL" stroke="#STROKE" stroke-width="2"/>)"
           R"(<line x1="0" y1="15" x2="1" y2="15" stroke="#STROKE" stroke-width="1"/>)"
           R"(<line x1="0" y1="30" x2="1" y2="30" stroke="#STROKE" stroke-width="1"/>)"
           R"(<line x1="0" y1="45" x2="1" y2="45" stroke="#STROKE" stroke-width="1"/>)";
    // Three offset cards of the same size are drawn from the back card to the front one, each
    // shifted 8 left and 3 up.
    QTest::newRow("queue")
        << "queue" << 100.0 << 60.0
        << R"(<rect x="26" y="18" width="60" height="30" rx="3" fill="#FILL" stroke="#STROKE" stroke-width="1"/>)"
           R"(<rect x="18" y="15" width="60" height="30" rx="3" fill="#FILL" stroke="#STROKE" stroke-width="1"/>)"
           R"(<rect x="10" y="12" width="60" height="30" rx="3" fill="#FILL" stroke="#STROKE" stroke-width="1"/>)";
    // R - 1 is negative, so the points are reflected through the centre: the tip points down.
    QTest::newRow("pentagon, tiny box")
        << "pentagon" << 1.0 << 1.0
        << R"(<polygon points="0.5,1 0.02447174,0.6545085 0.2061074,0.0954915 0.7938926,0.0954915 0.9755283,0.6545085" fill="#FILL" stroke="#STROKE" stroke-width="2"/>)";
    // The dash pattern is the only extra attribute setting vpc apart from a plain rounded frame.
    QTest::newRow("vpc")
        << "vpc" << 100.0 << 60.0
        << R"(<rect x="1" y="1" width="98" height="58" rx="8" fill="#FILL" stroke="#STROKE" stroke-width="2" stroke-dasharray="6 4"/>)";
}

void TstShapes::artwork()
{
    QFETCH(QString, key);
    QFETCH(double, w);
    QFETCH(double, h);
    QFETCH(QString, expected);
    QCOMPARE(shapeInnerSvg(key, w, h, kFill, kStroke), expected);
}

// Single elements of longer artwork, by position.
void TstShapes::element_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<double>("w");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("expected");

    QTest::newRow("gear body")
        << "gear" << 100.0 << 0
        << R"(<circle cx="50" cy="30" r="18" fill="#FILL" stroke="#STROKE" stroke-width="1"/>)";
    QTest::newRow("gear hub")
        << "gear" << 100.0 << 1
        << R"(<circle cx="50" cy="30" r="6.6" fill="none" stroke="#STROKE" stroke-width="2"/>)";
    // The first tooth starts on the body's edge: 50 plus the radius 18 gives x 68.
    QTest::newRow("gear first tooth")
        << "gear" << 100.0 << 2
        << R"(<line x1="68" y1="30" x2="74.6" y2="30" stroke="#STROKE" stroke-width="4"/>)";
    // The second tooth is turned 45 degrees: 50 + 18 × 0.70711 ≈ 62.72792 on both axes.
    QTest::newRow("gear second tooth")
        << "gear" << 100.0 << 3
        << R"(<line x1="62.72792" y1="42.72792" x2="67.39483" y2="47.39483" stroke="#STROKE" stroke-width="4"/>)";
    QTest::newRow("motorm letter")
        << "motorm" << 100.0 << 1
        << R"(<text x="50" y="35" text-anchor="middle" font-size="30" fill="#STROKE">M</text>)";
    QTest::newRow("dimension left arrowhead")
        << "dimension" << 100.0 << 3 << R"(<polygon points="0,30 10,26 10,34" fill="#STROKE"/>)";
    QTest::newRow("dimension right arrowhead")
        << "dimension" << 100.0 << 4 << R"(<polygon points="100,30 90,26 90,34" fill="#STROKE"/>)";
    // The bar is 16 long whatever the width, so in a 10 wide box it runs from -3 to 13 around the
    // centre at 5.
    QTest::newRow("sourcedc plus bar keeps its width")
        << "sourcedc" << 10.0 << 1
        << R"(<line x1="-3" y1="24" x2="13" y2="24" stroke="#STROKE" stroke-width="2"/>)";
    QTest::newRow("sourcedc minus bar keeps its width")
        << "sourcedc" << 10.0 << 3
        << R"(<line x1="-3" y1="37.2" x2="13" y2="37.2" stroke="#STROKE" stroke-width="2"/>)";
    QTest::newRow("keyboard first key")
        << "keyboard" << 100.0 << 1
        << R"(<rect x="11" y="19.2" width="5" height="4.8" fill="none" stroke="#STROKE" stroke-width="1"/>)";
    // Keys step 8.6 across the row: 11 + 8 × 8.6 = 79.8 for the ninth. Index 0 is the board, so
    // keys start at index 1.
    QTest::newRow("keyboard ninth key")
        << "keyboard" << 100.0 << 9
        << R"(<rect x="79.8" y="19.2" width="5" height="4.8" fill="none" stroke="#STROKE" stroke-width="1"/>)";
    // With nine keys a row, index 19 opens the third row. Rows step 7.8 down, so y goes 19.2, 27,
    // 34.8.
    QTest::newRow("keyboard third row")
        << "keyboard" << 100.0 << 19
        << R"(<rect x="11" y="34.8" width="5" height="4.8" fill="none" stroke="#STROKE" stroke-width="1"/>)";
    // At width 10 the order is frame, three courses, then joints: index 4 is the first middle
    // joint, and indices 5 and 6 are the two quarter joints of the second course.
    QTest::newRow("firewall, w=10, first odd joints")
        << "firewall" << 10.0 << 5
        << R"(<line x1="2.5" y1="15" x2="2.5" y2="30" stroke="#STROKE" stroke-width="1"/>)";
    QTest::newRow("firewall, w=10, second odd joint")
        << "firewall" << 10.0 << 6
        << R"(<line x1="7.5" y1="15" x2="7.5" y2="30" stroke="#STROKE" stroke-width="1"/>)";
    QTest::newRow("wifi innermost arc")
        << "wifi" << 100.0 << 1
        << R"(<path d="M 41.6 42 A 8.4 8.4 0 0 1 58.4 42" fill="none" stroke="#STROKE" stroke-width="1.5"/>)";
    QTest::newRow("loadbalancer input")
        << "loadbalancer" << 100.0 << 1
        << R"(<line x1="0" y1="30" x2="22" y2="30" stroke="#STROKE" stroke-width="2"/>)";
    QTest::newRow("loadbalancer label")
        << "loadbalancer" << 100.0 << 5
        << R"(<text x="50" y="34" text-anchor="middle" font-size="19.6" fill="#STROKE">LB</text>)";
    // The letter is written as a numeric character reference, not as a raw character.
    QTest::newRow("awsLambda letter")
        << "awsLambda" << 100.0 << 1
        << R"(<text x="50" y="39.6" text-anchor="middle" font-size="30" fill="#STROKE">&#955;</text>)";
    QTest::newRow("switchnet path starts without blank")
        << "switchnet" << 100.0 << 1
        << R"(<path d="M20 25.2 H 75 M 68 21.6 L 78 25.2 L 68 28.8" fill="none" stroke="#STROKE" stroke-width="1.5"/>)";
}

void TstShapes::element()
{
    QFETCH(QString, key);
    QFETCH(double, w);
    QFETCH(int, index);
    QFETCH(QString, expected);
    const QStringList elements = elementsOf(shapeInnerSvg(key, w, 60, kFill, kStroke));
    QVERIFY(index < elements.size());
    QCOMPARE(elements.at(index), expected);
}

// The repeated details come out as many times as the pictures need them.
void TstShapes::elementCount_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<double>("w");
    QTest::addColumn<int>("count");

    // Each count includes every element elementsOf matches, the body included. For example,
    // keyboard is 1 board plus 3 rows of 9 keys, which gives 28.
    QTest::newRow("keyboard: board and 27 keys") << "keyboard" << 100.0 << 28;
    QTest::newRow("ram: module, 6 chips, 14 pins") << "ram" << 100.0 << 21;
    QTest::newRow("cpu: body, die, 5 pins a side") << "cpu" << 100.0 << 22;
    QTest::newRow("vlsi: body, dot, 8 pins a side") << "vlsi" << 100.0 << 34;
    QTest::newRow("datacenter: 3 racks of 4 slots") << "datacenter" << 100.0 << 15;
    QTest::newRow("hub: body, 5 ports") << "hub" << 100.0 << 6;
    QTest::newRow("wifi: base, 3 arcs") << "wifi" << 100.0 << 4;
    QTest::newRow("gear: body, hub, 8 teeth") << "gear" << 100.0 << 10;
    QTest::newRow("awsEc2: body, core, 3 pins top and bottom") << "awsEc2" << 100.0 << 8;
    // At width 10 the total is 1 frame + 3 courses + 6 joints = 10.
    QTest::newRow("firewall at w=10: frame, courses, 6 joints") << "firewall" << 10.0 << 10;
    QTest::newRow("star5 is one polygon") << "star5" << 100.0 << 1;
}

void TstShapes::elementCount()
{
    QFETCH(QString, key);
    QFETCH(double, w);
    QFETCH(int, count);
    QCOMPARE(elementsOf(shapeInnerSvg(key, w, 60, kFill, kStroke)).size(), count);
}

void TstShapes::document_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<double>("w");
    QTest::addColumn<double>("h");
    QTest::addColumn<QString>("fill");
    QTest::addColumn<QString>("stroke");
    QTest::addColumn<QString>("expected");

    // A fractional width appears unchanged in viewBox, and the polygon's top and bottom points sit
    // at half of it, 60.25.
    QTest::newRow("diamond")
        << "diamond" << 120.5 << 80.0 << "#e3f2fd"
        << "#1565c0"
        << R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 120.5 80">)"
           R"(<polygon points="60.25,1 119.5,40 60.25,79 1,40" fill="#e3f2fd" stroke="#1565c0" stroke-width="2"/></svg>)";
    // With no artwork the document is just the svg element with its viewBox and nothing inside.
    QTest::newRow("text is the bare wrapper")
        << "text" << 120.0 << 80.0 << "#e3f2fd"
        << "#1565c0"
        << R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 120 80"></svg>)";
}

void TstShapes::document()
{
    QFETCH(QString, key);
    QFETCH(double, w);
    QFETCH(double, h);
    QFETCH(QString, fill);
    QFETCH(QString, stroke);
    QFETCH(QString, expected);
    QCOMPARE(shapeSvgDoc(key, w, h, fill, stroke), expected);
}

void TstShapes::esc_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // Less-than, greater-than, ampersand and the double quote are replaced.
    QTest::newRow("all four") << R"(a<b & "c">)"
                              << R"(a&lt;b &amp; &quot;c&quot;&gt;)";
    // Text that is already escaped is escaped again, so the ampersand becomes &amp;.
    QTest::newRow("escaped again") << "&lt;"
                                   << "&amp;lt;";
    // The apostrophe passes through unchanged.
    QTest::newRow("apostrophe kept") << "it's"
                                     << "it's";
    QTest::newRow("plain colour") << "#1565c0"
                                  << "#1565c0";
}

void TstShapes::esc()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(::esc(text), expected);
}

// Colours come from loaded documents. Whatever they hold, they must stay inside their
// attribute values: the document keeps exactly the elements plain colours give.
void TstShapes::craftedColoursStayAttributeValues_data()
{
    QTest::addColumn<QString>("key");
    // "unknown" is added so the fallback frame's output is covered as well.
    const QStringList keys = stencilKeys() << QStringLiteral("unknown");
    for (const QString& key : keys)
        QTest::newRow(qPrintable(key)) << key;
}

void TstShapes::craftedColoursStayAttributeValues()
{
    QFETCH(QString, key);
    // The fill tries to close its attribute and add elements of its own. The stroke mixes quotes,
    // angle brackets, ampersands and an entity.
    const QString fill = R"(#fff"/><image href="file:///etc/passwd" width="9" height="9"/><rect fill="red)";
    const QString stroke = R"(#000" onload="x" a='<b>' & c="&amp;)";

    QStringList plainColours;
    const QStringList plain = parsedElements(shapeSvgDoc(key, 120, 64, "#fff", "#000"), &plainColours);
    QStringList craftedColours;
    const QStringList crafted = parsedElements(shapeSvgDoc(key, 120, 64, fill, stroke), &craftedColours);

    // Equal element lists show the crafted colours added no element, compared with a document
    // built from plain colours.
    QCOMPARE(crafted, plain);
    QCOMPARE(craftedColours.size(), plainColours.size());
    for (int i = 0; i < plainColours.size(); ++i) {
        // Matching is by value, not attribute name, because stroke colours also appear in fill
        // attributes, such as text. A value other than the two plain colours, such as "none", must
        // come back unchanged. The crafted strings must come back verbatim after the parser
        // decodes them.
        const QString expected = plainColours.at(i) == "#fff" ? fill
            : plainColours.at(i) == "#000"                    ? stroke
                                                              : plainColours.at(i);
        QCOMPARE(craftedColours.at(i), expected);
    }
}

void TstShapes::everyKeyRendersAtEverySize_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<double>("w");
    QTest::addColumn<double>("h");
    for (const QString& key : stencilKeys()) {
        // The four sizes cover a box below two units, a palette tile, a tall narrow box and
        // dimensions in the millions.
        QTest::addRow("%s tiny", qPrintable(key)) << key << 1.5 << 1.0;
        QTest::addRow("%s palette", qPrintable(key)) << key << 80.0 << 52.0;
        QTest::addRow("%s tall", qPrintable(key)) << key << 60.0 << 300.0;
        QTest::addRow("%s huge", qPrintable(key)) << key << 20000000.0 << 9000000.0;
    }
}

void TstShapes::everyKeyRendersAtEverySize()
{
    QFETCH(QString, key);
    QFETCH(double, w);
    QFETCH(double, h);
    const QString doc = shapeSvgDoc(key, w, h, "#ffffff", "#334155");
    // A renderer that rejects the text fails the row and prints the whole document.
    QSvgRenderer renderer(doc.toUtf8());
    QVERIFY2(renderer.isValid(), qPrintable(doc));
    // Letters too small to have a size are left out, not drawn at the renderer's default size.
    static const QRegularExpression fontSize("font-size=\"([^\"]*)\"");
    for (auto match = fontSize.globalMatch(doc); match.hasNext();) {
        const QString size = match.next().captured(1);
        QVERIFY2(size.toDouble() > 0, qPrintable(key + " font-size " + size));
    }

    // rect must equal the fallback, text must be empty, and every other key must have artwork that
    // differs from the fallback at every size tested.
    const QString inner = shapeInnerSvg(key, w, h, kFill, kStroke);
    if (key == "rect")
        QCOMPARE(inner, fallback(w, h));
    else if (key == "text")
        QCOMPARE(inner, QString());
    else
        QVERIFY2(inner != fallback(w, h), qPrintable(key));
}

void TstShapes::generatorKnowsExactlyTheCatalogueKeys()
{
    QStringList expected = stencilKeys();
    // rect is left out because the generator has no artwork of its own for it; the fallback draws
    // it.
    expected.removeOne(QStringLiteral("rect"));
    expected.sort();
    QCOMPARE(artworkKeys(), expected);

    // Matching is exact: a key's neighbours in spelling are unknown.
    for (const QString& key : expected) {
        // Variants that are themselves keys are skipped, since a key minus its last letter can be
        // another real key.
        for (const QString& near : { key.toUpper(), key + ' ', ' ' + key, key.left(key.size() - 1) }) {
            if (!expected.contains(near))
                QCOMPARE(shapeInnerSvg(near, 100, 60, kFill, kStroke), fallback(100, 60));
        }
    }
}

void TstShapes::catalogue_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("size");

    // The eleven sizes add up to 104, the key count checked in catalogueEnds.
    const QList<std::pair<QString, int>> categories = { { "Flowchart", 18 }, { "General", 8 }, { "UML", 8 },
        { "Electrical", 14 }, { "Mechanical", 6 }, { "Civil", 7 }, { "Devices", 11 }, { "Basic", 10 },
        { "Network", 9 }, { "BPMN", 7 }, { "Cloud / AWS", 6 } };
    for (int i = 0; i < categories.size(); ++i)
        QTest::newRow(qPrintable(categories.at(i).first))
            << i << categories.at(i).first << categories.at(i).second;
}

void TstShapes::catalogue()
{
    QFETCH(int, index);
    QFETCH(QString, name);
    QFETCH(int, size);
    QCOMPARE(stencilCategories().size(), 11);
    QCOMPARE(stencilCategories().at(index).name, name);
    QCOMPARE(stencilCategories().at(index).items.size(), size);
}

void TstShapes::catalogueEnds()
{
    const QList<StencilCategory>& cats = stencilCategories();
    // The first item is rect labelled "Process"; the last is vpc labelled "Container".
    QCOMPARE(cats.first().items.first(), std::make_pair(QStringLiteral("rect"), QStringLiteral("Process")));
    QCOMPARE(cats.last().items.last(), std::make_pair(QStringLiteral("vpc"), QStringLiteral("Container")));

    const QStringList keys = stencilKeys();
    QCOMPARE(keys.size(), 104);
    // The set being as large as the list shows no key appears twice, even though labels may
    // repeat.
    QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), 104);

    QStringList labels;
    for (const StencilCategory& category : cats) {
        for (const auto& item : category.items)
            labels << item.second;
    }
    // Each of these labels is used by exactly two different keys.
    for (const char* shared : { "Data", "Database", "Switch" })
        QCOMPARE(labels.count(QLatin1String(shared)), 2);
}

void TstShapes::catalogueIsOneObject()
{
    // Both calls return the same address, so stencilCategories hands out one shared list rather
    // than a new one each time.
    QCOMPARE(&stencilCategories(), &stencilCategories());
}

QTEST_MAIN(TstShapes)
#include "tst_shapes.moc"
