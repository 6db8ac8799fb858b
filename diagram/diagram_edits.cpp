// Diagram: the edits, each pushed as one step of history.

#include "diagram.h"

#include "diagramcommands.h"

#include <QSizeF>
#include <algorithm>

namespace {

// The smallest box a resize leaves, per axis. A drag of (-100, -50) on a 120 by 64 node ends at 40
// by 28, not 20 by 14.
constexpr double kMinWidth = 40;
constexpr double kMinHeight = 28;

} // namespace

// The index is read before the push because QUndoStack::push runs the command's redo at once,
// which inserts the node at that position. So the returned index names the new node.
int Diagram::placeNode(const QString& shape, const QPointF& click)
{
    const qsizetype at = m_records.nodes.size();
    m_history.push(
        new AddNodeCommand(this, at, DiagramNode::created(shape, click), QStringLiteral("Place shape")));
    return int(at);
}

// Returns -1 and pushes no step when either index names no node. The edge stores the two nodes'
// ids, not their indices, so its ends stay attached when nodes are later inserted or removed.
int Diagram::connect(int fromNode, int toNode)
{
    if (!isNode(fromNode) || !isNode(toNode))
        return -1;
    const qsizetype at = m_records.edges.size();
    m_history.push(new AddEdgeCommand(
        this, at, DiagramEdge::created(m_records.nodes.at(fromNode).id(), m_records.nodes.at(toNode).id())));
    return int(at);
}

int Diagram::addEdge(const DiagramEdge& edge)
{
    const qsizetype at = m_records.edges.size();
    m_history.push(new AddEdgeCommand(this, at, edge));
    return int(at);
}

// Calls with the same nonzero gesture on the same node merge into one step (see
// EditNodeCommand::mergeWith), so a whole drag undoes at once. delta is added to the node's
// current position, not to where the gesture began.
void Diagram::moveNode(int node, const QPointF& delta, int gesture)
{
    if (!isNode(node))
        return;
    DiagramNode moved = m_records.nodes.at(node);
    moved.setPosition(moved.box().topLeft() + delta);
    m_history.push(new EditNodeCommand(this, node, moved, QStringLiteral("Move shape"), gesture));
}

void Diagram::resizeNode(int node, const QSizeF& delta, int gesture)
{
    if (!isNode(node))
        return;
    DiagramNode resized = m_records.nodes.at(node);
    const QSizeF size = resized.box().size() + delta;
    // The clamp comes after the delta is added and works on each axis separately. A box loaded
    // with a negative size therefore also comes back at least 40 by 28.
    resized.setSize(QSizeF(std::max(size.width(), kMinWidth), std::max(size.height(), kMinHeight)));
    m_history.push(new EditNodeCommand(this, node, resized, QStringLiteral("Resize shape"), gesture));
}

// The saved JSON is compared before and after, so an edit that changes nothing pushes no step and
// leaves the history as it was.
void Diagram::editNode(int node, const NodeEdit& edit)
{
    if (!isNode(node))
        return;
    const DiagramNode after = edit.applied(m_records.nodes.at(node));
    if (after.json() != m_records.nodes.at(node).json())
        m_history.push(new EditNodeCommand(this, node, after, edit.title()));
}

void Diagram::editEdge(int edge, const EdgeEdit& edit)
{
    if (!isEdge(edge))
        return;
    const DiagramEdge after = edit.applied(m_records.edges.at(edge));
    if (after.json() != m_records.edges.at(edge).json())
        m_history.push(new EditEdgeCommand(this, edge, after, edit.title()));
}

// Unlike editNode, this makes no comparison: setting a member to the value it already holds still
// pushes a step.
void Diagram::setNodeMember(int node, const QString& key, const QJsonValue& value)
{
    if (!isNode(node))
        return;
    m_history.push(new EditNodeCommand(
        this, node, m_records.nodes.at(node).with(key, value), QStringLiteral("Change shape's %1").arg(key)));
}

void Diagram::setEdgeMember(int edge, const QString& key, const QJsonValue& value)
{
    if (!isEdge(edge))
        return;
    m_history.push(new EditEdgeCommand(this, edge, m_records.edges.at(edge).with(key, value),
        QStringLiteral("Change connector's %1").arg(key)));
}

void Diagram::deleteNode(int node)
{
    if (isNode(node))
        m_history.push(DeleteCommand::node(this, node));
}

void Diagram::deleteEdge(int edge)
{
    if (isEdge(edge))
        m_history.push(DeleteCommand::edge(this, edge));
}

// Random ids are drawn until idTaken rejects none. The record's other members, unknown ones
// included, are kept, and only its position is shifted by offset.
int Diagram::pasteNode(const QJsonObject& record, const QPointF& offset)
{
    QString id;
    do
        id = uid();
    while (idTaken(id));
    DiagramNode pasted(record);
    pasted.setId(id);
    pasted.setPosition(pasted.box().topLeft() + offset);
    const qsizetype at = m_records.nodes.size();
    m_history.push(new AddNodeCommand(this, at, pasted, QStringLiteral("Paste shape")));
    return int(at);
}
