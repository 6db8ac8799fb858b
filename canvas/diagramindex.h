#pragma once

#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QRectF>
#include <QString>

struct EdgeEnds {
    int from = -1;
    int to = -1;
    bool resolved() const { return from >= 0 && to >= 0; }
};

// What painting and connector queries need of the records, kept between paints instead
// of being read afresh from every record: node boxes, nodes by id (the last node with
// an id wins, as in a scan) and the nodes each edge joins.
//
// The owner may assign or change the arrays at any time, so the index remembers the
// arrays it was built from (shared copies, which cost nothing) and rebuilds itself when
// it finds others. The canvas's own edits of one node tell it which node changed.
class DiagramIndex {
public:
    // Brings the index up to date with the arrays; every query below needs it first.
    void sync(const QJsonArray& nodes, const QJsonArray& edges);

    int find(const QString& id) const { return rows.value(id, -1); }
    const QRectF& box(qsizetype node) const { return boxes.at(node); }
    EdgeEnds ends(qsizetype edge) const { return edgeEnds.at(edge); }
    // The edge's pen width as read, and whether it has a label: how far its drawing
    // can reach past its segment.
    double penWidth(qsizetype edge) const { return edgePens.at(edge); }
    bool labelled(qsizetype edge) const { return edgeLabelled.at(edge); }

    // For an edit of one node that keeps every id: the caller writes the array between
    // these two calls, and the index neither forces a copy of it nor needs a rebuild.
    bool beginNodeEdit(const QJsonArray& nodes, const QJsonArray& edges);
    void endNodeEdit(const QJsonArray& nodes, qsizetype node, bool wasCurrent);

private:
    EdgeEnds endsOf(const QJsonObject& edge) const;

    QJsonArray indexedNodes;
    QJsonArray indexedEdges;
    bool nodesBuilt = false;
    bool edgesBuilt = false;
    QHash<QString, int> rows;
    QList<QRectF> boxes;
    QList<EdgeEnds> edgeEnds;
    QList<double> edgePens;
    QList<bool> edgeLabelled;
};
