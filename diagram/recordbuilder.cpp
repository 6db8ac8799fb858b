#include "recordbuilder.h"

#include <cmath>

namespace {

double rounded(double v)
{
    return std::round(v * 1e4) / 1e4;
}

} // namespace

NodeBuilder::NodeBuilder(const QString& id, const QString& shape, const QRectF& box)
{
    m_node.setId(id);
    m_node.setShape(shape);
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
