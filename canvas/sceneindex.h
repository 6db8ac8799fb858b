#pragma once

#include "diagram.h"
#include "spatialgrid.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLineF>
#include <QList>
#include <QRectF>

// Where each element of a diagram draws, in canvas units, kept current as the diagram
// changes: paints ask it what reaches into the area they paint, hit tests what lies under
// the pointer, and every change tells which areas it repaints. A connector's area holds
// its arrow heads, end dots and label, a node's its artwork strokes and selection marks.
class SceneIndex {
public:
    explicit SceneIndex(const Diagram& diagram);

    // Everything afresh from the diagram; labels are measured in the font.
    void rebuild(const QFont& font);
    const QFont& font() const { return m_font; }

    // Each change of the diagram, told right after it happened, brings the index up to
    // date and returns the areas whose drawing it changed: what elements covered before
    // and cover now.
    QList<QRectF> nodeInserted(int node);
    QList<QRectF> nodeRemoved(int node);
    QList<QRectF> nodeChanged(int node);
    QList<QRectF> edgeInserted(int edge);
    QList<QRectF> edgeRemoved(int edge);
    QList<QRectF> edgeChanged(int edge);

    QRectF areaOfNode(int node) const { return m_nodes.rect(node); }
    QRectF areaOfEdge(int edge) const { return m_edges.rect(edge); }
    QList<int> nodesIn(const QRectF& area) const { return m_nodes.query(area); }
    QList<int> edgesIn(const QRectF& area) const { return m_edges.query(area); }
    qsizetype costOf(const QRectF& area) const { return m_nodes.costOf(area) + m_edges.costOf(area); }
    // The drawn segment of a connector whose ends are both nodes.
    const QLineF& line(int edge) const { return m_lines.at(edge); }
    bool drawn(int edge) const { return m_edges.rect(edge).isValid(); }

    // The topmost node whose box holds p, and the topmost drawn connector passing near
    // it; -1 for none.
    int nodeAt(const QPointF& p) const;
    int edgeAt(const QPointF& p) const;

private:
    QRectF nodeArea(int node) const;
    QRectF edgeArea(int edge);
    // Rebuilds after a change that can move connector ends; the connectors whose area
    // changed join the areas.
    void rebuildAndCompare(QList<QRectF>& areas);

    const Diagram& m_diagram;
    QFont m_font;
    QFontMetricsF m_metrics;
    SpatialGrid m_nodes;
    SpatialGrid m_edges;
    QList<QLineF> m_lines;
    // The connectors drawn from or to each node, and what each connector's ends were
    // when indexed.
    QList<QList<int>> m_edgesOfNode;
    QList<EdgeEnds> m_ends;
    QList<QString> m_nodeIds;
};
