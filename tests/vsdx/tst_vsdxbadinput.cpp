/*
 * Feeds readVsdx damaged, hostile or oversized packages and checks that each one comes back with a
 * set status, an exact detail message and no pages. The packages are built with package,
 * packageWithPage and visioFiles from the test kit. The local helpers add shape markup, a flat run
 * of shapes or a chain of nested groups. answeredWithReason_data lists one row per case, and
 * answeredWithReason reads each row and compares all three results. A separate case checks that
 * two style sheets inheriting from each other still give a finished, usable result.
 */
#include "vsdxreader.h"
#include "vsdxtestkit.h"

#include <QTest>

using namespace vsdxtest;

// Registers the status enum with the meta-type system so that it can be a QTest column and be
// fetched with QFETCH.
Q_DECLARE_METATYPE(VsdxReadResult::Status)

namespace {

// Only the opening root element; kDocumentRel appends one relationship and the closing tag, and
// rows copy it and edit the Target.
const QByteArray kRels
    = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
const QByteArray kDocumentRel = kRels
    + "<Relationship Id=\"rId1\" Type=\"http://schemas.microsoft.com/visio/2010/relationships/document\" "
      "Target=\"visio/document.xml\"/></Relationships>";
const QByteArray kVisioNs = "xmlns=\"http://schemas.microsoft.com/office/visio/2012/main\"";

// The default cells put the pin at (1, 1) with a 1 by 1 size, so a row that overrides cells
// controls exactly which value is unusable.
QByteArray shape(int id,
    const QByteArray& cells = "<Cell N=\"PinX\" V=\"1\"/><Cell N=\"PinY\" V=\"1\"/>"
                              "<Cell N=\"Width\" V=\"1\"/><Cell N=\"Height\" V=\"1\"/>")
{
    return "<Shape ID=\"" + QByteArray::number(id) + "\" Type=\"Shape\">" + cells + "</Shape>";
}

// IDs run from 1 to count; a count of 0 gives an empty Shapes element.
QByteArray manyShapes(int count)
{
    QByteArray out = "<Shapes>";
    for (int i = 1; i <= count; ++i)
        out += shape(i);
    return out + "</Shapes>";
}

// All opening tags come first and all closers after, so depth 3 gives Group 1 holding Group 2
// holding Group 3, each with its own Shapes element; depth 0 gives just the outer Shapes.
QByteArray nestedGroups(int depth)
{
    QByteArray open, close;
    for (int i = 1; i <= depth; ++i) {
        open += "<Shape ID=\"" + QByteArray::number(i)
            + "\" Type=\"Group\"><Cell N=\"PinX\" V=\"1\"/><Cell N=\"PinY\" V=\"1\"/>"
              "<Cell N=\"Width\" V=\"1\"/><Cell N=\"Height\" V=\"1\"/><Shapes>";
        close += "</Shapes></Shape>";
    }
    return "<Shapes>" + open + close + "</Shapes>";
}

} // namespace

// A crafted upload must never hurt the reader: each case is answered with a status and a
// detail that says what is wrong.
class TstVsdxBadInput : public QObject {
    Q_OBJECT

private slots:
    void answeredWithReason_data();
    void answeredWithReason();
    void circularStyleSheetsEndTheWalk();
};

