#pragma once

#include "diagramrecords.h"

#include <QList>
#include <QString>

// One element whose text holds what the user searched for.
struct SearchHit {
    enum class Kind { Node, Connector };
    Kind kind = Kind::Node;
    int index = -1;
    bool operator==(const SearchHit& other) const { return kind == other.kind && index == other.index; }
};

// The nodes whose text and the connectors whose label contain the text, ignoring case:
// nodes in reading order (top to bottom, then left to right), then connectors in the
// diagram's order. Empty text finds nothing.
QList<SearchHit> findText(
    const QList<DiagramNode>& nodes, const QList<DiagramEdge>& edges, const QString& text);
