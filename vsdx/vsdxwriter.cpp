#include "vsdxwriter.h"

#include "artworkgeometry.h"
#include "connectorpath.h"
#include "diagramgeometry.h"
#include "shapeobstacles.h"
#include "shapesvg.h"
#include "vsdxpackage.h"
#include "zipwriter.h"

#include <QColor>
#include <QHash>
#include <QJsonObject>
#include <QPointF>
#include <QXmlStreamWriter>
#include <optional>

namespace {

// The canvas draws dashes 4 and gaps 2 line widths long, dots 1 with gaps 2. Of Visio's
// patterns as other readers draw them, "short dash" (3, 2) and "dense dot" (1, 2) come
// closest; Visio's plain dash (6, 3) and dot (1, 3) leave visibly longer gaps.
int linePattern(const QString& dash)
{
    if (dash == QLatin1String("dashed"))
        return 9;
    return dash == QLatin1String("dotted") ? 10 : 1;
}

constexpr double kPxPerInch = 96.0;
constexpr double kPageMargin = 40.0; // canvas units around the drawing
constexpr double kLabelSize = 12.0; // canvas units; the canvas draws labels in the widget font
const QString kNodeTextColour = QStringLiteral("#1f2430");

QString num(double v)
{
    return QString::number(v, 'g', 15);
}

QString colourOr(const QString& text, const QString& fallback)
{
    const QColor c = QColor::fromString(text);
    return c.isValid() ? c.name() : fallback;
}

// Where the page sits on the canvas: its top-left corner in canvas units and its size.
struct PageFrame {
    double originX = 0;
    double originY = 0;
    double width = 1600;
    double height = 1200;
    double inX(double px) const { return (px - originX) / kPxPerInch; }
    double inY(double py) const { return (height - (py - originY)) / kPxPerInch; }
};

PageFrame pageFrame(const QList<DiagramNode>& nodes)
{
    // The page covers at least the canvas sheet, so the drawing sits on the page where it
    // sits on the canvas; content left of or above the sheet moves the page origin.
    double minX = 0, minY = 0, maxX = 1600, maxY = 1200;
    for (const DiagramNode& node : nodes) {
        const QRectF& b = node.box();
        minX = std::min({ minX, b.x() - kPageMargin, b.x() + b.width() - kPageMargin });
        minY = std::min({ minY, b.y() - kPageMargin, b.y() + b.height() - kPageMargin });
        maxX = std::max({ maxX, b.x() + kPageMargin, b.x() + b.width() + kPageMargin });
        maxY = std::max({ maxY, b.y() + kPageMargin, b.y() + b.height() + kPageMargin });
    }
    PageFrame f;
    f.originX = minX < 0 ? std::floor(minX) : 0;
    f.originY = minY < 0 ? std::floor(minY) : 0;
    f.width = maxX - f.originX;
    f.height = maxY - f.originY;
    return f;
}

class PageWriter {
public:
    PageWriter(QXmlStreamWriter& xml, const PageFrame& frame)
        : m_xml(xml)
        , m_frame(frame)
    { }

