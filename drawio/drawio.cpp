#include "drawio.h"

#include "drawioshapes.h"

#include "recordreaders.h"
#include "shapesvg.h"

#include <QHash>
#include <QJsonObject>

#include <cmath>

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

QString vertexCell(const QJsonObject& node)
{
    const QString name = dioShape(readString(node, "shape"));
    QString style = name.isEmpty() ? QStringLiteral("rounded=0;whiteSpace=wrap;html=1;")
                                   : "shape=" + name + ";whiteSpace=wrap;html=1;";
    style += "fillColor=" + readString(node, "fill", "#ffffff") + ";strokeColor="
        + readString(node, "stroke", "#334155") + ";" + shapeKeyStyle(readString(node, "shape"));
    return "<mxCell id=\"" + attr(readString(node, "id")) + "\" value=\"" + attr(readString(node, "text"))
        + "\" style=\"" + attr(style) + "\" vertex=\"1\" parent=\"1\"><mxGeometry x=\""
        + whole(readNumber(node, "x", 0)) + "\" y=\"" + whole(readNumber(node, "y", 0)) + "\" width=\""
        + whole(readNumber(node, "w", 0)) + "\" height=\"" + whole(readNumber(node, "h", 0))
        + "\" as=\"geometry\"/></mxCell>";
}

QString edgeCell(const QJsonObject& edge)
{
    const QString arrow = readString(edge, "arrow", "end");
    const QString style = "endArrow=" + QString(arrow == "none" ? "none" : "classic") + ";"
        + (arrow == "both" ? "startArrow=classic;" : "")
        + "dashed=" + (readString(edge, "dash", "solid") == "solid" ? "0" : "1") + ";"
        + (readString(edge, "dash") == "dotted" ? "dashPattern=1 4;" : "")
        + "strokeColor=" + readString(edge, "color", "#334155") + ";html=1;";
    return "<mxCell id=\"" + attr(readString(edge, "id")) + "\" value=\"" + attr(readString(edge, "label"))
        + "\" style=\"" + attr(style) + "\" edge=\"1\" parent=\"1\" source=\""
        + attr(readString(edge, "from")) + "\" target=\"" + attr(readString(edge, "to"))
        + "\"><mxGeometry relative=\"1\" as=\"geometry\"/></mxCell>";
}

} // namespace

QString toDrawio(const QString& title, const QJsonArray& nodes, const QJsonArray& edges)
{
    QString cells = QStringLiteral("<mxCell id=\"0\"/><mxCell id=\"1\" parent=\"0\"/>");
    for (const QJsonValue& node : nodes)
        cells += vertexCell(node.toObject());
    for (const QJsonValue& edge : edges)
        cells += edgeCell(edge.toObject());
    return "<mxfile host=\"LumoraDraw\"><diagram name=\"" + attr(title) + "\"><mxGraphModel><root>" + cells
        + "</root></mxGraphModel></diagram></mxfile>";
}
