#pragma once

#include "diagramrecords.h"

#include <QList>
#include <QPair>
#include <QUndoCommand>

class Diagram;

// The steps of a diagram's history. Each keeps the records it replaces, so undoing a step
// gives back the exact JSON it changed, members no code knows included. Records are
// named by position: the history is linear, so when a step is undone or redone the
// document is exactly as it was when the step was made.

class AddNodeCommand : public QUndoCommand {
public:
    AddNodeCommand(Diagram* diagram, qsizetype at, const DiagramNode& node, const QString& text);
    void redo() override;
    void undo() override;

private:
    Diagram* m_diagram;
    qsizetype m_at;
    DiagramNode m_node;
};

class AddEdgeCommand : public QUndoCommand {
public:
    AddEdgeCommand(Diagram* diagram, qsizetype at, const DiagramEdge& edge);
    void redo() override;
    void undo() override;

private:
    Diagram* m_diagram;
    qsizetype m_at;
    DiagramEdge m_edge;
};

// A change of one node's record: a move, a resize, a new text, colour or font size. The
// steps of one drag gesture merge into one command.
class EditNodeCommand : public QUndoCommand {
public:
    EditNodeCommand(
        Diagram* diagram, qsizetype at, const DiagramNode& after, const QString& text, int gesture = 0);
    void redo() override;
    void undo() override;
    int id() const override;
    bool mergeWith(const QUndoCommand* other) override;

private:
    Diagram* m_diagram;
    qsizetype m_at;
    DiagramNode m_before;
    DiagramNode m_after;
    int m_gesture;
};

class EditEdgeCommand : public QUndoCommand {
public:
    EditEdgeCommand(Diagram* diagram, qsizetype at, const DiagramEdge& after, const QString& text);
    void redo() override;
    void undo() override;

private:
    Diagram* m_diagram;
    qsizetype m_at;
    DiagramEdge m_before;
    DiagramEdge m_after;
};

// Deletes a node with every edge naming its id, or one edge alone.
class DeleteCommand : public QUndoCommand {
public:
    static DeleteCommand* node(Diagram* diagram, qsizetype at);
    static DeleteCommand* edge(Diagram* diagram, qsizetype at);
    void redo() override;
    void undo() override;

private:
    DeleteCommand(Diagram* diagram, const QString& text);

    Diagram* m_diagram;
    qsizetype m_nodeAt = -1;
    DiagramNode m_node;
    // The edges removed, by their position before the delete, in ascending order.
    QList<QPair<qsizetype, DiagramEdge>> m_edges;
};
