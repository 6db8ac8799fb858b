#pragma once

#include "connectorpath.h"
#include "diagramrecords.h"
#include "recordedit.h"

#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QUndoStack>

// The nodes an edge joins, as indices into the node list; -1 for an end naming no node
// (a loose end names none).
struct EdgeEnds {
    int from = -1;
    int to = -1;
    bool resolved() const { return from >= 0 && to >= 0; }
};

// The open diagram: its nodes and edges in paint order, the lookups derived from them
// (nodes by id, the nodes each edge joins) and the history of its edits.
//
// Every edit is a command on the history, so it can be undone; the edit functions below
// push them. The raw changes the commands apply are private to them, and emit the change
// signals views follow. Loading another document clears the history.
class Diagram : public QObject {
    Q_OBJECT

public:
    // Steps of history kept; older ones are dropped.
    static constexpr int kHistoryLimit = 1000;

    explicit Diagram(QObject* parent = nullptr);

    // Replaces the whole document; announced by reset() only, and not undoable.
    void load(const QJsonArray& nodes, const QJsonArray& edges);

    const QList<DiagramNode>& nodes() const { return m_records.nodes; }
    const QList<DiagramEdge>& edges() const { return m_records.edges; }
    const DiagramRecords& records() const { return m_records; }
    bool isNode(qsizetype i) const { return i >= 0 && i < m_records.nodes.size(); }
    bool isEdge(qsizetype i) const { return i >= 0 && i < m_records.edges.size(); }
    QJsonArray nodesJson() const { return m_records.nodesJson(); }
    QJsonArray edgesJson() const { return m_records.edgesJson(); }

    // The last node carrying the id, -1 for none.
    int nodeIndex(const QString& id) const;
    EdgeEnds ends(qsizetype edge) const;
    // The topmost node whose box holds p, and the topmost drawn edge passing near it.
    // Edges are drawn above containers and below every other node.
    int nodeAt(const QPointF& p) const;
    int edgeAt(const QPointF& p) const;
    // The path the edge is drawn along, routed around the shapes given; empty when an end
    // names a node that is not there (a loose end lies at its point).
    ConnectorPath pathOf(qsizetype edge, const RouteObstacles& shapes) const;

    QUndoStack& history() { return m_history; }
    const QUndoStack& history() const { return m_history; }

    // Edits, each one step of history (an edit of a node or edge that is not there does
    // nothing). A drag is one gesture: its steps with the same gesture number merge into
    // one command; gesture 0 never merges.
    int placeNode(const QString& shape, const QPointF& click);
    int connect(int fromNode, int toNode);
    // Adds a connector made whole, ends and all, by one gesture; returns its index.
    int addEdge(const DiagramEdge& edge);
    void moveNode(int node, const QPointF& delta, int gesture = 0);
    void resizeNode(int node, const QSizeF& delta, int gesture);
    // A change of text or style; one that leaves the record as it was is no step.
    void editNode(int node, const NodeEdit& edit);
    void editEdge(int edge, const EdgeEdit& edit);
    // Sets a member by name: for what no typed edit covers, members no code here knows and
    // the ids and ends no control changes.
    void setNodeMember(int node, const QString& key, const QJsonValue& value);
    void setEdgeMember(int edge, const QString& key, const QJsonValue& value);
    // Deletes the node together with every edge naming its id at either end.
    void deleteNode(int node);
    void deleteEdge(int edge);
    // Adds a copy of the record moved by offset, under an id no node or edge has yet;
    // returns its index.
    int pasteNode(const QJsonObject& record, const QPointF& offset);

signals:
    void reset();
    void nodeInserted(int index);
    void nodeRemoved(int index);
    void nodeChanged(int index);
    void edgeInserted(int index);
    void edgeRemoved(int index);
    void edgeChanged(int index);

private:
    // The raw changes, for the history's commands only: anything else changing the document
    // would leave a step no undo can take back.
    friend class AddNodeCommand;
    friend class AddEdgeCommand;
    friend class EditNodeCommand;
    friend class EditEdgeCommand;
    friend class DeleteCommand;
    void insertNode(qsizetype at, const DiagramNode& node);
    void removeNode(qsizetype at);
    void replaceNode(qsizetype at, const DiagramNode& node);
    void insertEdge(qsizetype at, const DiagramEdge& edge);
    void removeEdge(qsizetype at);
    void replaceEdge(qsizetype at, const DiagramEdge& edge);

    void indexIds() const;
    void resolveEnds() const;
    bool idTaken(const QString& id) const;

    DiagramRecords m_records;
    QUndoStack m_history;
    // Derived lookups, rebuilt on first use after a change that can move them.
    mutable QHash<QString, int> m_rows;
    mutable QList<EdgeEnds> m_ends;
    mutable bool m_rowsCurrent = false;
    mutable bool m_endsCurrent = false;
};
