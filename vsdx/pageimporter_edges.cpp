#include "pageimporter.h"

#include "recordbuilder.h"

#include <QRegularExpression>
#include <QTransform>
#include <algorithm>
#include <cmath>

namespace {

constexpr double kPxPerInch = 96.0;
constexpr double kHitSlack = 2.0; // canvas units around a node that still count as on it
constexpr double kMaxInches = 1e6;

QString dashOf(int pattern)
{
    if (pattern == 3 || pattern == 10 || pattern == 17)
        return QStringLiteral("dotted");
    return pattern >= 2 ? QStringLiteral("dashed") : QStringLiteral("solid");
}

QString dashPatternClass(const QString& dash)
{
    return dash == QLatin1String("dashed") || dash == QLatin1String("dotted") ? dash
                                                                              : QStringLiteral("solid");
}

QString arrowClass(const QString& arrow)
{
    return arrow == QLatin1String("end") || arrow == QLatin1String("both") ? arrow : QStringLiteral("none");
}

} // namespace

// The shape ID a connector end is glued to: its Connect row, else the shape its trigger
// formula follows; -1 when neither says.
int PageImporter::glueTarget(const Sheet& connector, bool begin) const
{
    const auto glued = m_glue.constFind(connector.id);
    if (glued != m_glue.cend() && (begin ? glued->first : glued->second) >= 0)
        return begin ? glued->first : glued->second;
    static const QRegularExpression trigger(QStringLiteral("Sheet\\.(\\d+)!"));
    const QRegularExpressionMatch m
        = trigger.match(connector.formulas.value(begin ? "BegTrigger" : "EndTrigger"));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QList<QPointF> PageImporter::connectorBends(const Sheet& connector, const ShapeView& v) const
{
    const auto section = connector.sections.constFind(QStringLiteral("Geometry.0"));
    QTransform t;
    QSizeF size;
    QString unused;
    if (section == connector.sections.cend() || section->deleted || !localToPage(v, &t, &size, &unused))
        return {};
    QList<std::pair<int, QPointF>> corners;
    for (auto row = section->rows.cbegin(); row != section->rows.cend(); ++row) {
        if (row->deleted)
            continue;
        // Only a line of straight pieces has corners to keep; a curve goes end to end.
        if (row->type != QLatin1String("MoveTo") && row->type != QLatin1String("LineTo"))
            return {};
        bool xOk = false;
        bool yOk = false;
        const QPointF local(row->cells.value("X").toDouble(&xOk), row->cells.value("Y").toDouble(&yOk));
        if (!xOk || !yOk || !std::isfinite(local.x()) || !std::isfinite(local.y())
            || std::abs(local.x()) > kMaxInches || std::abs(local.y()) > kMaxInches)
            return {};
        corners.append({ row.key().toInt(), toCanvas(t.map(local)) });
    }
    std::sort(corners.begin(), corners.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<QPointF> bends;
    for (qsizetype i = 1; i + 1 < corners.size() && bends.size() < EdgeRouting::kMaxWaypoints; ++i)
        bends.append(corners.at(i).second);
    return bends;
}

DiagramEdge PageImporter::edgeRecord(
    const Sheet& connector, const VsdxMaster* master, EdgeEnd from, EdgeEnd to)
{
    const ShapeView v = m_resolver.view(connector, master);
    const QColor colour = m_resolver.colour(v, "LineColor", "QuickStyleLineColor");
    double width = m_resolver.number(v, "LineWeight", 2.0 / kPxPerInch) * kPxPerInch;
    if (!(width > 0) || width > 1000)
        width = 1; // Visio's hairline
    QString dash = dashOf(int(m_resolver.number(v, "LinePattern", 1.0)));
    const bool beginArrow = m_resolver.number(v, "BeginArrow", 0.0) != 0;
    const bool endArrow = m_resolver.number(v, "EndArrow", 0.0) != 0;
    QString arrow = beginArrow && endArrow
        ? QStringLiteral("both")
        : (beginArrow || endArrow ? QStringLiteral("end") : QStringLiteral("none"));
    // Our own files keep the exact texts while Visio's cells still agree with them.
    QString colourText = colour.isValid() ? colour.name() : QStringLiteral("#000000");
    const QString ownColour = sectionCell(connector, "User", "lumoraColor", "Value");
    const QColor parsedOwn = QColor::fromString(ownColour);
    if (!ownColour.isNull()
        && (parsedOwn.isValid() ? parsedOwn.name() : QStringLiteral("#334155")) == colourText)
        colourText = ownColour;
    const QString ownDash = sectionCell(connector, "User", "lumoraDash", "Value");
    const QString ownArrow = sectionCell(connector, "User", "lumoraArrow", "Value");
    if (!ownDash.isNull() && dashPatternClass(ownDash) == dash)
        dash = ownDash;
    if (!ownArrow.isNull() && arrowClass(ownArrow) == arrow)
        arrow = ownArrow;
    QList<QPointF> bends = connectorBends(connector, v);
    // The "arrow" member draws a single head at the "to" end: a connector with only a begin
    // head is turned round.
    if (beginArrow && !endArrow) {
        std::swap(from, to);
        std::reverse(bends.begin(), bends.end());
    }
    EdgeBuilder e(
        recordId(sectionCell(connector, "User", "lumoraId", "Value"), QStringLiteral("e"), connector.id),
        from.node, to.node);
    e.label(m_resolver.text(v)).colour(colourText).width(width).dash(dash).arrow(arrow);
    if (from.point)
        e.fromPoint(*from.point);
    if (to.point)
        e.toPoint(*to.point);
    // Our own files name the routing; a Visio line whose every piece runs across or down is
    // an orthogonal route through its corners.
    const QString ownRouting = sectionCell(connector, "User", "lumoraRouting", "Value");
    bool rightAngles = !bends.isEmpty();
    for (qsizetype i = 0; rightAngles && i + 1 < bends.size(); ++i)
        rightAngles = std::abs(bends.at(i).x() - bends.at(i + 1).x()) < 0.01
            || std::abs(bends.at(i).y() - bends.at(i + 1).y()) < 0.01;
    if (ownRouting == QLatin1String("curved"))
        e.routing(Routing::Curved);
    else if (ownRouting == QLatin1String("orthogonal") || (ownRouting.isNull() && rightAngles))
        e.routing(Routing::Orthogonal);
    else if (ownRouting == QLatin1String("straight"))
        e.routing(Routing::Straight);
    // A route our own files wrote around the shapes comes back to be routed again, not as
    // fixed bends.
    if (!bends.isEmpty() && sectionCell(connector, "User", "lumoraRouted", "Value").isNull())
        e.waypoints(bends);
    return e.edge();
}

void PageImporter::readGlue()
{
    for (const ConnectRow& c : m_page.connects) {
        const bool isBegin
            = c.fromCell == QLatin1String("BeginX") || (c.fromCell.isEmpty() && c.fromPart == 9);
        const bool isEnd = c.fromCell == QLatin1String("EndX") || (c.fromCell.isEmpty() && c.fromPart == 12);
        if (!isBegin && !isEnd)
            continue;
        auto it = m_glue.find(c.fromSheet);
        if (it == m_glue.end())
            it = m_glue.insert(c.fromSheet, { -1, -1 });
        (isBegin ? it->first : it->second) = c.toSheet;
    }
}

// Whether the line is drawn at all: it has a line pattern, and it is on no layer or on at
// least one layer that is both shown and printed (Visio hides a shape only when all of its
// layers are hidden).
bool PageImporter::lineVisible(const ShapeView& v) const
{
    if (m_resolver.number(v, "LinePattern", 1.0) == 0)
        return false;
    const QStringList layers = m_resolver.cell(v, "LayerMember").split(';', Qt::SkipEmptyParts);
    if (layers.isEmpty() || !m_page.pageSheet)
        return true;
    return std::any_of(layers.cbegin(), layers.cend(), [&](const QString& layer) {
        const QString ix = layer.trimmed();
        return sectionCell(*m_page.pageSheet, "Layer", ix, "Visible") != QLatin1String("0")
            && sectionCell(*m_page.pageSheet, "Layer", ix, "Print") != QLatin1String("0");
    });
}

// The label of a connector that joins no two shapes, as a free text where Visio draws it:
// around the text block's pin, which sits at the middle of the line unless moved.
bool PageImporter::labelNode(const Sheet& connector, DiagramNode* node, QString* error)
{
    const ShapeView v = m_resolver.view(connector, nullptr);
    QTransform t;
    QSizeF size;
    if (!localToPage(v, &t, &size, error))
        return false;
    const auto local = [&](const char* cell, double fallback) {
        const double d = m_resolver.number(v, QLatin1String(cell), fallback);
        return std::isfinite(d) && std::abs(d) < kMaxInches ? d : fallback;
    };
    const QPointF centre
        = toCanvas(t.map(QPointF(local("TxtPinX", size.width() / 2), local("TxtPinY", size.height() / 2))));
    const double w = std::max(std::abs(local("TxtWidth", size.width())) * m_scale * kPxPerInch, 40.0);
    const double h = std::max(std::abs(local("TxtHeight", size.height())) * m_scale * kPxPerInch, 28.0);
    const QColor colour = m_resolver.textColour(v);
    *node = NodeBuilder(recordId({}, QStringLiteral("v"), connector.id), QStringLiteral("text"),
        QRectF(centre.x() - w / 2, centre.y() - h / 2, w, h))
                .text(m_resolver.text(v))
                .fill(QStringLiteral("transparent"))
                .stroke(colour.isValid() ? colour.name() : QStringLiteral("#000000"))
                .fontSize(fontSize(v))
                .node();
    return true;
}

bool PageImporter::importEdges(QJsonArray* nodes, QJsonArray* edges, QString* error)
{
    for (const int index : std::as_const(m_connectors)) {
        const Sheet& connector = m_page.shapes[index];
        const ShapeView v = m_resolver.view(connector, nullptr);
        const bool visible = lineVisible(v);
        EdgeEnd ends[2];
        for (const bool begin : { true, false }) {
            EdgeEnd& end = ends[begin ? 0 : 1];
            const int target = glueTarget(connector, begin);
            const auto top = m_topLevelOf.constFind(target);
            if (top != m_topLevelOf.cend() && m_nodes.contains(*top)) {
                end.node = m_nodes.value(*top).id;
                continue;
            }
            // No glue recorded: the topmost node under the end point, for a line one sees.
            const double x = m_resolver.number(v, begin ? "BeginX" : "EndX", qQNaN());
            const double y = m_resolver.number(v, begin ? "BeginY" : "EndY", qQNaN());
            if (!visible || !std::isfinite(x) || !std::isfinite(y))
                continue;
            const QPointF p = toCanvas({ x, y });
            for (auto it = m_nodeOrder.crbegin(); it != m_nodeOrder.crend() && end.node.isEmpty(); ++it) {
                const NodeSlot& slot = m_nodes[*it];
                if (slot.box.adjusted(-kHitSlack, -kHitSlack, kHitSlack, kHitSlack).contains(p))
                    end.node = slot.id;
            }
            // On no shape: a loose end where the line ends.
            if (end.node.isEmpty())
                end.point = p;
        }
        const auto placed = [](const EdgeEnd& end) { return !end.node.isEmpty() || end.point; };
        if (placed(ends[0]) && placed(ends[1])) {
            edges->append(edgeRecord(connector, nullptr, ends[0], ends[1]).json());
        } else if (!m_resolver.text(v).isEmpty()) {
            DiagramNode label;
            if (!labelNode(connector, &label, error))
                return false;
            nodes->append(label.json());
        }
    }
    for (const GroupedEdge& g : std::as_const(m_groupedEdges))
        edges->append(edgeRecord(*g.connector, g.master, { m_nodes.value(g.fromTop).id, {} },
            { m_nodes.value(g.toTop).id,
                {} }).json());
    return true;
}
