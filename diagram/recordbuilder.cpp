/*
 * Fills a DiagramNode or DiagramEdge one member per call. Each method sets one member and returns
 * the builder, so calls chain, and node() or edge() hands back the record built so far. Every
 * number passes through rounded() on its way in: box, font size, line width, ports, loose points,
 * waypoints, label place and offset. Text, flags and enum values go in as given.
 */
#include "recordbuilder.h"

#include <cmath>

namespace {

// Scales to ten-thousandths, rounds to the nearest with halves away from zero, and scales back.
// For example, 12.000000000000002 becomes 120000.00000000002, then 120000, then 12. The result is
// still a double, so 0.1 stays the nearest binary value to it.
double rounded(double v)
{
    return std::round(v * 1e4) / 1e4;
}

// Each coordinate is rounded on its own.
QPointF rounded(const QPointF& p)
{
    return QPointF(rounded(p.x()), rounded(p.y()));
}

} // namespace

NodeBuilder::NodeBuilder(const QString& id, const QString& shape, const QRectF& box)
{
    m_node.setId(id);
    m_node.setShape(shape);
    // Position and size are rounded apart, so the right edge x + width may differ by up to 0.0001
    // from rounding x + width itself. A negative width is kept as given.
    m_node.setPosition(QPointF(rounded(box.x()), rounded(box.y())));
    m_node.setSize(QSizeF(rounded(box.width()), rounded(box.height())));
}

NodeBuilder& NodeBuilder::text(const QString& text)
{
    m_node.setText(text);
    return *this;
}

NodeBuilder& NodeBuilder::fill(const QString& colour)
{
    m_node.setFill(colour);
    return *this;
}

NodeBuilder& NodeBuilder::stroke(const QString& colour)
{
    m_node.setStroke(colour);
    return *this;
}

NodeBuilder& NodeBuilder::fontSize(double size)
{
    m_node.setFontSize(rounded(size));
    return *this;
}

NodeBuilder& NodeBuilder::container()
{
    m_node.setContainer(true);
    return *this;
}

EdgeBuilder::EdgeBuilder(const QString& id, const QString& from, const QString& to)
{
    m_edge.setId(id);
    m_edge.setFrom(from);
    m_edge.setTo(to);
}

EdgeBuilder& EdgeBuilder::label(const QString& label)
{
    m_edge.setLabel(label);
    return *this;
}

EdgeBuilder& EdgeBuilder::colour(const QString& colour)
{
    m_edge.setColour(colour);
    return *this;
}

EdgeBuilder& EdgeBuilder::width(double width)
{
    m_edge.setWidth(rounded(width));
    return *this;
}

EdgeBuilder& EdgeBuilder::dash(const QString& dash)
{
    m_edge.setDash(dash);
    return *this;
}

EdgeBuilder& EdgeBuilder::arrow(const QString& arrow)
{
    m_edge.setArrow(arrow);
    return *this;
}

EdgeBuilder& EdgeBuilder::routing(Routing routing)
{
    m_edge.setRouting(routing);
    return *this;
}

EdgeBuilder& EdgeBuilder::fromPort(const QPointF& port)
{
    // A port is a fraction across the box, so four decimals turn 1/3 into 0.3333.
    m_edge.setFromPort(rounded(port));
    return *this;
}

EdgeBuilder& EdgeBuilder::toPort(const QPointF& port)
{
    m_edge.setToPort(rounded(port));
    return *this;
}

EdgeBuilder& EdgeBuilder::fromPoint(const QPointF& point)
{
    // A loose end's point gets the same rounding as node geometry, so equal points stay equal.
    m_edge.setFromPoint(rounded(point));
    return *this;
}

EdgeBuilder& EdgeBuilder::toPoint(const QPointF& point)
{
    m_edge.setToPoint(rounded(point));
    return *this;
}

// Every waypoint is rounded in order, and count and duplicates are kept. Reserving first spares
// the list from regrowing.
EdgeBuilder& EdgeBuilder::waypoints(const QList<QPointF>& waypoints)
{
    QList<QPointF> kept;
    kept.reserve(waypoints.size());
    for (const QPointF& waypoint : waypoints)
        kept.append(rounded(waypoint));
    m_edge.setWaypoints(kept);
    return *this;
}

EdgeBuilder& EdgeBuilder::labelPosition(double position)
{
    // The label place is rounded like every other number, even though it is a fraction along the
    // line rather than a length.
    m_edge.setLabelPosition(rounded(position));
    return *this;
}

EdgeBuilder& EdgeBuilder::labelOffset(const QPointF& offset)
{
    m_edge.setLabelOffset(rounded(offset));
    return *this;
}

EdgeBuilder& EdgeBuilder::startArrow(ArrowHead head)
{
    m_edge.setStartArrow(head);
    return *this;
}

EdgeBuilder& EdgeBuilder::endArrow(ArrowHead head)
{
    m_edge.setEndArrow(head);
    return *this;
}
