/*
 * Holds the document's records and two lookups rebuilt only when read after a change: node index
 * by id, and the node indices each edge joins, each guarded by a current flag. The private raw
 * changes apply an edit, clear only the flags the edit can make stale, and emit the matching
 * signal; reads go through indexIds() or resolveEnds(), which rebuild on demand. load() replaces
 * everything and clears the history.
 */
#include "diagram.h"

#include "diagramgeometry.h"
#include "shapeobstacles.h"

#include <optional>

Diagram::Diagram(QObject* parent)
    : QObject(parent)
{
    // Set while the stack is still empty, since QUndoStack takes a limit only then.
    m_history.setUndoLimit(kHistoryLimit);
}

void Diagram::load(const QJsonArray& nodes, const QJsonArray& edges)
{
    // Cleared first, so that no kept command refers to indices of the old records.
    m_history.clear();
    m_records = DiagramRecords::fromJson(nodes, edges);
    m_rowsCurrent = false;
    m_endsCurrent = false;
    emit reset();
}

int Diagram::nodeIndex(const QString& id) const
{
    indexIds();
    // Later twins overwrite earlier ones in indexIds(): ids a, b, a give "a" the index 2.
    return m_rows.value(id, -1);
}

EdgeEnds Diagram::ends(qsizetype edge) const
{
    resolveEnds();
    // The edge must be a valid index.
    return m_ends.at(edge);
}

int Diagram::nodeAt(const QPointF& p) const
{
    return topNodeAt(m_records.nodes, p);
}

int Diagram::edgeAt(const QPointF& p) const
{
    // The shapes are filed for routing only when an orthogonal connector needs them.
    const ShapeObstacles none({});
    std::optional<ShapeObstacles> shapes;
    // Last first, so the topmost edge wins.
    for (qsizetype i = m_records.edges.size() - 1; i >= 0; --i) {
        // Filed once, and only when the first orthogonal connector needs it.
        if (m_records.edges.at(i).routing() == Routing::Orthogonal && !shapes)
            shapes.emplace(m_records.nodes);
        if (pathOf(i, shapes ? *shapes : none).near(p))
            return int(i);
    }
    return -1;
}

ConnectorPath Diagram::pathOf(qsizetype edge, const RouteObstacles& shapes) const
{
    const DiagramEdge& record = m_records.edges.at(edge);
    const EdgeEnds nodes = ends(edge);
    const std::optional<QPointF> fromPoint = record.fromPoint();
    const std::optional<QPointF> toPoint = record.toPoint();
    if ((nodes.from < 0 && !fromPoint) || (nodes.to < 0 && !toPoint))
        return ConnectorPath();
    const auto box = [&](int node, const std::optional<QPointF>& point) {
        // A loose end is a box of no size at its point.
        return point ? QRectF(*point, QSizeF(0, 0)) : m_records.nodes.at(node).box();
    };
    return connectorPath(record, box(nodes.from, fromPoint), box(nodes.to, toPoint), shapes);
}

void Diagram::insertNode(qsizetype at, const DiagramNode& node)
{
    m_records.nodes.insert(at, node);
    // A node added on top takes its id from any earlier twin, which a scan would also find.
    if (m_rowsCurrent && at == m_records.nodes.size() - 1)
        m_rows.insert(node.id(), int(at));
    else
        m_rowsCurrent = false;
    // Edges may name the new id.
    m_endsCurrent = false;
    emit nodeInserted(int(at));
}

void Diagram::removeNode(qsizetype at)
{
    m_records.nodes.removeAt(at);
    // Removing a node shifts the indices of every node after it.
    m_rowsCurrent = false;
    m_endsCurrent = false;
    emit nodeRemoved(int(at));
}

void Diagram::replaceNode(qsizetype at, const DiagramNode& node)
{
    // Moves, resizes and restyles keep the id; only a changed id moves the lookups.
    if (m_records.nodes.at(at).id() != node.id()) {
        m_rowsCurrent = false;
        m_endsCurrent = false;
    }
    m_records.nodes.replace(at, node);
    emit nodeChanged(int(at));
}

void Diagram::insertEdge(qsizetype at, const DiagramEdge& edge)
{
    m_records.edges.insert(at, edge);
    m_endsCurrent = false;
    emit edgeInserted(int(at));
}

void Diagram::removeEdge(qsizetype at)
{
    m_records.edges.removeAt(at);
    m_endsCurrent = false;
    emit edgeRemoved(int(at));
}

void Diagram::replaceEdge(qsizetype at, const DiagramEdge& edge)
{
    const DiagramEdge& old = m_records.edges.at(at);
    // Ends depend only on the from and to ids.
    if (old.from() != edge.from() || old.to() != edge.to())
        m_endsCurrent = false;
    m_records.edges.replace(at, edge);
    emit edgeChanged(int(at));
}

void Diagram::indexIds() const
{
    if (m_rowsCurrent)
        return;
    m_rows.clear();
    m_rows.reserve(m_records.nodes.size());
    for (qsizetype i = 0; i < m_records.nodes.size(); ++i)
        m_rows.insert(m_records.nodes.at(i).id(), int(i));
    m_rowsCurrent = true;
}

void Diagram::resolveEnds() const
{
    if (m_endsCurrent)
        return;
    // Ends are resolved through the id index, so it must be current first.
    indexIds();
    m_ends.clear();
    m_ends.reserve(m_records.edges.size());
    for (const DiagramEdge& edge : m_records.edges)
        m_ends.append({ m_rows.value(edge.from(), -1), m_rows.value(edge.to(), -1) });
    m_endsCurrent = true;
}

bool Diagram::idTaken(const QString& id) const
{
    if (nodeIndex(id) >= 0)
        return true;
    // Edge ids share one space with node ids; edges are scanned, not indexed.
    for (const DiagramEdge& edge : m_records.edges)
        if (edge.id() == id)
            return true;
    return false;
}
