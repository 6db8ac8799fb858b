/*
 * Turns a control's request into a deferred change of one node or connector member. Each static
 * factory copies its argument into a lambda that calls one setter, and pairs it with a history
 * title built from a member word. applied() runs that lambda on a copy taken by value and returns
 * the copy, so the caller's record is untouched. The same edit can be applied to several records,
 * and it stays usable after its arguments are gone.
 */
#include "recordedit.h"

#include <utility>

// The member word is the noun a user sees, not the setter's name: stroke() titles its step "Change
// shape's line colour".
NodeEdit::NodeEdit(const QString& member, std::function<void(DiagramNode&)> apply)
    : m_title(QStringLiteral("Change shape's %1").arg(member))
    , m_apply(std::move(apply))
{ }

NodeEdit NodeEdit::text(const QString& text)
{
    // The text is captured by value, so later changes to the caller's string do not reach the
    // edit.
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
    // The size is stored unrounded. NodeBuilder::fontSize rounds it to four decimals, but an edit
    // keeps what the control gave.
    return NodeEdit(QStringLiteral("font size"), [size](DiagramNode& node) { node.setFontSize(size); });
}

NodeEdit NodeEdit::bold(bool value)
{
    return NodeEdit(QStringLiteral("bold"), [value](DiagramNode& node) { node.setBold(value); });
}

NodeEdit NodeEdit::italic(bool value)
{
    return NodeEdit(QStringLiteral("italic"), [value](DiagramNode& node) { node.setItalic(value); });
}

NodeEdit NodeEdit::underline(bool value)
{
    return NodeEdit(QStringLiteral("underline"), [value](DiagramNode& node) { node.setUnderline(value); });
}

NodeEdit NodeEdit::textColor(const QString& value)
{
    return NodeEdit(QStringLiteral("text colour"), [value](DiagramNode& node) { node.setTextColor(value); });
}

// The enum value is captured as is. textAlignName turns it into its record name by its place in
// the list of names.
NodeEdit NodeEdit::textAlign(TextAlign value)
{
    return NodeEdit(
        QStringLiteral("text alignment"), [value](DiagramNode& node) { node.setTextAlign(value); });
}

NodeEdit NodeEdit::verticalAlign(VerticalAlign value)
{
    return NodeEdit(QStringLiteral("vertical text alignment"),
        [value](DiagramNode& node) { node.setVerticalAlign(value); });
}

NodeEdit NodeEdit::wordWrap(bool value)
{
    return NodeEdit(QStringLiteral("word wrap"), [value](DiagramNode& node) { node.setWordWrap(value); });
}

// The node arrives as a copy, the setter changes that copy, and the copy is returned. Applying the
// same edit twice gives the same node.
DiagramNode NodeEdit::applied(DiagramNode node) const
{
    m_apply(node);
    return node;
}

// Connector steps share one title pattern, so a width change reads "Change connector's width".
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
    // The width goes in unrounded, unlike EdgeBuilder::width.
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

EdgeEdit EdgeEdit::routing(Routing routing)
{
    return EdgeEdit(QStringLiteral("routing"), [routing](DiagramEdge& edge) { edge.setRouting(routing); });
}

// fromNode and fromPoint share the title "start", so the history reads the same whether the end
// moved onto a node or to a loose point.
EdgeEdit EdgeEdit::fromNode(const QString& node)
{
    return EdgeEdit(QStringLiteral("start"), [node](DiagramEdge& edge) { edge.setFrom(node); });
}

EdgeEdit EdgeEdit::toNode(const QString& node)
{
    return EdgeEdit(QStringLiteral("end"), [node](DiagramEdge& edge) { edge.setTo(node); });
}

// The optional is passed to setFromPort as it stands, nullopt included.
EdgeEdit EdgeEdit::fromPort(const std::optional<QPointF>& port)
{
    return EdgeEdit(
        QStringLiteral("start connection point"), [port](DiagramEdge& edge) { edge.setFromPort(port); });
}

EdgeEdit EdgeEdit::toPort(const std::optional<QPointF>& port)
{
    return EdgeEdit(
        QStringLiteral("end connection point"), [port](DiagramEdge& edge) { edge.setToPort(port); });
}

EdgeEdit EdgeEdit::fromPoint(const QPointF& point)
{
    return EdgeEdit(QStringLiteral("start"), [point](DiagramEdge& edge) { edge.setFromPoint(point); });
}

EdgeEdit EdgeEdit::toPoint(const QPointF& point)
{
    return EdgeEdit(QStringLiteral("end"), [point](DiagramEdge& edge) { edge.setToPoint(point); });
}

// The whole list is handed to setWaypoints in one step, and titled "bends".
EdgeEdit EdgeEdit::waypoints(const QList<QPointF>& waypoints)
{
    return EdgeEdit(
        QStringLiteral("bends"), [waypoints](DiagramEdge& edge) { edge.setWaypoints(waypoints); });
}

// The label place is stored unrounded.
EdgeEdit EdgeEdit::labelPosition(double position)
{
    return EdgeEdit(
        QStringLiteral("label position"), [position](DiagramEdge& edge) { edge.setLabelPosition(position); });
}

EdgeEdit EdgeEdit::labelOffset(const QPointF& offset)
{
    return EdgeEdit(
        QStringLiteral("label offset"), [offset](DiagramEdge& edge) { edge.setLabelOffset(offset); });
}

EdgeEdit EdgeEdit::startArrow(ArrowHead head)
{
    return EdgeEdit(QStringLiteral("start arrow"), [head](DiagramEdge& edge) { edge.setStartArrow(head); });
}

EdgeEdit EdgeEdit::endArrow(ArrowHead head)
{
    return EdgeEdit(QStringLiteral("end arrow"), [head](DiagramEdge& edge) { edge.setEndArrow(head); });
}

// As with NodeEdit::applied, only the returned copy carries the change.
DiagramEdge EdgeEdit::applied(DiagramEdge edge) const
{
    m_apply(edge);
    return edge;
}
