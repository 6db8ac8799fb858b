/*
 * Maps between the writer's shape keys and draw.io styles in both directions. parseDrawioStyle
 * splits a style string into keyed values and bare names, and dioShape looks a key up in the
 * writer's table. shapeKeyForDrawioStyle reads a style back to a key by trying, in turn, an
 * explicit entry, the inverted writer table, the BPMN rules and a table of other draw.io and
 * stencil names. shapeKeyStyle runs a key forward and back, and adds an explicit entry only when
 * that round trip loses the key. Each lookup table is built once, on first use, and is never
 * changed after.
 */
#include "drawioshapes.h"

#include <QRegularExpression>
#include <QStringList>

#include <utility>

namespace {

// Our shape keys and the draw.io shape names the writer gives them, in the order that
// decides the reading of a name several keys share.
constexpr std::pair<const char*, const char*> kWriterShapes[] = {
    { "ellipse", "ellipse" },
    { "circle", "ellipse" },
    { "usecase", "ellipse" },
    { "diamond", "rhombus" },
    { "parallelogram", "parallelogram" },
    { "hexagon", "hexagon" },
    { "triangle", "triangle" },
    { "cylinder", "cylinder" },
    { "document", "document" },
    { "note", "note" },
    { "cloud", "cloud" },
    { "step", "step" },
    { "card", "card" },
    { "callout", "callout" },
    { "stadium", "terminator" },
};

// draw.io names for which our writer's table has no entry, by the full name or by the last
// part of a stencil name (mxgraph.flowchart.decision -> decision).
const QHash<QString, QString>& drawioNames()
{
    // Built on the first call and shared by every later one. Keys match exactly, case included, so
    // "Decision" finds nothing.
    static const QHash<QString, QString> kNames {
        { "cylinder2", "cylinder" },
        { "cylinder3", "cylinder" },
        { "datastore", "cylinder" },
        { "database", "cylinder" },
        { "process", "predefined" },
        { "predefined_process", "predefined" },
        { "manualInput", "manualinput" },
        { "manual_input", "manualinput" },
        { "delay", "delay" },
        { "display", "display" },
        { "tape", "tape" },
        { "paper_tape", "tape" },
        { "stored_data", "tape" },
        { "internalStorage", "rect" },
        { "decision", "diamond" },
        { "terminator", "stadium" },
        { "data", "parallelogram" },
        { "start_1", "ellipse" },
        { "start_2", "ellipse" },
        { "on-page_reference", "circle" },
        { "doubleEllipse", "circle" },
        { "preparation", "hexagon" },
        { "extract_or_measurement", "triangle" },
        { "merge_or_storage", "triangle" },
        { "summing_function", "summing" },
        { "sumEllipse", "summing" },
        { "or", "or" },
        { "orEllipse", "or" },
        { "multi-document", "document" },
        { "note2", "note" },
        { "card", "card" },
        { "cube", "cube" },
        { "actor", "actor" },
        { "umlActor", "actor" },
        { "person", "actor" },
        { "user", "user" },
        { "folder", "package" },
        { "component", "component" },
        { "module", "component" },
        { "trapezoid", "trapezoid" },
        { "cross", "cross" },
        { "singleArrow", "arrowR" },
        { "doubleArrow", "arrowH" },
        { "star", "star5" },
        { "pentagon", "pentagon" },
        { "octagon", "octagon" },
        { "octagon2", "octagon" },
        { "router", "router" },
        { "firewall", "firewall" },
        { "server", "server" },
        { "desktop_pc", "computer" },
        { "pc", "computer" },
        { "laptop", "laptop" },
        { "printer", "printer" },
        { "switch", "switchnet" },
        { "hub", "hub" },
        { "load_balancer", "loadbalancer" },
        { "mobile", "mobile" },
        { "lambda", "awsLambda" },
        { "lambda_function", "awsLambda" },
        { "rds", "awsRds" },
        { "s3", "awsS3" },
        { "bucket", "awsS3" },
        { "ec2", "awsEc2" },
        { "sqs", "queue" },
        { "queue", "queue" },
        { "vpc", "vpc" },
    };
    return kNames;
}

// BPMN events and gateways say what they are in other style keys than the shape name.
QString bpmnKey(const QString& name, const DrawioStyle& style)
{
    // Both names cover events and gateways alike. A symbol ending in "Gw" makes a gateway, and it
    // is checked before the outline. Otherwise the outline picks the event: outline=end gives
    // bpmnEnd, and any outline other than end, standard or none gives bpmnInter.
    if (name == QLatin1String("mxgraph.bpmn.event") || name == QLatin1String("mxgraph.bpmn.shape")) {
        const QString outline = style.value("outline");
        if (style.value("symbol").endsWith(QLatin1String("Gw")))
            return style.value("symbol") == QLatin1String("parallelGw") ? QStringLiteral("bpmnGatewayP")
                                                                        : QStringLiteral("bpmnGateway");
        if (outline == QLatin1String("end"))
            return QStringLiteral("bpmnEnd");
        if (outline == QLatin1String("standard") || outline.isEmpty())
            return QStringLiteral("bpmnStart");
        return QStringLiteral("bpmnInter");
    }
    if (name == QLatin1String("mxgraph.bpmn.gateway2"))
        return style.value("gwType") == QLatin1String("parallel") ? QStringLiteral("bpmnGatewayP")
                                                                  : QStringLiteral("bpmnGateway");
    if (name == QLatin1String("mxgraph.bpmn.data"))
        return QStringLiteral("bpmnData");
    // Empty means no BPMN rule applies, and the caller goes on to its other tables.
    return {};
}

} // namespace

