// Diagram: the edits, each pushed as one step of history.

#include "diagram.h"

#include "diagramcommands.h"

#include <QSizeF>
#include <algorithm>

namespace {

constexpr double kMinWidth = 40;
constexpr double kMinHeight = 28;

} // namespace

int Diagram::placeNode(const QString& shape, const QPointF& click)
{
    const qsizetype at = m_records.nodes.size();
    m_history.push(
        new AddNodeCommand(this, at, DiagramNode::created(shape, click), QStringLiteral("Place shape")));
    return int(at);
}

int Diagram::connect(int fromNode, int toNode)
{
    if (!isNode(fromNode) || !isNode(toNode))
        return -1;
    const qsizetype at = m_records.edges.size();
    m_history.push(new AddEdgeCommand(
        this, at, DiagramEdge::created(m_records.nodes.at(fromNode).id(), m_records.nodes.at(toNode).id())));
    return int(at);
}

void Diagram::moveNode(int node, const QPointF& delta, int gesture)
{
    if (!isNode(node))
        return;
    const DiagramNode& old = m_records.nodes.at(node);
    const DiagramNode moved = old.with(QStringLiteral("x"), old.box().x() + delta.x())
                                  .with(QStringLiteral("y"), old.box().y() + delta.y());
    m_history.push(new EditNodeCommand(this, node, moved, QStringLiteral("Move shape"), gesture));
}

void Diagram::resizeNode(int node, const QSizeF& delta, int gesture)
{
    if (!isNode(node))
        return;
    const DiagramNode& old = m_records.nodes.at(node);
    const DiagramNode resized
        = old.with(QStringLiteral("w"), std::max(old.box().width() + delta.width(), kMinWidth))
              .with(QStringLiteral("h"), std::max(old.box().height() + delta.height(), kMinHeight));
    m_history.push(new EditNodeCommand(this, node, resized, QStringLiteral("Resize shape"), gesture));
}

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

int Diagram::pasteNode(const QJsonObject& record, const QPointF& offset)
{
    QString id;
    do
        id = uid();
    while (idTaken(id));
    const DiagramNode copy(record);
    const DiagramNode pasted = copy.with(QStringLiteral("id"), id)
                                   .with(QStringLiteral("x"), copy.box().x() + offset.x())
                                   .with(QStringLiteral("y"), copy.box().y() + offset.y());
    const qsizetype at = m_records.nodes.size();
    m_history.push(new AddNodeCommand(this, at, pasted, QStringLiteral("Paste shape")));
    return int(at);
}
