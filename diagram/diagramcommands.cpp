/*
 * Each step of a Diagram's undo history keeps the records it adds, replaces or removes, together
 * with their list positions. redo and undo replay the step through the diagram's insert, remove
 * and replace methods at those positions. Positions stay valid because QUndoStack undoes and
 * redoes in strict order. Consecutive edits of one node under one nonzero gesture collapse into a
 * single step through QUndoStack's merge. A node delete takes its connectors out before the node
 * and puts them back after it.
 */
#include "diagramcommands.h"

#include "diagram.h"

namespace {

// The merge id QUndoStack compares before offering a merge; only EditNodeCommand returns it.
constexpr int kEditNodeId = 1;

} // namespace

AddNodeCommand::AddNodeCommand(Diagram* diagram, qsizetype at, const DiagramNode& node, const QString& text)
    : QUndoCommand(text)
    , m_diagram(diagram)
    , m_at(at)
    , m_node(node)
{ }

void AddNodeCommand::redo()
{
    m_diagram->insertNode(m_at, m_node);
}

void AddNodeCommand::undo()
{
    m_diagram->removeNode(m_at);
}

AddEdgeCommand::AddEdgeCommand(Diagram* diagram, qsizetype at, const DiagramEdge& edge)
    : QUndoCommand(QStringLiteral("Connect"))
    , m_diagram(diagram)
    , m_at(at)
    , m_edge(edge)
{ }

void AddEdgeCommand::redo()
{
    m_diagram->insertEdge(m_at, m_edge);
}

void AddEdgeCommand::undo()
{
    m_diagram->removeEdge(m_at);
}

// m_before is read from the diagram here, before the push runs redo, so undo restores the record
// as it stood when the step was made.
EditNodeCommand::EditNodeCommand(
    Diagram* diagram, qsizetype at, const DiagramNode& after, const QString& text, int gesture)
    : QUndoCommand(text)
    , m_diagram(diagram)
    , m_at(at)
    , m_before(diagram->nodes().at(at))
    , m_after(after)
    , m_gesture(gesture)
{ }

void EditNodeCommand::redo()
{
    m_diagram->replaceNode(m_at, m_after);
}

void EditNodeCommand::undo()
{
    m_diagram->replaceNode(m_at, m_before);
}

int EditNodeCommand::id() const
{
    return kEditNodeId;
}

// QUndoStack offers only a command with the same id, which makes the static_cast land on an
// EditNodeCommand. The merged step keeps this command's m_before and takes the newer m_after, so
// undoing a drag returns to its start. Gesture 0 never merges.
bool EditNodeCommand::mergeWith(const QUndoCommand* other)
{
    const auto* next = static_cast<const EditNodeCommand*>(other);
    if (m_gesture == 0 || next->m_gesture != m_gesture || next->m_at != m_at)
        return false;
    m_after = next->m_after;
    return true;
}

EditEdgeCommand::EditEdgeCommand(
    Diagram* diagram, qsizetype at, const DiagramEdge& after, const QString& text)
    : QUndoCommand(text)
    , m_diagram(diagram)
    , m_at(at)
    , m_before(diagram->edges().at(at))
    , m_after(after)
{ }

void EditEdgeCommand::redo()
{
    m_diagram->replaceEdge(m_at, m_after);
}

void EditEdgeCommand::undo()
{
    m_diagram->replaceEdge(m_at, m_before);
}

DeleteCommand::DeleteCommand(Diagram* diagram, const QString& text)
    : QUndoCommand(text)
    , m_diagram(diagram)
{ }

DeleteCommand* DeleteCommand::node(Diagram* diagram, qsizetype at)
{
    auto* command = new DeleteCommand(diagram, QStringLiteral("Delete shape"));
    command->m_nodeAt = at;
    command->m_node = diagram->nodes().at(at);
    // Connectors go by the deleted node's id, not by where they resolve: one that named
    // it but ended at a later twin would otherwise hang on a removed id.
    const QString& id = command->m_node.id();
    // The scan runs in ascending index order, which keeps m_edges sorted as redo and undo require.
    const QList<DiagramEdge>& edges = diagram->edges();
    for (qsizetype i = 0; i < edges.size(); ++i)
        if (edges.at(i).from() == id || edges.at(i).to() == id)
            command->m_edges.append({ i, edges.at(i) });
    return command;
}

DeleteCommand* DeleteCommand::edge(Diagram* diagram, qsizetype at)
{
    auto* command = new DeleteCommand(diagram, QStringLiteral("Delete connector"));
    command->m_edges.append({ at, diagram->edges().at(at) });
    return command;
}

// Edges are removed from the highest position down, so removing one never shifts a position still
// to come. With edges at 2 and 5, removing 5 and then 2 leaves both positions right; the node goes
// last.
void DeleteCommand::redo()
{
    for (qsizetype i = m_edges.size() - 1; i >= 0; --i)
        m_diagram->removeEdge(m_edges.at(i).first);
    if (m_nodeAt >= 0)
        m_diagram->removeNode(m_nodeAt);
}

// This mirrors redo. The node goes back first, then the edges in ascending order, and each lands
// at its old position because every lower one is already back.
void DeleteCommand::undo()
{
    if (m_nodeAt >= 0)
        m_diagram->insertNode(m_nodeAt, m_node);
    for (const auto& [at, edge] : qAsConst(m_edges))
        m_diagram->insertEdge(at, edge);
}
