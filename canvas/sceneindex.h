#pragma once

#include "connectorpath.h"
#include "diagram.h"
#include "orthogonalrouter.h"
#include "spatialgrid.h"

#include <QFont>
#include <QFontMetricsF>
#include <QList>
#include <QMultiHash>
#include <QRectF>

// Where each element of a diagram draws, in canvas units, kept current as the diagram
// changes: paints ask it what reaches into the area they paint, hit tests what lies under
// the pointer, and every change tells which areas it repaints. A connector's area holds
// its arrow heads, end dots and label, a node's its artwork strokes and selection marks.
//
// It also keeps each connector's path: an orthogonal connector is routed around the nodes
// near it, which the index finds for the router, and routed again when a node moves into,
// out of or along its way.
class SceneIndex : private RouteObstacles {
public:
    explicit SceneIndex(const Diagram& diagram);

    // Everything afresh from the diagram; labels are measured in the font.
    void rebuild(const QFont& font);
    const QFont& font() const { return m_font; }

    // Each change of the diagram, told right after it happened, brings the index up to
    // date and returns the areas whose drawing it changed: what elements covered before
    // and cover now. Only the elements the change touched are measured again, so an edit
    // costs the same in a large diagram as in a small one.
    QList<QRectF> nodeInserted(int node);
    QList<QRectF> nodeRemoved(int node);
    QList<QRectF> nodeChanged(int node);
    QList<QRectF> edgeInserted(int edge);
    QList<QRectF> edgeRemoved(int edge);
    QList<QRectF> edgeChanged(int edge);

    QRectF areaOfNode(int node) const { return m_nodes.rect(node); }
    QRectF areaOfEdge(int edge) const { return m_edges.rect(edge); }
    // What a drawn connector covers without the room its pen, heads and dots take: its
    // path and its label's text. Empty for a connector not drawn.
    QRectF contentOfEdge(int edge) const;
    QList<int> nodesIn(const QRectF& area) const { return m_nodes.query(area); }
    QList<int> edgesIn(const QRectF& area) const;
    qsizetype costOf(const QRectF& area) const { return m_nodes.costOf(area) + m_edges.costOf(area); }
    // The path a drawn connector is drawn along; empty for one not drawn.
    const ConnectorPath& line(int edge) const { return m_edgeEntries.at(m_edges.keyOf(edge)).path; }
    bool drawn(int edge) const { return m_edges.rect(edge).isValid(); }

    // The topmost node whose box holds p, and the topmost drawn connector passing near
    // it; -1 for none.
    int nodeAt(const QPointF& p) const;
    int edgeAt(const QPointF& p) const;

private:
    // Elements are kept under the keys of their grids, which stay while the element does,
    // so records coming or going before them renumber nothing here.
    struct NodeEntry {
        QString id;
        // The keys of the connectors drawn from or to the node.
        QList<int> edges;
    };
    struct EdgeEntry {
        QString from;
        QString to;
        // The keys of the nodes the ends name, -1 for a name no node carries or a loose end.
        int fromNode = -1;
        int toNode = -1;
        ConnectorPath path;
    };

    QRectF nodeArea(int node) const;
    // Whether the connector's path, or its label, reaches into the area.
    bool edgeReaches(int edge, const QRectF& area) const;
    // Also lays the connector's path into the entry.
    QRectF edgeArea(EdgeEntry& entry, const DiagramEdge& record) const;
    void shapesIn(const QRectF& area, QList<RouteObstacle>& found) const override;
    // Routes again the routed connectors passing through the places, where a node came, went
    // or changed, besides the node's own connectors.
    void rerouteThrough(const QList<QRectF>& places, int nodeKey, QList<QRectF>& areas);
    // The key of the last node carrying the id, as the diagram resolves names; -1 for none.
    int nodeCarrying(const QString& id) const;
    void resolve(EdgeEntry& entry) const;
    // Files a connector with the nodes it ends at, or under the names none carries.
    void attach(int edgeKey);
    void detach(int edgeKey);
    // Resolves a connector's names afresh after a node took or gave up an id; a connector
    // now drawn elsewhere adds its areas.
    void reresolve(int edgeKey, QList<QRectF>& areas);
    // A node starts carrying an id: connectors naming it may end at it now.
    void claim(int nodeKey, const QString& id, QList<QRectF>& areas);
    // A node stops carrying its id: its connectors go to an earlier twin or end nowhere.
    void release(int nodeKey, QList<QRectF>& areas);
    void redrawEdgesOf(int nodeKey, QList<QRectF>& areas);

    const Diagram& m_diagram;
    QFont m_font;
    QFontMetricsF m_metrics;
    SpatialGrid m_nodes;
    SpatialGrid m_edges;
    QList<NodeEntry> m_nodeEntries;
    QList<EdgeEntry> m_edgeEntries;
    QMultiHash<QString, int> m_nodesById;
    // Connectors under each end name no node carries.
    QMultiHash<QString, int> m_dangling;
};
