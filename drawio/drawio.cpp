#include "drawio.h"

#include "drawioshapes.h"
#include "shapesvg.h"

#include <QHash>
#include <QJsonObject>

#include <cmath>
#include <optional>

namespace {

bool isXmlChar(char16_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD);
}

// Every value that lands in an attribute goes through here, ids and colours included: records
// come from files and from the service, and one stray quote or control character would leave
// draw.io with a document it cannot open. Characters XML cannot carry at all are dropped.
QString attr(const QString& s)
{
    QString kept;
    kept.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
            kept += c;
            kept += s.at(++i);
        } else if (isXmlChar(c.unicode())) {
            kept += c;
        }
    }
    // XML readers turn a raw line break or tab inside an attribute into a space, draw.io
    // among them, so the text's own ones go out as character references.
    return esc(kept)
        .replace('\n', QLatin1String("&#10;"))
        .replace('\r', QLatin1String("&#13;"))
        .replace('\t', QLatin1String("&#9;"));
}

// draw.io geometry is whole numbers while the canvas stores real ones: round to the nearest
// (halves away from zero), and never write an exponent, a fraction or "-0".
QString whole(double v)
{
    if (!std::isfinite(v))
        v = 0;
    return QString::number(std::round(v) + 0.0, 'f', 0);
}

QString vertexCell(const DiagramNode& node)
{
    const QString name = dioShape(node.shape());
    QString style = name.isEmpty() ? QStringLiteral("rounded=0;whiteSpace=wrap;html=1;")
                                   : "shape=" + name + ";whiteSpace=wrap;html=1;";
    style += "fillColor=" + node.fill() + ";strokeColor=" + node.stroke() + ";" + shapeKeyStyle(node.shape());
    if (node.container())
        style += QLatin1String("container=1;");
    // A node without a size goes out as the canvas draws it, not as an invisible cell.
    const QRectF& box = node.box();
    return "<mxCell id=\"" + attr(node.id()) + "\" value=\"" + attr(node.text()) + "\" style=\"" + attr(style)
        + "\" vertex=\"1\" parent=\"1\"><mxGeometry x=\"" + whole(box.x()) + "\" y=\"" + whole(box.y())
        + "\" width=\"" + whole(box.width()) + "\" height=\"" + whole(box.height())
        + "\" as=\"geometry\"/></mxCell>";
}

QString fraction(double v)
{
    return QString::number(v, 'g', 10);
}

QString mxPoint(const QPointF& p, const char* as = nullptr)
{
    return "<mxPoint x=\"" + whole(p.x()) + "\" y=\"" + whole(p.y()) + "\""
        + (as ? QString(" as=\"%1\"").arg(QLatin1String(as)) : QString()) + "/>";
}

QString drawioHead(ArrowHead head)
{
    static const char* const kNames[] = { "none", "classic", "open", "diamond", "oval" };
    return QLatin1String(kNames[int(head)]);
}

// draw.io's style for a connector's routing, fixed ends and heads; a connector without
// routing members goes out as it always did.
QString routingStyle(const DiagramEdge& edge)
{
    if (!edge.routed())
        return QString();
    QString style;
    if (edge.routing() == Routing::Orthogonal)
        style += QLatin1String("edgeStyle=orthogonalEdgeStyle;");
    else if (edge.routing() == Routing::Curved)
        style += QLatin1String("curved=1;");
    if (const std::optional<QPointF> port = edge.fromPoint() ? std::nullopt : edge.fromPort())
        style += "exitX=" + fraction(port->x()) + ";exitY=" + fraction(port->y()) + ";";
    if (const std::optional<QPointF> port = edge.toPoint() ? std::nullopt : edge.toPort())
        style += "entryX=" + fraction(port->x()) + ";entryY=" + fraction(port->y()) + ";";
    return style;
}

QString edgeCell(const DiagramEdge& edge)
{
    const QString& arrow = edge.arrow();
    const QString heads = edge.routed()
        ? "endArrow=" + drawioHead(edge.endArrow()) + ";startArrow=" + drawioHead(edge.startArrow()) + ";"
        : "endArrow=" + QString(arrow == "none" ? "none" : "classic") + ";"
            + (arrow == "both" ? "startArrow=classic;" : "");
    const QString style = heads + "dashed=" + (edge.dash() == "solid" ? "0" : "1") + ";"
        + (edge.dash() == "dotted" ? "dashPattern=1 4;" : "") + "strokeColor=" + edge.colour() + ";"
        + routingStyle(edge) + "html=1;";
    // Loose ends name no cell; their points go in the geometry.
    QString ends;
    if (!edge.fromPoint())
        ends += " source=\"" + attr(edge.from()) + "\"";
    if (!edge.toPoint())
        ends += " target=\"" + attr(edge.to()) + "\"";
    QString geometry;
    if (const std::optional<QPointF> point = edge.fromPoint())
        geometry += mxPoint(*point, "sourcePoint");
    if (const std::optional<QPointF> point = edge.toPoint())
        geometry += mxPoint(*point, "targetPoint");
    if (!edge.waypoints().isEmpty()) {
        geometry += QLatin1String("<Array as=\"points\">");
        for (const QPointF& waypoint : edge.waypoints())
            geometry += mxPoint(waypoint);
        geometry += QLatin1String("</Array>");
    }
    if (!edge.labelOffset().isNull())
        geometry += mxPoint(edge.labelOffset(), "offset");
    // The label's place runs from -1 at the source to 1 at the target.
    const QString along
        = edge.labelPosition() != 0.5 ? " x=\"" + fraction(edge.labelPosition() * 2 - 1) + "\"" : QString();
    return "<mxCell id=\"" + attr(edge.id()) + "\" value=\"" + attr(edge.label()) + "\" style=\""
        + attr(style) + "\" edge=\"1\" parent=\"1\"" + ends + "><mxGeometry" + along
        + " relative=\"1\" as=\"geometry\""
        + (geometry.isEmpty() ? QStringLiteral("/>") : ">" + geometry + "</mxGeometry>") + "</mxCell>";
}

} // namespace

QString toDrawio(const QString& title, const QJsonArray& nodes, const QJsonArray& edges)
{
    return toDrawio(title, DiagramRecords::fromJson(nodes, edges));
}

QString toDrawio(const QString& title, const DiagramRecords& records)
{
    QString cells = QStringLiteral("<mxCell id=\"0\"/><mxCell id=\"1\" parent=\"0\"/>");
    // Containers first: draw.io draws in document order, and they lie under everything else.
    for (const bool containers : { true, false })
        for (const DiagramNode& node : records.nodes)
            if (node.container() == containers)
                cells += vertexCell(node);
    for (const DiagramEdge& edge : records.edges)
        cells += edgeCell(edge);
    return "<mxfile host=\"LumoraDraw\"><diagram name=\"" + attr(title) + "\"><mxGraphModel><root>" + cells
        + "</root></mxGraphModel></diagram></mxfile>";
}