// Details are compared as exact strings, so any change of wording in the reader must be repeated
// here.
void TstVsdxBadInput::answeredWithReason_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<VsdxReadResult::Status>("status");
    QTest::addColumn<QString>("detail");
    const auto notVisio = VsdxReadResult::Status::NotVisio;
    const auto broken = VsdxReadResult::Status::BrokenContent;
    const QString notZip = "The file is not a .vsdx drawing: it is not a ZIP package.";
    const QString noDocument
        = "The file is a ZIP package but not a Visio drawing: it has no Visio document part.";

    QTest::newRow("empty") << QByteArray() << notVisio << notZip;
    QTest::newRow("text") << QByteArray("just some text, not a drawing") << notVisio << notZip;
    // Keeps only the first 60 bytes of a 5000-byte package, so the end of the archive is lost and
    // it must read as not a ZIP at all.
    QTest::newRow("truncated zip") << package({ { "a.xml", QByteArray(5000, 'a') } }).left(60) << notVisio
                                   << notZip;
    QTest::newRow("zip of something else")
        << package({ { "readme.txt", "hello" } }) << notVisio << noDocument;
    QTest::newRow("document relationship to a missing part")
        << package({ { "_rels/.rels", kDocumentRel } }) << notVisio << noDocument;
    // The target climbs out of the package; the reader must report a missing document part rather
    // than follow it.
    QByteArray escaping = kDocumentRel;
    escaping.replace("visio/document.xml", "../../../etc/passwd");
    QTest::newRow("relationship out of the package")
        << package({ { "_rels/.rels", escaping } }) << notVisio << noDocument;
    QTest::newRow("no page list") << package(
        { { "_rels/.rels", kDocumentRel }, { "visio/document.xml", "<VisioDocument " + kVisioNs + "/>" } })
                                  << broken << "The Visio document has no page list.";

    // Entry 4 of the test kit's file list is edited so that it names page9.xml, a part the package
    // does not hold.
    auto danglingPage = visioFiles("");
    danglingPage[4].second.replace("page1.xml", "page9.xml");
    QTest::newRow("page part missing")
        << package(danglingPage) << broken << "Page \"Page-1\" has no content part.";
    QTest::newRow("not well-formed")
        << packageWithPage("<Shapes><Shape ID=\"1\"></Shapes>") << broken
        << "visio/pages/page1.xml is not well-formed XML (line 1: Opening and ending tag mismatch.).";
    // Entry 5 keeps its content but gets another root element name.
    auto wrongRoot = visioFiles("");
    wrongRoot[5].second.replace("PageContents", "Pages");
    QTest::newRow("wrong root element")
        << package(wrongRoot) << broken << "visio/pages/page1.xml is not a PageContents part.";

    // Three levels of entities: c expands to 10 × 10 copies of the ten-character a, 1000
    // characters in all. The expected detail shows refusal on the DOCTYPE itself, before any
    // expansion.
    QByteArray laughs
        = "<?xml version=\"1.0\"?><!DOCTYPE PageContents [<!ENTITY a \"aaaaaaaaaa\">"
          "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
          "<PageContents "
        + kVisioNs + "><Shapes><Shape ID=\"1\"><Text>&c;</Text></Shape></Shapes></PageContents>";
    // replace edits laughs in place, so the page markup is renamed into a document part and fails
    // at visio/document.xml.
    QTest::newRow("entity expansion")
        << package({ { "_rels/.rels", kDocumentRel },
               { "visio/document.xml", laughs.replace("PageContents", "VisioDocument") } })
        << broken
        << "visio/document.xml contains a document type declaration, which a Visio drawing never has.";
    const QByteArray external
        = "<?xml version=\"1.0\"?><!DOCTYPE VisioDocument [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
          "<VisioDocument "
        + kVisioNs + ">&x;</VisioDocument>";
    QTest::newRow("external entity")
        << package({ { "_rels/.rels", kDocumentRel }, { "visio/document.xml", external } }) << broken
        << "visio/document.xml contains a document type declaration, which a Visio drawing never has.";

    // NaN must be refused by value and named in the detail with the shape ID and page name.
    QTest::newRow("NaN position") << packageWithPage("<Shapes>"
        + shape(7,
            "<Cell N=\"PinX\" V=\"NaN\"/><Cell N=\"PinY\" V=\"1\"/><Cell N=\"Width\" V=\"1\"/><Cell "
            "N=\"Height\" V=\"1\"/>")
        + "</Shapes>") << broken << "Shape 7 on page \"Page-1\" has an unusable PinX value (NaN).";
    // A width of 1e300 is finite but still refused as unusable.
    QTest::newRow("huge size") << packageWithPage("<Shapes>"
        + shape(3,
            "<Cell N=\"PinX\" V=\"1\"/><Cell N=\"PinY\" V=\"1\"/><Cell N=\"Width\" V=\"1e300\"/><Cell "
            "N=\"Height\" V=\"1\"/>")
        + "</Shapes>") << broken
                               << "Shape 3 on page \"Page-1\" has an unusable Width value (1e300).";
    // 100000 shapes go over the limit of 20000 per part.
    QTest::newRow("100,000 shapes") << packageWithPage(manyShapes(100000)) << broken
                                    << "The drawing has more than 20000 shapes in one part.";
    // Varied names, so that the part does not compress like a zip bomb.
    QByteArray cells;
    // A linear congruential generator in quint32, which wraps on overflow, picks two letters per
    // cell name from bits 16 and 8.
    quint32 seed = 1;
    // The loop includes both ends, so it makes 2000001 cells, one over the limit.
    for (int i = 0; i <= 2000000; ++i) {
        seed = seed * 1103515245 + 12345;
        cells += "<Cell N=\"" + QByteArray(1, char('a' + (seed >> 16) % 26)) + char('a' + (seed >> 8) % 26)
            + "\"/>";
    }
    QTest::newRow("two million cells")
        << packageWithPage("<Shapes><Shape ID=\"1\">" + cells + "</Shape></Shapes>") << broken
        << "The drawing has more than 2000000 cells in one part.";
    // 60 levels of groups, 10 over the limit of 50.
    QTest::newRow("deep groups") << packageWithPage(nestedGroups(60)) << broken
                                 << "Groups are nested more than 50 levels deep.";
    // 300 nested elements go past the 256 element limit, which is reported before the unknown root
    // name.
    QTest::newRow("deep elements") << packageWithPage(
        QByteArray("<a>").repeated(300) + QByteArray("</a>").repeated(300))
                                   << broken
                                   << "visio/pages/page1.xml nests elements more than 256 levels deep.";
    // 20 MiB of spaces deflates far beyond 200:1.
    QTest::newRow("zip bomb")
        << packageWithPage(QByteArray(20 * 1024 * 1024, ' ')) << broken
        << "The package entry visio/pages/page1.xml is compressed more than 200:1, as in a zip bomb.";
    QList<std::pair<QString, QByteArray>> crowd;
    // 10001 empty entries, one more than the limit.
    for (int i = 0; i < 10001; ++i)
        crowd.append({ QStringLiteral("f%1").arg(i), QByteArray() });
    QTest::newRow("too many entries")
        << package(crowd) << broken << "The package has 10001 entries; at most 10000 are accepted.";
}