    int writeNode(const DiagramNode& node);
    // A connector along its path; a sheet of -1 is a loose end, glued to nothing.
    int writeEdge(const DiagramEdge& edge, const ConnectorPath& path, int fromSheet, int toSheet);

private:
    void cell(const QString& n, double v, const QString& f = {})
    {
        m_xml.writeStartElement("Cell");
        m_xml.writeAttribute("N", n);
        m_xml.writeAttribute("V", num(v));
        if (!f.isEmpty())
            m_xml.writeAttribute("F", f);
        m_xml.writeEndElement();
    }
    void cell(const QString& n, const QString& v, const QString& unit = {})
    {
        m_xml.writeStartElement("Cell");
        m_xml.writeAttribute("N", n);
        m_xml.writeAttribute("V", v);
        if (!unit.isEmpty())
            m_xml.writeAttribute("U", unit);
        m_xml.writeEndElement();
    }
    void startShape(int id, const QString& type)
    {
        m_xml.writeStartElement("Shape");
        m_xml.writeAttribute("ID", QString::number(id));
        m_xml.writeAttribute("Type", type);
        m_xml.writeAttribute("LineStyle", "0");
        m_xml.writeAttribute("FillStyle", "0");
        m_xml.writeAttribute("TextStyle", "0");
    }
    void transform(double pinX, double pinY, double w, double h)
    {
        cell("PinX", pinX);
        cell("PinY", pinY);
        cell("Width", w);
        cell("Height", h);
        cell("LocPinX", w / 2, "Width*0.5");
        cell("LocPinY", h / 2, "Height*0.5");
        cell("Angle", 0.0);
    }
    void lineCells(const QString& colour, double widthPx, int pattern)
    {
        cell("LineColor", colour);
        cell("LineWeight", widthPx / kPxPerInch);
        cell("LinePattern", pattern);
    }
    void fillCells(const QString& colour, bool filled)
    {
        cell("FillForegnd", colour);
        cell("FillPattern", filled ? 1 : 0);
    }
    void textBlock(const QString& colour, double sizePx)
    {
        cell("VerticalAlign", 1);
        for (const char* margin : { "LeftMargin", "RightMargin", "TopMargin", "BottomMargin" })
            cell(margin, 0.0);
        section("Character");
        row("IX", "0");
        cell("Font", QStringLiteral("Arial"));
        cell("Color", colour);
        cell("Size", sizePx / kPxPerInch);
        m_xml.writeEndElement();
        m_xml.writeEndElement();
        section("Paragraph");
        row("IX", "0");
        cell("HorzAlign", 1);
        m_xml.writeEndElement();
        m_xml.writeEndElement();
    }
    void userCells(const QList<std::pair<QString, QString>>& values)
    {
        section("User");
        for (const auto& [name, value] : values) {
            row("N", name);
            cell("Value", xmlSafeText(value), "STR");
            m_xml.writeEndElement();
        }
        m_xml.writeEndElement();
    }
    void section(const QString& n, int ix = -1)
    {
        m_xml.writeStartElement("Section");
        m_xml.writeAttribute("N", n);
        if (ix >= 0)
            m_xml.writeAttribute("IX", QString::number(ix));
    }
    void row(const QString& key, const QString& value, const QString& type = {})
    {
        m_xml.writeStartElement("Row");
        if (!type.isEmpty())
            m_xml.writeAttribute("T", type);
        m_xml.writeAttribute(key, value);
    }
    void geometry(const QList<GeometrySection>& sections)
    {
        for (int i = 0; i < sections.size(); ++i) {
            const GeometrySection& s = sections.at(i);
            section("Geometry", i);
            cell("NoFill", s.noFill ? 1 : 0);
            cell("NoLine", s.noLine ? 1 : 0);
            cell("NoShow", 0);
            for (int r = 0; r < s.rows.size(); ++r) {
                row("IX", QString::number(r + 1), s.rows.at(r).type);
                for (const auto& [n, v] : s.rows.at(r).cells)
                    cell(n, v);
                m_xml.writeEndElement();
            }
            m_xml.writeEndElement();
        }
    }
    void text(const QString& t)
    {
        m_xml.writeStartElement("Text");
        // Readers drop the one line break Visio ends its texts with; a text that really
        // ends in one gets a second so that it survives.
        m_xml.writeCharacters(t.endsWith('\n') ? t + '\n' : t);
        m_xml.writeEndElement();
    }
    void writeLayer(const ArtworkLayer& layer, double w, double h);
    void writeArtworkText(const ArtworkText& t, double w, double h);

