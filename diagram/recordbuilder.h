#pragma once

#include "diagramrecords.h"

#include <QRectF>
#include <QString>

// How the draw.io and Visio importers make records: typed values in, a record out that
// holds the members given and no others, so a member an importer leaves out reads as the
// canvas default. Numbers are kept to four decimals: geometry converted from inches or
// scaled by a parent carries noise (12.000000000000002) that would make equal boxes
// differ and only lengthen the document.
class NodeBuilder {
public:
    NodeBuilder(const QString& id, const QString& shape, const QRectF& box);

    NodeBuilder& text(const QString& text);
    NodeBuilder& fill(const QString& colour);
    NodeBuilder& stroke(const QString& colour);
    NodeBuilder& fontSize(double size);
    NodeBuilder& container();

    const DiagramNode& node() const { return m_node; }

private:
    DiagramNode m_node;
};

class EdgeBuilder {
public:
    EdgeBuilder(const QString& id, const QString& from, const QString& to);

    EdgeBuilder& label(const QString& label);
    EdgeBuilder& colour(const QString& colour);
    EdgeBuilder& width(double width);
    EdgeBuilder& dash(const QString& dash);
    EdgeBuilder& arrow(const QString& arrow);
    EdgeBuilder& routing(Routing routing);
    EdgeBuilder& fromPort(const QPointF& port);
    EdgeBuilder& toPort(const QPointF& port);
    // A loose end: the end names no node and lies at the point.
    EdgeBuilder& fromPoint(const QPointF& point);
    EdgeBuilder& toPoint(const QPointF& point);
    EdgeBuilder& waypoints(const QList<QPointF>& waypoints);
    EdgeBuilder& labelPosition(double position);
    EdgeBuilder& labelOffset(const QPointF& offset);
    EdgeBuilder& startArrow(ArrowHead head);
    EdgeBuilder& endArrow(ArrowHead head);

    const DiagramEdge& edge() const { return m_edge; }

private:
    DiagramEdge m_edge;
};
