#include "diagramindex.h"

#include "diagramgeometry.h"
#include "recordreaders.h"

#include <QJsonObject>

void DiagramIndex::sync(const QJsonArray& nodes, const QJsonArray& edges)
{
    // Comparing with the arrays last indexed is immediate while both share their data;
    // it only looks at the contents after someone assigned or changed an array.
    if (!nodesBuilt || indexedNodes != nodes) {
        rows.clear();
        rows.reserve(nodes.size());
        boxes.clear();
        boxes.reserve(nodes.size());
        for (qsizetype i = 0; i < nodes.size(); ++i) {
            const QJsonObject node = nodes.at(i).toObject();
            rows.insert(readString(node, QStringLiteral("id")), int(i));
            boxes.append(nodeBox(node));
        }
        nodesBuilt = true;
        edgesBuilt = false;
    }
    indexedNodes = nodes;
    if (!edgesBuilt || indexedEdges != edges) {
        edgeEnds.clear();
        edgePens.clear();
        edgeLabelled.clear();
        for (const QJsonValue& value : edges) {
            const QJsonObject edge = value.toObject();
            edgeEnds.append(endsOf(edge));
            edgePens.append(readNumber(edge, QStringLiteral("width"), 2));
            edgeLabelled.append(!readString(edge, QStringLiteral("label")).isEmpty());
        }
        edgesBuilt = true;
    }
    indexedEdges = edges;
}

EdgeEnds DiagramIndex::endsOf(const QJsonObject& edge) const
{
    return { find(readString(edge, QStringLiteral("from"))), find(readString(edge, QStringLiteral("to"))) };
}

bool DiagramIndex::beginNodeEdit(const QJsonArray& nodes, const QJsonArray& edges)
{
    const bool current = nodesBuilt && edgesBuilt && indexedNodes == nodes && indexedEdges == edges;
    // Our copy would make the caller's write duplicate the whole array.
    indexedNodes = QJsonArray();
    return current;
}

void DiagramIndex::endNodeEdit(const QJsonArray& nodes, qsizetype node, bool wasCurrent)
{
    if (!wasCurrent) {
        nodesBuilt = false;
        return;
    }
    boxes[node] = nodeBox(nodes.at(node).toObject());
    indexedNodes = nodes;
}
