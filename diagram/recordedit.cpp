#include "recordedit.h"

#include <utility>

NodeEdit::NodeEdit(const QString& member, std::function<void(DiagramNode&)> apply)
    : m_title(QStringLiteral("Change shape's %1").arg(member))
    , m_apply(std::move(apply))
{ }

NodeEdit NodeEdit::text(const QString& text)
{
    return NodeEdit(QStringLiteral("text"), [text](DiagramNode& node) { node.setText(text); });
}

NodeEdit NodeEdit::fill(const QString& colour)
{
    return NodeEdit(QStringLiteral("fill"), [colour](DiagramNode& node) { node.setFill(colour); });
}

NodeEdit NodeEdit::stroke(const QString& colour)
{
    return NodeEdit(QStringLiteral("line colour"), [colour](DiagramNode& node) { node.setStroke(colour); });
}

NodeEdit NodeEdit::fontSize(double size)
{
    return NodeEdit(QStringLiteral("font size"), [size](DiagramNode& node) { node.setFontSize(size); });
}

DiagramNode NodeEdit::applied(DiagramNode node) const
{
    m_apply(node);
    return node;
}

EdgeEdit::EdgeEdit(const QString& member, std::function<void(DiagramEdge&)> apply)
    : m_title(QStringLiteral("Change connector's %1").arg(member))
    , m_apply(std::move(apply))
{ }

EdgeEdit EdgeEdit::label(const QString& label)
{
    return EdgeEdit(QStringLiteral("label"), [label](DiagramEdge& edge) { edge.setLabel(label); });
}

EdgeEdit EdgeEdit::colour(const QString& colour)
{
    return EdgeEdit(QStringLiteral("colour"), [colour](DiagramEdge& edge) { edge.setColour(colour); });
}

EdgeEdit EdgeEdit::width(double width)
{
    return EdgeEdit(QStringLiteral("width"), [width](DiagramEdge& edge) { edge.setWidth(width); });
}

EdgeEdit EdgeEdit::dash(const QString& dash)
{
    return EdgeEdit(QStringLiteral("line style"), [dash](DiagramEdge& edge) { edge.setDash(dash); });
}

EdgeEdit EdgeEdit::arrow(const QString& arrow)
{
    return EdgeEdit(QStringLiteral("arrows"), [arrow](DiagramEdge& edge) { edge.setArrow(arrow); });
}

DiagramEdge EdgeEdit::applied(DiagramEdge edge) const
{
    m_apply(edge);
    return edge;
}
