/*
 * Keeps grids of node and connector areas in step with the diagram, so hit tests and repaints look
 * only at elements near a point or area. rebuild fills everything at once; after it, each of the
 * nodeInserted to edgeChanged calls updates one element and returns the canvas areas to repaint,
 * before and after. Elements have grid keys besides their list positions, translated by itemOf and
 * keyOf; per-key entries hold each connector's end names and resolved end nodes, and each node's
 * attached connectors, while connectors whose end names no node wait in m_dangling under that
 * name. Orthogonal connectors without waypoints route around shapes, so node changes also reroute
 * connectors crossing the old or new place.
 */
#include "sceneindex.h"

#include "diagramgeometry.h"
#include "diagrampaint.h"

#include <algorithm>
#include <cmath>
#include <utility>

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

// A pen of width 2 gives 2 × 0.75 + 14 = 15.5 units; a negative width counts by its size.
double connectorReach(double penWidth)
{
    // Square caps reach half the pen past the ends, diagonally up to 0.71 pens.
    return std::abs(penWidth) * 0.75 + kConnectorReach;
}

QRectF connectorBounds(const ConnectorPath& path, double penWidth)
{
    const double reach = connectorReach(penWidth);
    return path.bounds().adjusted(-reach, -reach, reach, reach);
}

// Measured with the given metrics, then grown by kLabelSlack on every side.
QRectF labelBounds(const DiagramEdge& record, const ConnectorPath& path, const QFontMetricsF& metrics)
{
    return connectorLabel(record, path, metrics)
        .box.adjusted(-kLabelSlack, -kLabelSlack, kLabelSlack, kLabelSlack);
}

// Whether an orthogonal connector's course depends on the nodes around it.
bool routedAround(const DiagramEdge& record)
{
    // Waypoints fix a course, so only these connectors are rerouted when shapes come, go or move.
    return record.routing() == Routing::Orthogonal && record.waypoints().isEmpty();
}

} // namespace

// Nothing is indexed until rebuild is called.
SceneIndex::SceneIndex(const Diagram& diagram)
    : m_diagram(diagram)
    , m_metrics(m_font)
{ }

void SceneIndex::rebuild(const QFont& font)
{
    m_font = font;
    m_metrics = QFontMetricsF(font);
    const QList<DiagramNode>& nodes = m_diagram.nodes();
    QList<QRectF> nodeAreas;
    nodeAreas.reserve(nodes.size());
    // Entries are addressed by key; right after rebuild each key equals its position.
    m_nodeEntries = QList<NodeEntry>(nodes.size());
    m_nodesById.clear();
    m_nodesById.reserve(nodes.size());
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        nodeAreas.append(nodeArea(int(i)));
        m_nodeEntries[i].id = nodes.at(i).id();
        // Ids may repeat: every node stays filed under its id, and nodeCarrying picks among them.
        m_nodesById.insert(nodes.at(i).id(), int(i));
    }
    // Nodes are filed before any connector is measured, since edgeArea maps end keys through
    // m_nodes and routing is handed this index.
    m_nodes.rebuild(nodeAreas);

    // A freshly built grid files every element under its own number.
    const QList<DiagramEdge>& edges = m_diagram.edges();
    QList<QRectF> edgeAreas;
    edgeAreas.reserve(edges.size());
    m_edgeEntries = QList<EdgeEntry>(edges.size());
    // Cleared here because attach refills it below.
    m_dangling.clear();
    for (qsizetype i = 0; i < edges.size(); ++i) {
        EdgeEntry& entry = m_edgeEntries[i];
        entry.from = edges.at(i).from();
        entry.to = edges.at(i).to();
        resolve(entry);
        edgeAreas.append(edgeArea(entry, edges.at(i)));
        attach(int(i));
    }
    m_edges.rebuild(edgeAreas);
}

QRectF SceneIndex::nodeArea(int node) const
{
    return m_diagram.nodes().at(node).box().normalized().adjusted(
        -kNodeReach, -kNodeReach, kNodeReach, kNodeReach);
}

