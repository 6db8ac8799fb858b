#include "nodeidindex.h"

#include "recordreaders.h"

int NodeIdIndex::find(const QJsonArray& nodes, const QString& id)
{
    sync(nodes);
    return rows.value(id, -1);
}

EdgeEnds NodeIdIndex::ends(const QJsonArray& nodes, const QJsonObject& edge)
{
    return { find(nodes, readString(edge, "from")), find(nodes, readString(edge, "to")) };
}

bool NodeIdIndex::beginIdPreservingEdit(const QJsonArray& nodes)
{
    const bool current = built && indexed == nodes;
    // Our copy would make the caller's write duplicate the whole array.
    indexed = QJsonArray();
    return current;
}

void NodeIdIndex::endIdPreservingEdit(const QJsonArray& nodes, bool wasCurrent)
{
    if (wasCurrent)
        indexed = nodes;
    else
        built = false;
}

void NodeIdIndex::sync(const QJsonArray& nodes)
{
    // Comparing with the array last indexed is immediate while both share their data;
    // it only looks at the contents after someone assigned or changed the array.
    if (built && indexed == nodes) {
        indexed = nodes;
        return;
    }
    rows.clear();
    rows.reserve(nodes.size());
    for (qsizetype i = 0; i < nodes.size(); ++i)
        rows.insert(readString(nodes.at(i).toObject(), "id"), int(i));
    indexed = nodes;
    built = true;
}
