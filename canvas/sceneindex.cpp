#include "sceneindex.h"

#include "diagramgeometry.h"

#include <cmath>

namespace {

// How far a node's drawing may reach past its box: artwork strokes, the selection
// frame (3 units out) and the resize handle (6 units out), with their pens.
constexpr double kNodeReach = 8;
// How far a connector's drawing may reach past its segment besides half its pen:
// arrow heads (12 long) and the end dots of a selected connector.
constexpr double kConnectorReach = 14;
// Room around a label's measured text for the difference between the font at its
// measured size and the font drawn at the zoomed size.
constexpr double kLabelSlack = 8;

QRectF connectorBounds(const QLineF& line, double penWidth)
{
    // Square caps reach half the pen past the ends, diagonally up to 0.71 pens.
    const double reach = std::abs(penWidth) * 0.75 + kConnectorReach;
    return QRectF(line.p1(), line.p2()).normalized().adjusted(-reach, -reach, reach, reach);
}

QRectF labelBounds(const QLineF& line, const QString& label, const QFontMetricsF& metrics)
{
    const QPointF anchor((line.x1() + line.x2()) / 2 - 10, (line.y1() + line.y2()) / 2);
    return metrics.boundingRect(label).translated(anchor).adjusted(
        -kLabelSlack, -kLabelSlack, kLabelSlack, kLabelSlack);
}

} // namespace

SceneIndex::SceneIndex(const Diagram& diagram)
    : m_diagram(diagram)
    , m_metrics(m_font)
{ }

void SceneIndex::rebuild(const QFont& font)
{
    m_font = font;
    m_metrics = QFontMetricsF(font);
    const qsizetype nodeCount = m_diagram.nodes().size();
    const qsizetype edgeCount = m_diagram.edges().size();
    QList<QRectF> nodeAreas;
    nodeAreas.reserve(nodeCount);
    for (qsizetype i = 0; i < nodeCount; ++i)
        nodeAreas.append(nodeArea(int(i)));
    m_nodes.rebuild(nodeAreas);

    m_nodeIds.clear();
    m_nodeIds.reserve(nodeCount);
    for (const DiagramNode& node : m_diagram.nodes())
        m_nodeIds.append(node.id());
    m_edgesOfNode = QList<QList<int>>(nodeCount);
    m_ends = QList<EdgeEnds>(edgeCount);
    m_lines = QList<QLineF>(edgeCount);
    QList<QRectF> edgeAreas;
    edgeAreas.reserve(edgeCount);
    for (qsizetype i = 0; i < edgeCount; ++i) {
        edgeAreas.append(edgeArea(int(i)));
        const EdgeEnds ends = m_diagram.ends(i);
        m_ends[i] = ends;
        if (ends.resolved()) {
            m_edgesOfNode[ends.from].append(int(i));
            if (ends.to != ends.from)
                m_edgesOfNode[ends.to].append(int(i));
        }
    }
    m_edges.rebuild(edgeAreas);
}

QRectF SceneIndex::nodeArea(int node) const
{
    return m_diagram.nodes().at(node).box().normalized().adjusted(
        -kNodeReach, -kNodeReach, kNodeReach, kNodeReach);
}

QRectF SceneIndex::edgeArea(int edge)
{
    const EdgeEnds ends = m_diagram.ends(edge);
    if (!ends.resolved()) {
        m_lines[edge] = QLineF();
        return QRectF();
    }
    const QList<DiagramNode>& nodes = m_diagram.nodes();
    const DiagramEdge& record = m_diagram.edges().at(edge);
    const QLineF line = connectorLine(nodes.at(ends.from).box(), nodes.at(ends.to).box());
    m_lines[edge] = line;
    QRectF area = connectorBounds(line, record.width());
    if (!record.label().isEmpty())
        area |= labelBounds(line, record.label(), m_metrics);
    return area;
}

void SceneIndex::rebuildAndCompare(QList<QRectF>& areas)
{
    QList<QRectF> before;
    before.reserve(m_edges.count());
    for (int i = 0; i < m_edges.count(); ++i)
        before.append(m_edges.rect(i));
    rebuild(m_font);
    // Callers compare connectors that keep their numbers.
    if (before.size() != m_edges.count())
        return;
    for (int i = 0; i < m_edges.count(); ++i) {
        if (before.at(i) != m_edges.rect(i))
            areas << before.at(i) << m_edges.rect(i);
    }
}

QList<QRectF> SceneIndex::nodeInserted(int node)
{
    QList<QRectF> areas;
    rebuildAndCompare(areas);
    areas.append(m_nodes.rect(node));
    return areas;
}

QList<QRectF> SceneIndex::nodeRemoved(int node)
{
    QList<QRectF> areas { m_nodes.rect(node) };
    rebuildAndCompare(areas);
    return areas;
}

QList<QRectF> SceneIndex::nodeChanged(int node)
{
    QList<QRectF> areas { m_nodes.rect(node) };
    if (m_diagram.nodes().at(node).id() != m_nodeIds.at(node)) {
        // Connectors may now end at this node or leave it for a twin.
        rebuildAndCompare(areas);
        areas.append(m_nodes.rect(node));
        return areas;
    }
    m_nodes.update(node, nodeArea(node));
    areas.append(m_nodes.rect(node));
    for (int edge : m_edgesOfNode.at(node)) {
        areas.append(m_edges.rect(edge));
        m_edges.update(edge, edgeArea(edge));
        areas.append(m_edges.rect(edge));
    }
    return areas;
}

QList<QRectF> SceneIndex::edgeInserted(int edge)
{
    rebuild(m_font);
    return { m_edges.rect(edge) };
}

QList<QRectF> SceneIndex::edgeRemoved(int edge)
{
    const QRectF before = m_edges.rect(edge);
    rebuild(m_font);
    return { before };
}

QList<QRectF> SceneIndex::edgeChanged(int edge)
{
    const QRectF before = m_edges.rect(edge);
    const EdgeEnds ends = m_diagram.ends(edge);
    const EdgeEnds indexed = m_ends.at(edge);
    if (ends.from != indexed.from || ends.to != indexed.to)
        rebuild(m_font);
    else
        m_edges.update(edge, edgeArea(edge));
    return { before, m_edges.rect(edge) };
}

int SceneIndex::nodeAt(const QPointF& p) const
{
    const QList<int> near = m_nodes.query(QRectF(p, QSizeF(0, 0)));
    const QList<DiagramNode>& nodes = m_diagram.nodes();
    // Containers are drawn under everything else and hit after it.
    int container = -1;
    for (auto it = near.crbegin(); it != near.crend(); ++it) {
        if (!boxContains(nodes.at(*it).box(), p))
            continue;
        if (!nodes.at(*it).container())
            return *it;
        if (container < 0)
            container = *it;
    }
    return container;
}

int SceneIndex::edgeAt(const QPointF& p) const
{
    // A connector's area reaches further than its hit distance, so a point near it lies
    // in its area.
    const QList<int> near = m_edges.query(QRectF(p, QSizeF(0, 0)));
    for (auto it = near.crbegin(); it != near.crend(); ++it) {
        if (connectorNear(m_lines.at(*it), p))
            return *it;
    }
    return -1;
}