    QXmlStreamWriter& m_xml;
    const PageFrame& m_frame;
    int m_nextId = 1;
};

void PageWriter::writeLayer(const ArtworkLayer& layer, double w, double h)
{
    startShape(m_nextId++, "Shape");
    transform(w / 2, h / 2, w, h);
    fillCells(layer.fill.isEmpty() ? QStringLiteral("#ffffff") : colourOr(layer.fill, "#ffffff"),
        !layer.fill.isEmpty());
    lineCells(layer.stroke.isEmpty() ? QStringLiteral("#000000") : colourOr(layer.stroke, "#334155"),
        layer.strokeWidth, layer.stroke.isEmpty() ? 0 : (layer.dashed ? 2 : 1));
    geometry(layer.sections);
    m_xml.writeEndElement();
}

void PageWriter::writeArtworkText(const ArtworkText& t, double w, double h)
{
    // The SVG anchor is the middle of the baseline; the box is centred on the glyphs.
    const double boxH = t.size * 1.2;
    const double centreY = t.y - t.size * 0.35;
    startShape(m_nextId++, "Shape");
    transform(t.x / kPxPerInch, (h - centreY) / kPxPerInch, w / kPxPerInch, boxH / kPxPerInch);
    fillCells(QStringLiteral("#ffffff"), false);
    cell("LinePattern", 0);
    textBlock(colourOr(t.colour, "#334155"), t.size);
    text(xmlSafeText(t.text));
    m_xml.writeEndElement();
}

int PageWriter::writeNode(const DiagramNode& node)
{
    const QString& key = node.shape();
    const QRectF& b = node.box();
    const QString& fill = node.fill();
    const QString& stroke = node.stroke();
    const Artwork art = key == QLatin1String("text")
        ? Artwork()
        : artworkGeometry(shapeInnerSvg(key, b.width(), b.height(), fill, stroke), b.width(), b.height());
    // One paint that is the node's own fits one shape; anything else needs sub-shapes, so
    // that the node shape itself can carry the node's colours.
    const bool ownPaint = art.layers.size() == 1
        && (art.layers[0].fill.isEmpty() || art.layers[0].fill == fill)
        && (art.layers[0].stroke.isEmpty() || art.layers[0].stroke == stroke);
    const bool group = (art.layers.size() > 1 || !art.texts.isEmpty() || !ownPaint) && !art.layers.isEmpty();
    const double W = b.width() / kPxPerInch, H = b.height() / kPxPerInch;

    const int id = m_nextId++;
    startShape(id, group ? "Group" : "Shape");
    transform(m_frame.inX(b.x() + b.width() / 2), m_frame.inY(b.y() + b.height() / 2), W, H);
    const QString fillHex = colourOr(fill, "#ffffff");
    const QString strokeHex = colourOr(stroke, "#334155");
    const ArtworkLayer* only = art.layers.size() == 1 && !group ? &art.layers.first() : nullptr;
    // The node shape carries the node's colours even when its artwork lives in sub-shapes
    // or leaves the fill or outline off.
    if (key == QLatin1String("text")) {
        fillCells(fillHex, false);
        lineCells(strokeHex, 2, 0);
    } else if (only) {
        fillCells(only->fill.isEmpty() ? fillHex : colourOr(only->fill, fillHex), !only->fill.isEmpty());
        lineCells(only->stroke.isEmpty() ? strokeHex : colourOr(only->stroke, strokeHex), only->strokeWidth,
            only->stroke.isEmpty() ? 0 : (only->dashed ? 2 : 1));
    } else {
        fillCells(fillHex, true);
        lineCells(strokeHex, 2, 1);
    }
    textBlock(key == QLatin1String("text") ? strokeHex : kNodeTextColour, node.fontSize());
    QList<std::pair<QString, QString>> user { { "lumoraId", node.id() }, { "lumoraShape", key },
        { "lumoraFill", fill }, { "lumoraStroke", stroke } };
    // Visio's own mark of a container, which its readers (ours too) know.
    if (node.container())
        user.append(std::pair<QString, QString>("msvStructureType", "Container"));
    userCells(user);
    if (only)
        geometry(only->sections);
    const QString& t = node.text();
    if (!t.isEmpty())
        text(xmlSafeText(t));
    if (group) {
        m_xml.writeStartElement("Shapes");
        for (const ArtworkLayer& layer : art.layers)
            writeLayer(layer, W, H);
        for (const ArtworkText& at : art.texts)
            writeArtworkText(at, b.width(), b.height());
        m_xml.writeEndElement();
    }
    m_xml.writeEndElement();
    return id;
}

int PageWriter::writeEdge(const DiagramEdge& edge, const ConnectorPath& path, int fromSheet, int toSheet)
{
    const QPointF p1 = path.points.first();
    const QPointF p2 = path.points.last();
    const double bx = m_frame.inX(p1.x()), by = m_frame.inY(p1.y());
    const double ex = m_frame.inX(p2.x()), ey = m_frame.inY(p2.y());
    const double w = ex - bx, h = ey - by;
    const QString colour = colourOr(edge.colour(), "#334155");
    const QString& dash = edge.dash();
    const QString& arrow = edge.arrow();
    const QString label = xmlSafeText(edge.label());

    const int id = m_nextId++;
    startShape(id, "Shape");
    cell("PinX", (bx + ex) / 2, "GUARD((BeginX+EndX)/2)");
    cell("PinY", (by + ey) / 2, "GUARD((BeginY+EndY)/2)");
    cell("Width", w, "GUARD(EndX-BeginX)");
    cell("Height", h, "GUARD(EndY-BeginY)");
    cell("LocPinX", w / 2, "GUARD(Width*0.5)");
    cell("LocPinY", h / 2, "GUARD(Height*0.5)");
    cell("Angle", 0.0, "GUARD(0DA)");
    // Visio keeps the ends on the glued shapes through these formulas when they move; a
    // loose end stays where it is.
    const QString beginGlue
        = fromSheet >= 0 ? QStringLiteral("_WALKGLUE(BegTrigger,EndTrigger,WalkPreference)") : QString();
    const QString endGlue
        = toSheet >= 0 ? QStringLiteral("_WALKGLUE(EndTrigger,BegTrigger,WalkPreference)") : QString();
    cell("BeginX", bx, beginGlue);
    cell("BeginY", by, beginGlue);
    cell("EndX", ex, endGlue);
    cell("EndY", ey, endGlue);
    if (fromSheet >= 0)
        cell("BegTrigger", 2, QStringLiteral("_XFTRIGGER(Sheet.%1!EventXFMod)").arg(fromSheet));
    if (toSheet >= 0)
        cell("EndTrigger", 2, QStringLiteral("_XFTRIGGER(Sheet.%1!EventXFMod)").arg(toSheet));
    cell("ObjType", 2);
    // Centre to centre as the canvas draws a straight connector, right angles for a routed one.
    cell("ShapeRouteStyle", edge.routing() == Routing::Orthogonal ? 1 : 16);
    cell("ConLineRouteExt", edge.routing() == Routing::Curved ? 2 : 1);
    cell("FillPattern", 0);
    lineCells(colour, edge.width(), linePattern(dash));
    const bool end = arrow == QLatin1String("end") || arrow == QLatin1String("both");
    cell("BeginArrow", arrow == QLatin1String("both") ? 4 : 0);
    cell("EndArrow", end ? 4 : 0);
    cell("BeginArrowSize", 2);
    cell("EndArrowSize", 2);
    if (!label.isEmpty()) {
        // A positive text box starting 10 units left of the midpoint, just above the line,
        // where the canvas puts the label (a negative box would be drawn upside down).
        const double tw = (label.size() * kLabelSize * 0.6 + 8) / kPxPerInch;
        const double th = kLabelSize * 1.4 / kPxPerInch;
        cell("TxtPinX", w / 2 - 10 / kPxPerInch + tw / 2);
        cell("TxtPinY", h / 2 + th / 2);
        cell("TxtWidth", tw);
        cell("TxtHeight", th);
        cell("TxtLocPinX", tw / 2);
        cell("TxtLocPinY", th / 2);
        cell("TxtAngle", 0.0);
    }
    textBlock(colour, kLabelSize);
    QList<std::pair<QString, QString>> user { { "lumoraId", edge.id() }, { "lumoraColor", edge.colour() },
        { "lumoraDash", dash }, { "lumoraArrow", arrow } };
    // The routing, and whether the corners are the router's (made again on reading) or the
    // user's bends.
    if (edge.routed())
        user.append({ QStringLiteral("lumoraRouting"), routingName(edge.routing()) });
    if (edge.routing() == Routing::Orthogonal && edge.waypoints().isEmpty())
        user.append({ QStringLiteral("lumoraRouted"), QStringLiteral("1") });
    userCells(user);
    // The course from the begin point, in the shape's own inches (its origin is the begin
    // point): every bend is a vertex of the line.
    section("Geometry", 0);
    cell("NoFill", 1);
    cell("NoLine", 0);
    for (qsizetype i = 0; i < path.points.size(); ++i) {
        const QPointF& p = path.points.at(i);
        row("IX", QString::number(i + 1), i == 0 ? "MoveTo" : "LineTo");
        cell("X", i == 0 ? 0.0 : m_frame.inX(p.x()) - bx);
        cell("Y", i == 0 ? 0.0 : m_frame.inY(p.y()) - by);
        m_xml.writeEndElement();
    }
    m_xml.writeEndElement();
    if (!label.isEmpty())
        text(label);
    m_xml.writeEndElement();
    return id;
}

QByteArray pagePart(const DiagramRecords& records, const PageFrame& frame)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.writeStartDocument();
    xml.writeStartElement("PageContents");
    xml.writeDefaultNamespace(vsdxNamespaces::visio);
    xml.writeNamespace(vsdxNamespaces::relationships, "r");
    xml.writeStartElement("Shapes");
    PageWriter writer(xml, frame);
    // Containers first, as they lie under everything else.
    QList<int> sheets(records.nodes.size());
    for (const bool containers : { true, false })
        for (qsizetype i = 0; i < records.nodes.size(); ++i)
            if (records.nodes.at(i).container() == containers)
                sheets[i] = writer.writeNode(records.nodes.at(i));
    QHash<QString, std::pair<int, QRectF>> sheetOfNode; // the last node with an id wins, as on the canvas
    for (qsizetype i = 0; i < records.nodes.size(); ++i)
        sheetOfNode.insert(records.nodes.at(i).id(), { sheets.at(i), records.nodes.at(i).box() });
    struct Glue {
        int connector, from, to;
    };
    QList<Glue> glue;
    const ShapeObstacles shapes(records.nodes);
    for (const DiagramEdge& edge : records.edges) {
        // An end is a node's sheet and box, or a loose point glued to nothing (-1).
        const auto endOf = [&](const QString& node,
                               const std::optional<QPointF>& point) -> std::optional<std::pair<int, QRectF>> {
            if (point)
                return std::pair<int, QRectF>(-1, QRectF(*point, QSizeF(0, 0)));
            const auto found = sheetOfNode.constFind(node);
            return found == sheetOfNode.cend() ? std::nullopt : std::optional(*found);
        };
        const auto from = endOf(edge.from(), edge.fromPoint());
        const auto to = endOf(edge.to(), edge.toPoint());
        if (!from || !to)
            continue;
        const ConnectorPath path = connectorPath(edge, from->second, to->second, shapes);
        const int id = writer.writeEdge(edge, path, from->first, to->first);
        glue.append({ id, from->first, to->first });
    }
    xml.writeEndElement();
    if (!glue.isEmpty()) {
        xml.writeStartElement("Connects");
        for (const Glue& g : glue) {
            for (const bool begin : { true, false }) {
                if ((begin ? g.from : g.to) < 0)
                    continue;
                xml.writeStartElement("Connect");
                xml.writeAttribute("FromSheet", QString::number(g.connector));
                xml.writeAttribute("FromCell", begin ? "BeginX" : "EndX");
                xml.writeAttribute("FromPart", begin ? "9" : "12");
                xml.writeAttribute("ToSheet", QString::number(begin ? g.from : g.to));
                xml.writeAttribute("ToCell", "PinX");
                xml.writeAttribute("ToPart", "3");
                xml.writeEndElement();
            }
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

} // namespace

QByteArray writeVsdx(const QString& title, const QJsonArray& nodes, const QJsonArray& edges)
{
    return writeVsdx(title, DiagramRecords::fromJson(nodes, edges));
}

QByteArray writeVsdx(const QString& title, const DiagramRecords& records)
{
    const PageFrame frame = pageFrame(records.nodes);
    VsdxPackageParts parts;
    parts.title = title;
    parts.pageWidth = frame.width / kPxPerInch;
    parts.pageHeight = frame.height / kPxPerInch;
    parts.originX = frame.originX;
    parts.originY = frame.originY;
    parts.page = pagePart(records, frame);
    return zipArchive(vsdxPackageFiles(parts));
}