void TstVsdxBadInput::answeredWithReason()
{
    QFETCH(QByteArray, file);
    QFETCH(VsdxReadResult::Status, status);
    QFETCH(QString, detail);
    const VsdxReadResult r = readVsdx(file);
    QCOMPARE(r.detail, detail);
    QCOMPARE(r.status, status);
    // A refused file must not leave partly read pages behind.
    QVERIFY(r.pages.isEmpty());
}

// The shape's box: left = (1 − 0.5) × 96 = 48 px, and top = (11 − (10 + 0.25)) × 96 = 72 px on an
// 11 in high page, with y measured down.
void TstVsdxBadInput::circularStyleSheetsEndTheWalk()
{
    // Style 1 inherits from 2 and 2 from 1, neither names a fill colour: the shape gets
    // Visio's white and the reader does not loop.
    const QByteArray styles
        = "<StyleSheets><StyleSheet ID=\"1\" FillStyle=\"2\" LineStyle=\"2\" TextStyle=\"2\"/>"
          "<StyleSheet ID=\"2\" FillStyle=\"1\" LineStyle=\"1\" TextStyle=\"1\"/></StyleSheets>";
    const QByteArray page
        = "<Shapes><Shape ID=\"1\" FillStyle=\"1\" LineStyle=\"1\" TextStyle=\"1\"><Cell N=\"PinX\" V=\"1\"/>"
          "<Cell N=\"PinY\" V=\"10\"/><Cell N=\"Width\" V=\"1\"/><Cell N=\"Height\" "
          "V=\"0.5\"/><Text>cycle</Text></Shape></Shapes>";
    const VsdxReadResult r = readVsdx(packageWithPage(page, styles));
    QVERIFY2(r.ok(), qPrintable(r.detail));
    QCOMPARE(r.pages[0].nodes.size(), 1);
    const QJsonObject n = r.pages[0].nodes[0].toObject();
    QCOMPARE(n["text"].toString(), QString("cycle"));
    QCOMPARE(n["fill"].toString(), QString("#ffffff"));
    QCOMPARE(n["x"].toDouble(), 48.0);
    QCOMPARE(n["y"].toDouble(), 72.0);
}

QTEST_GUILESS_MAIN(TstVsdxBadInput)
#include "tst_vsdxbadinput.moc"
