/*
 * Writes node and edge arrays with writeVsdx, reads the bytes back with readVsdx and compares each
 * record by its index. roundTrip reads each key through readString, readBool and readNumber with
 * the canvas defaults, so a key left out on one side matches its default on the other; numbers
 * must agree within 0.01. The rows cover an empty diagram, the all-shapes set, odd and invalid
 * values, Unicode text, containers and a thousand nodes. routesRoundTrip compares routing,
 * waypoints and loose ends directly as JSON values.
 */
#include "recordreaders.h"
#include "stencilcatalogue.h"
#include "vsdxreader.h"
#include "vsdxtestkit.h"
#include "vsdxwriter.h"

#include <QJsonDocument>
#include <QTest>

using namespace vsdxtest;

// A diagram exported and imported again comes back equal: every key as the canvas reads
// it (absent keys by their defaults), positions and sizes within 0.01 units.
class TstVsdxRoundTrip : public QObject {
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void routesRoundTrip();
};

void TstVsdxRoundTrip::roundTrip_data()
{
    QTest::addColumn<QJsonArray>("nodes");
    QTest::addColumn<QJsonArray>("edges");

    QTest::newRow("empty") << QJsonArray() << QJsonArray();

    const Diagram all = allShapesDiagram();
    QTest::newRow("one of each key, every edge style") << all.nodes << all.edges;

    // Fractions of a unit check that the writer's number format keeps precision within the 0.01
    // tolerance.
    QJsonObject fractional = node("f", "diamond", 10.125, 20.0625, 99.99, 40.5, "fractions");
    fractional["fontSize"] = 9.5;
    QJsonObject negative = node("neg", "ellipse", -250.5, -80.25, 60, 60, "left of and above the sheet");
    QJsonObject far = node("far", "cloud", 5000, 3000, 400, 300, "far away");
    QJsonObject bare { { "id", "bare" } }; // every other key by its default
    QJsonObject colours = node("col", "round", 300, 300);
    colours["fill"] = "#FFAA00"; // upper case, as a loaded document may have it
    colours["stroke"] = "red";
    QJsonObject noPaint = node("np", "rect", 500, 300);
    noPaint["fill"] = "transparent";
    QJsonObject lines = node("ml", "rect", 700, 300, 200, 120, "first line\nsecond line\n");
    QJsonObject text = node("t", "text", 100, 500, 120, 40, "Free text");
    text["stroke"] = "#c00000";
    text["fontSize"] = 30;
    // An empty id and empty text on a 1 × 1 box must still come back as one node in its place.
    QJsonObject empty = node("", "rect", 400, 500, 1, 1, "");
    // An unknown shape key must come back as written rather than be replaced.
    QJsonObject unknownKey = node("u", "no-such-shape", 600, 500);
    QJsonObject e1 = edge("e1", "f", "neg");
    e1["arrow"] = "sideways"; // draws no head, and comes back as it was
    e1["dash"] = "Dashed"; // draws solid
    e1["width"] = 0.5;
    QJsonObject e2 { { "id", "e2" }, { "from", "far" }, { "to", "far" } }; // a loop, styles by default
    QJsonObject e3 = edge("e3", "col", "t");
    e3["color"] = "#ABCDEF";
    e3["label"] = "a label\nover two lines";
    QTest::newRow("odd values") << QJsonArray { fractional, negative, far, bare, colours, noPaint, lines,
        text, empty, unknownKey }
                                << QJsonArray { e1, e2, e3 };

    QJsonObject cjk = node("u1", "rect", 0, 0, 160, 64, QStringLiteral("図形と接続線 中文 한국어"));
    QJsonObject emoji
        = node("u2", "round", 200, 0, 160, 64, QStringLiteral("😀 👍🏽 family: 👨‍👩‍👧"));
    QJsonObject rtl = node("u3", "ellipse", 400, 0, 160, 64, QStringLiteral("עברית العربية"));
    // The combining accent after e and the characters <, &, > and the quotes must survive XML
    // escaping unchanged.
    QJsonObject marks
        = node("u4", "note", 600, 0, 160, 64, QStringLiteral("Café naïve e\u0301 <&> \"quoted\" 'single'"));
    QJsonObject ue = edge(QStringLiteral("ü-edge"), "u1", "u2");
    ue["label"] = QStringLiteral("→ ✓ Größe");
    QTest::newRow("unicode text") << QJsonArray { cjk, emoji, rtl, marks } << QJsonArray { ue };

    QJsonObject pool = node("pool", "rect", 0, 0, 800, 400, "Pool");
    pool["container"] = true;
    QJsonObject lane = node("lane", "rect", 20, 40, 400, 300, "Lane");
    lane["fill"] = "#dbeafe";
    lane["container"] = true;
    QTest::newRow("containers") << QJsonArray { pool, lane, node("a", "rect", 40, 80),
        node("b", "ellipse", 240, 80) }
                                << QJsonArray { edge("ab", "a", "b") };

    const QStringList keys = stencilKeys();
    QJsonArray many, manyEdges;
    // Keys cycle through every stencil key, on a grid of 40 columns and 25 rows that reaches 39 ×
    // 150.5 = 5869.5 across and 24 × 90.25 = 2166 down.
    for (int i = 0; i < 1000; ++i)
        many.append(node(QStringLiteral("m%1").arg(i), keys.at(i % keys.size()), (i % 40) * 150.5,
            (i / 40) * 90.25, 100, 60, QStringLiteral("Node %1").arg(i)));
    // A chain of 999 edges, m0 to m1 through m998 to m999.
    for (int i = 1; i < 1000; ++i)
        manyEdges.append(edge(
            QStringLiteral("me%1").arg(i), QStringLiteral("m%1").arg(i - 1), QStringLiteral("m%1").arg(i)));
    QTest::newRow("1000 nodes") << many << manyEdges;
}