DrawioStyle parseDrawioStyle(const QString& style)
{
    DrawioStyle out;
    // Example: "ellipse;whiteSpace=wrap;" gives the name ellipse and the value whiteSpace=wrap.
    // Empty parts from doubled or trailing semicolons are skipped.
    for (const QString& part : style.split(';', Qt::SkipEmptyParts)) {
        // Split at the first "=", so a value may itself hold "=" signs. A repeated key keeps its
        // last value, because insert replaces the earlier one.
        const qsizetype eq = part.indexOf('=');
        if (eq < 0)
            out.names.insert(part.trimmed());
        else
            out.values.insert(part.left(eq).trimmed(), part.mid(eq + 1).trimmed());
    }
    return out;
}

QString dioShape(const QString& key)
{
    static const QHash<QString, QString> kShapes = [] {
        QHash<QString, QString> h;
        for (const auto& [key, name] : kWriterShapes)
            h.insert(QLatin1String(key), QLatin1String(name));
        return h;
    }();
    // A key the table lacks gives an empty string.
    return kShapes.value(key);
}

QString shapeKeyStyle(const QString& key)
{
    static const QRegularExpression kPlainKey(QStringLiteral("^[A-Za-z0-9_]+$"));
    const QString name = dioShape(key);
    // The key's draw.io name is read back through shapeKeyForDrawioStyle. "circle" goes out as
    // ellipse and reads back as "ellipse", so it needs the entry. "stadium" goes out as terminator
    // and reads back as itself, so it needs none. A key with no draw.io name reads back as "rect",
    // so of those keys only "rect" itself needs nothing.
    const bool namedAlike
        = shapeKeyForDrawioStyle(parseDrawioStyle(name.isEmpty() ? QString() : "shape=" + name)) == key;
    // A key with any character outside letters, digits and underscore gets no entry, so a ";" or
    // "=" in a key can never break the style string this is appended to. An empty key gets none
    // either.
    return namedAlike || !kPlainKey.match(key).hasMatch() ? QString() : "lumoraShape=" + key + ";";
}

QString shapeKeyForDrawioStyle(const DrawioStyle& style)
{
    // An explicit entry wins over everything else the style says.
    if (!style.value("lumoraShape").isEmpty())
        return style.value("lumoraShape");
    // The inverse of the writer's table; where keys share a draw.io name the first wins.
    static const QHash<QString, QString> kInverse = [] {
        QHash<QString, QString> h;
        // Example: ellipse, circle and usecase all go out as "ellipse". ellipse comes first in the
        // table, so the name reads back as ellipse.
        for (const auto& [key, name] : kWriterShapes)
            if (!h.contains(QLatin1String(name)))
                h.insert(QLatin1String(name), QLatin1String(key));
        return h;
    }();
    // The shape value is tried first, then the bare names in the fixed order below. The first
    // candidate that any rule matches decides, so "ellipse;shape=cloud" gives cloud.
    QStringList candidates;
    if (!style.value("shape").isEmpty())
        candidates.append(style.value("shape"));
    for (const char* bare : { "ellipse", "rhombus", "triangle", "cloud", "text", "swimlane", "image" })
        if (style.names.contains(QLatin1String(bare)))
            candidates.append(QLatin1String(bare));
    for (const QString& name : std::as_const(candidates)) {
        // text has no entry in any table and is returned as its own key.
        if (name == QLatin1String("text"))
            return QStringLiteral("text");
        if (kInverse.contains(name))
            return kInverse.value(name);
        const QString bpmn = bpmnKey(name, style);
        if (!bpmn.isEmpty())
            return bpmn;
        if (drawioNames().contains(name))
            return drawioNames().value(name);
        // Stencils: mxgraph.<family>.<name>, sometimes with a resource icon naming it.
        QString last = name.section('.', -1);
        // Example: shape=mxgraph.family.resourceIcon;resIcon=mxgraph.family.queue gives the last
        // part "queue" and then the key queue. prIcon is read only when resIcon is absent.
        if (last == QLatin1String("resourceIcon") || last == QLatin1String("productIcon"))
            last = style.value("resIcon", style.value("prIcon")).section('.', -1);
        // The writer's names count for a last part only under the mxgraph. prefix, while the other
        // table takes the last part of any dotted name: mxgraph.flowchart.decision gives decision,
        // which gives diamond.
        if (kInverse.contains(last) && name.startsWith(QLatin1String("mxgraph.")))
            return kInverse.value(last);
        if (drawioNames().contains(last))
            return drawioNames().value(last);
    }
    // Reached when no candidate matches, an empty style included. rounded=1 gives round; any other
    // value, or none, gives rect.
    return style.isOn("rounded") ? QStringLiteral("round") : QStringLiteral("rect");
}