QRectF SceneIndex::edgeArea(EdgeEntry& entry, const DiagramEdge& record) const
{
    const std::optional<QPointF> fromPoint = record.fromPoint();
    const std::optional<QPointF> toPoint = record.toPoint();
    // A connector is drawn only when each end has a node or a fixed point; otherwise its path is
    // cleared and its area is empty.
    if ((entry.fromNode < 0 && !fromPoint) || (entry.toNode < 0 && !toPoint)) {
        entry.path = ConnectorPath();
        return QRectF();
    }
    const QList<DiagramNode>& nodes = m_diagram.nodes();
    const auto box = [&](int node, const std::optional<QPointF>& point) {
        // A fixed point wins over a node for its end, taken as a zero-size box.
        return point ? QRectF(*point, QSizeF(0, 0)) : nodes.at(m_nodes.itemOf(node)).box();
    };
    entry.path = connectorPath(record, box(entry.fromNode, fromPoint), box(entry.toNode, toPoint), *this);
    QRectF area = connectorBounds(entry.path, record.width());
    if (!record.label().isEmpty())
        area |= labelBounds(record, entry.path, m_metrics);
    return area;
}

// The grid gives candidates only; each normalized box is then tested against the area itself.
void SceneIndex::shapesIn(const QRectF& area, QList<RouteObstacle>& found) const
{
    const QList<DiagramNode>& nodes = m_diagram.nodes();
    for (int node : m_nodes.query(area)) {
        const QRectF box = nodes.at(node).box().normalized();
        if (box.intersects(area))
            found.append({ box, nodes.at(node).container() });
    }
}

// Remeasures routed-around connectors whose area meets any place, adding old and new areas; those
// attached to nodeKey are skipped because the caller handles them, and -1 skips none.
void SceneIndex::rerouteThrough(const QList<QRectF>& places, int nodeKey, QList<QRectF>& areas)
{
    const QList<int>& own = nodeKey >= 0 ? m_nodeEntries.at(nodeKey).edges : QList<int>();
    QList<int> passing;
    for (const QRectF& place : places)
        passing += m_edges.query(place);
    std::sort(passing.begin(), passing.end());
    // A connector found through several places is rerouted once.
    passing.erase(std::unique(passing.begin(), passing.end()), passing.end());
    for (int edge : passing) {
        const DiagramEdge& record = m_diagram.edges().at(edge);
        const int key = m_edges.keyOf(edge);
        if (!routedAround(record) || own.contains(key))
            continue;
        areas.append(m_edges.rect(edge));
        m_edges.update(edge, edgeArea(m_edgeEntries[key], record));
        areas.append(m_edges.rect(edge));
    }
}

// Unlike its grid area, this holds only what the connector occupies, without pen reach or label
// slack; an undrawn connector gives an empty rectangle.
QRectF SceneIndex::contentOfEdge(int edge) const
{
    if (!drawn(edge))
        return QRectF();
    const ConnectorPath& path = line(edge);
    QRectF content = path.bounds();
    const DiagramEdge& record = m_diagram.edges().at(edge);
    if (!record.label().isEmpty())
        content |= connectorLabel(record, path, m_metrics).box;
    return content;
}

QList<int> SceneIndex::edgesIn(const QRectF& area) const
{
    // A connector's area is the rectangle around all it draws; a long slanted one draws
    // on a small part of it only, so its segment is checked too.
    QList<int> edges = m_edges.query(area);
    const QRectF normal = area.normalized();
    edges.removeIf([&](int edge) { return !edgeReaches(edge, normal); });
    return edges;
}

// The label test includes the edges, so a zero-size area, such as a point, on or inside the label
// counts; QRectF::intersects needs an overlap of non-zero size.
bool SceneIndex::edgeReaches(int edge, const QRectF& area) const
{
    const DiagramEdge& record = m_diagram.edges().at(edge);
    const ConnectorPath& path = line(edge);
    if (path.meets(area, connectorReach(record.width())))
        return true;
    if (record.label().isEmpty())
        return false;
    const QRectF label = labelBounds(record, path, m_metrics);
    return label.left() <= area.right() && area.left() <= label.right() && label.top() <= area.bottom()
        && area.top() <= label.bottom();
}

// Among the keys sharing the id, returns the one at the highest list position, so the last node
// wins as in a scan; -1 when none carries it.
int SceneIndex::nodeCarrying(const QString& id) const
{
    int key = -1;
    auto [it, end] = m_nodesById.equal_range(id);
    for (; it != end; ++it) {
        if (key < 0 || m_nodes.itemOf(*it) > m_nodes.itemOf(key))
            key = *it;
    }
    return key;
}