void TstVsdxRoundTrip::roundTrip()
{
    QFETCH(QJsonArray, nodes);
    QFETCH(QJsonArray, edges);
    const VsdxReadResult r = readVsdx(writeVsdx("Round trip", nodes, edges));
    QVERIFY2(r.ok(), qPrintable(r.detail));
    QCOMPARE(r.pages.size(), 1);
    const QJsonArray& gotNodes = r.pages[0].nodes;
    const QJsonArray& gotEdges = r.pages[0].edges;
    QCOMPARE(gotNodes.size(), nodes.size());
    QCOMPARE(gotEdges.size(), edges.size());
    for (int i = 0; i < nodes.size(); ++i) {
        // Records are matched by index, so the reader must keep the written order of nodes and
        // edges.
        const QJsonObject want = nodes[i].toObject(), got = gotNodes[i].toObject();
        const QByteArray where = QByteArray("node ") + QByteArray::number(i);
        // No fallback here: id and text must read the same on both sides.
        for (const char* key : { "id", "text" })
            QVERIFY2(readString(got, key) == readString(want, key),
                where + " " + key + ": " + readString(got, key).toUtf8());
        QCOMPARE(readString(got, "shape", "rect"), readString(want, "shape", "rect"));
        QCOMPARE(readBool(got, "container", false), readBool(want, "container", false));
        QCOMPARE(readString(got, "fill", "#ffffff"), readString(want, "fill", "#ffffff"));
        QCOMPARE(readString(got, "stroke", "#334155"), readString(want, "stroke", "#334155"));
        // The result is read with the fallback -1e9, so a key missing from it fails, while the
        // input uses the canvas default. For the bare node, w must come back as 120.
        const std::pair<const char*, double> numbers[]
            = { { "x", 0 }, { "y", 0 }, { "w", 120 }, { "h", 64 }, { "fontSize", 14 } };
        for (const auto& [key, fallback] : numbers)
            QVERIFY2(std::abs(readNumber(got, key, -1e9) - readNumber(want, key, fallback)) <= 0.01,
                where + " " + key + ": " + QByteArray::number(readNumber(got, key, -1e9)));
    }
    for (int i = 0; i < edges.size(); ++i) {
        const QJsonObject want = edges[i].toObject(), got = gotEdges[i].toObject();
        const std::pair<const char*, const char*> strings[] = { { "id", "" }, { "from", "" }, { "to", "" },
            { "label", "" }, { "color", "#334155" }, { "dash", "solid" }, { "arrow", "end" } };
        for (const auto& [key, fallback] : strings)
            QVERIFY2(readString(got, key) == readString(want, key, fallback),
                QByteArray("edge ") + QByteArray::number(i) + " " + key + ": "
                    + readString(got, key).toUtf8());
        // A width missing from the result reads as -1 and fails; the expected default is 2.
        QVERIFY(std::abs(readNumber(got, "width", -1) - readNumber(want, "width", 2)) <= 0.01);
    }
}

// Routings, the user's bends and loose ends come back; a route the router made is routed
// again rather than fixed.
void TstVsdxRoundTrip::routesRoundTrip()
{
    // c lies between a and b, so a route from a to b may pass it.
    const QJsonArray nodes { node("a", "rect", 0, 0, 120, 60), node("b", "rect", 300, 200, 120, 60),
        node("c", "rect", 180, 60, 60, 100) };
    const QJsonArray edges = QJsonDocument::fromJson(R"([
        {"id": "o", "from": "a", "to": "b", "routing": "orthogonal"},
        {"id": "w", "from": "a", "to": "b", "routing": "orthogonal", "waypoints": [{"x": 200, "y": 30}, {"x": 200, "y": 230}]},
        {"id": "s", "from": "a", "to": "b", "waypoints": [{"x": 200, "y": 100}]},
        {"id": "k", "from": "b", "to": "a", "routing": "curved", "waypoints": [{"x": 250, "y": -50}]},
        {"id": "l", "from": "a", "to": "", "toPoint": {"x": 600, "y": 400}}
    ])")
                                 .array();
    const VsdxReadResult r = readVsdx(writeVsdx("Routes", nodes, edges));
    QVERIFY2(r.ok(), qPrintable(r.detail));
    const QJsonArray& got = r.pages[0].edges;
    QCOMPARE(got.size(), edges.size());
    for (int i = 0; i < edges.size(); ++i) {
        const QJsonObject want = edges[i].toObject();
        for (const char* key : { "from", "to", "routing", "waypoints", "toPoint" }) {
            // Every connector here has routing members, so the routing comes back named.
            const QJsonValue absent
                = key == QByteArray("routing") ? QJsonValue("straight") : QJsonValue(QJsonValue::Undefined);
            const QJsonValue expected
                = want.value(QLatin1String(key)).isUndefined() ? absent : want[QLatin1String(key)];
            // QJsonValue equality is exact, so waypoint and point coordinates must come back
            // unrounded, not just within 0.01.
            QVERIFY2(got[i][QLatin1String(key)] == expected,
                qPrintable(QString("%1 %2: %3")
                               .arg(want["id"].toString(), key,
                                   QString::fromUtf8(
                                       QJsonDocument(got[i].toObject()).toJson(QJsonDocument::Compact)))));
        }
    }
}

QTEST_GUILESS_MAIN(TstVsdxRoundTrip)
#include "tst_vsdxroundtrip.moc"
