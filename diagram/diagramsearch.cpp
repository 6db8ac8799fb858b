/*
 * Collects the nodes whose text and the connectors whose label contain the query, ignoring case.
 * Nodes are gathered with their box's position, sorted into reading order, then connectors follow
 * in list order.
 */
#include "diagramsearch.h"

#include <algorithm>
#include <tuple>

QList<SearchHit> findText(
    const QList<DiagramNode>& nodes, const QList<DiagramEdge>& edges, const QString& text)
{
    QList<SearchHit> hits;
    if (text.isEmpty())
        return hits;
    using Place = std::tuple<double, double, int>;
    QList<Place> found;
    for (int i = 0; i < nodes.size(); ++i) {
        const DiagramNode& node = nodes.at(i);
        if (node.text().contains(text, Qt::CaseInsensitive)) {
            const QRectF box = node.box().normalized();
            found.append(Place(box.top(), box.left(), i));
        }
    }
    std::sort(found.begin(), found.end());
    hits.reserve(found.size());
    for (const Place& place : found)
        hits.append({ SearchHit::Kind::Node, std::get<2>(place) });
    for (int i = 0; i < edges.size(); ++i) {
        if (edges.at(i).label().contains(text, Qt::CaseInsensitive))
            hits.append({ SearchHit::Kind::Connector, i });
    }
    return hits;
}