void SceneIndex::resolve(EdgeEntry& entry) const
{
    entry.fromNode = nodeCarrying(entry.from);
    // A loop resolves once, so both ends get the same key.
    entry.toNode = entry.to == entry.from ? entry.fromNode : nodeCarrying(entry.to);
}

// Files the connector under each end's node, or under the end's name in m_dangling; a loop is
// filed once, and detach mirrors this, so it must run before from, to or the end nodes change.
void SceneIndex::attach(int edgeKey)
{
    const EdgeEntry& entry = m_edgeEntries.at(edgeKey);
    auto file = [&](int node, const QString& name) {
        if (node >= 0)
            m_nodeEntries[node].edges.append(edgeKey);
        else
            m_dangling.insert(name, edgeKey);
    };
    file(entry.fromNode, entry.from);
    if (entry.to != entry.from)
        file(entry.toNode, entry.to);
}

void SceneIndex::detach(int edgeKey)
{
    const EdgeEntry& entry = m_edgeEntries.at(edgeKey);
    auto unfile = [&](int node, const QString& name) {
        if (node >= 0)
            m_nodeEntries[node].edges.removeOne(edgeKey);
        else
            m_dangling.remove(name, edgeKey);
    };
    unfile(entry.fromNode, entry.from);
    if (entry.to != entry.from)
        unfile(entry.toNode, entry.to);
}

// Resolves again against the current id table; only when an end lands on another node, or on none,
// is the connector refiled and remeasured. m_nodesById must already show the change.
void SceneIndex::reresolve(int edgeKey, QList<QRectF>& areas)
{
    EdgeEntry& entry = m_edgeEntries[edgeKey];
    EdgeEntry now = entry;
    resolve(now);
    if (now.fromNode == entry.fromNode && now.toNode == entry.toNode)
        return;
    detach(edgeKey);
    entry.fromNode = now.fromNode;
    entry.toNode = now.toNode;
    attach(edgeKey);
    const int edge = m_edges.itemOf(edgeKey);
    areas.append(m_edges.rect(edge));
    m_edges.update(edge, edgeArea(entry, m_diagram.edges().at(edge)));
    areas.append(m_edges.rect(edge));
}

void SceneIndex::claim(int nodeKey, const QString& id, QList<QRectF>& areas)
{
    // Connectors naming the id end at the node carrying it so far, or nowhere.
    const int carrier = nodeCarrying(id);
    // A copy, because reresolve detaches connectors from the carrier's list or m_dangling while
    // this loop runs.
    const QList<int> naming = carrier >= 0 ? m_nodeEntries.at(carrier).edges : m_dangling.values(id);
    // Filed before reresolving, so a new node later in the list takes the connectors: with the
    // carrier at position 3, a node at 5 takes them, while one at 1 leaves them in place.
    m_nodesById.insert(id, nodeKey);
    for (int edgeKey : naming)
        reresolve(edgeKey, areas);
}

void SceneIndex::release(int nodeKey, QList<QRectF>& areas)
{
    NodeEntry& entry = m_nodeEntries[nodeKey];
    // The id goes first, so reresolve finds a twin or nothing; exchange empties the list, so
    // detach has nothing left to remove here.
    m_nodesById.remove(entry.id, nodeKey);
    const QList<int> edges = std::exchange(entry.edges, {});
    for (int edgeKey : edges)
        reresolve(edgeKey, areas);
}

void SceneIndex::redrawEdgesOf(int nodeKey, QList<QRectF>& areas)
{
    // Each connector attached to the node is remeasured against its current box, adding the old
    // and new areas.
    for (int edgeKey : m_nodeEntries.at(nodeKey).edges) {
        const int edge = m_edges.itemOf(edgeKey);
        areas.append(m_edges.rect(edge));
        m_edges.update(edge, edgeArea(m_edgeEntries[edgeKey], m_diagram.edges().at(edge)));
        areas.append(m_edges.rect(edge));
    }
}

