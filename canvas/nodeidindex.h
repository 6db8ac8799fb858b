#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

struct EdgeEnds {
    int from = -1;
    int to = -1;
    bool resolved() const { return from >= 0 && to >= 0; }
};

// Finds nodes by "id" without scanning the array: the last node with an id wins, as in
// a scan. The owner may assign the node array at any time, so the index remembers the
// array it was built from (a shared copy, which costs nothing) and rebuilds itself when
// it is asked about another one.
class NodeIdIndex {
public:
    // Index of the last node in nodes whose "id" is id, -1 for none.
    int find(const QJsonArray& nodes, const QString& id);

    // The nodes an edge joins, by its "from" and "to".
    EdgeEnds ends(const QJsonArray& nodes, const QJsonObject& edge);

    // For an edit of one node that keeps every id: the caller writes the array between
    // these two calls, and the index neither forces a copy of it nor needs a rebuild.
    // Returns whether the index was current before the edit.
    bool beginIdPreservingEdit(const QJsonArray& nodes);
    void endIdPreservingEdit(const QJsonArray& nodes, bool wasCurrent);

private:
    void sync(const QJsonArray& nodes);

    QJsonArray indexed;
    bool built = false;
    QHash<QString, int> rows;
};