QList<QRectF> SceneIndex::nodeInserted(int node)
{
    m_nodes.insert(node, nodeArea(node));
    const int key = m_nodes.keyOf(node);
    // The entry list grows with the grid's key count, and the key's entry is overwritten whatever
    // it held.
    if (m_nodeEntries.size() < m_nodes.keyCount())
        m_nodeEntries.resize(m_nodes.keyCount());
    const QString& id = m_diagram.nodes().at(node).id();
    m_nodeEntries[key] = { id, {} };
    QList<QRectF> areas { m_nodes.rect(node) };
    claim(key, id, areas);
    rerouteThrough({ m_nodes.rect(node) }, key, areas);
    return areas;
}

QList<QRectF> SceneIndex::nodeRemoved(int node)
{
    QList<QRectF> areas { m_nodes.rect(node) };
    const QRectF before = m_nodes.rect(node);
    const int key = m_nodes.keyOf(node);
    // The node leaves the grid before its connectors are reresolved and others rerouted, so
    // routing no longer meets it.
    m_nodes.remove(node);
    release(key, areas);
    m_nodeEntries[key] = {};
    rerouteThrough({ before }, -1, areas);
    return areas;
}

QList<QRectF> SceneIndex::nodeChanged(int node)
{
    const QRectF before = m_nodes.rect(node);
    QList<QRectF> areas { before };
    m_nodes.update(node, nodeArea(node));
    areas.append(m_nodes.rect(node));
    const int key = m_nodes.keyOf(node);
    const QString& id = m_diagram.nodes().at(node).id();
    // The old and new node areas are both in areas; an id change moves connectors as the comment
    // below says, and then the node's own connectors and those crossing either place are
    // remeasured.
    if (id != m_nodeEntries.at(key).id) {
        // Connectors may leave the node for a twin of its old id, or come from the new one's.
        release(key, areas);
        m_nodeEntries[key].id = id;
        claim(key, id, areas);
    }
    redrawEdgesOf(key, areas);
    rerouteThrough({ before, m_nodes.rect(node) }, key, areas);
    return areas;
}

QList<QRectF> SceneIndex::edgeInserted(int edge)
{
    const DiagramEdge& record = m_diagram.edges().at(edge);
    EdgeEntry entry;
    entry.from = record.from();
    entry.to = record.to();
    resolve(entry);
    // Resolved and measured before insertion, so the grid gets the full area.
    m_edges.insert(edge, edgeArea(entry, record));
    const int key = m_edges.keyOf(edge);
    if (m_edgeEntries.size() < m_edges.keyCount())
        m_edgeEntries.resize(m_edges.keyCount());
    m_edgeEntries[key] = entry;
    attach(key);
    return { m_edges.rect(edge) };
}

QList<QRectF> SceneIndex::edgeRemoved(int edge)
{
    const QRectF before = m_edges.rect(edge);
    const int key = m_edges.keyOf(edge);
    // Detached before its entry is cleared, since detach reads the ends recorded there.
    detach(key);
    m_edgeEntries[key] = {};
    m_edges.remove(edge);
    return { before };
}

QList<QRectF> SceneIndex::edgeChanged(int edge)
{
    const QRectF before = m_edges.rect(edge);
    const int key = m_edges.keyOf(edge);
    EdgeEntry& entry = m_edgeEntries[key];
    const DiagramEdge& record = m_diagram.edges().at(edge);
    // Refiled only when an end name changed; otherwise it is just remeasured.
    if (record.from() != entry.from || record.to() != entry.to) {
        detach(key);
        entry.from = record.from();
        entry.to = record.to();
        resolve(entry);
        attach(key);
    }
    m_edges.update(edge, edgeArea(entry, record));
    return { before, m_edges.rect(edge) };
}

int SceneIndex::nodeAt(const QPointF& p) const
{
    const QList<int> near = m_nodes.query(QRectF(p, QSizeF(0, 0)));
    const QList<DiagramNode>& nodes = m_diagram.nodes();
    // Containers are drawn under everything else and hit after it.
    int container = -1;
    // Candidates are walked from the back; the first non-container holding p wins, and the first
    // container seen is the fallback: inside container 0 and shape 4 gives 4, inside container 0
    // alone gives 0.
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
    // Walked from the back; the first candidate whose line is near p wins, and -1 means none.
    for (auto it = near.crbegin(); it != near.crend(); ++it) {
        if (line(*it).near(p))
            return *it;
    }
    return -1;
}
