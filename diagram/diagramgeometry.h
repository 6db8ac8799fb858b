#pragma once

#include "diagramrecords.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLineF>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

// Geometry of a diagram, in canvas units. Every node is its bounding box (x, y, w, h)
// whatever its shape; the painter and the pointer handling both use these functions, so
// a connector is hit exactly where it is drawn.

// The box of a node record, read with the node defaults (0, 0, 120, 64). Width and height
// are kept as read, even when zero or negative.
QRectF nodeBox(const QJsonObject& node);

// Where the ray from the box's centre towards (px, py) crosses the box.
QPointF borderPt(const QRectF& box, double px, double py);
QPointF borderPt(const QJsonObject& node, double px, double py);

// Whether p lies in the box, borders included; a box of negative size contains nothing.
bool boxContains(const QRectF& box, const QPointF& p);

// Index of the topmost node whose box contains p, -1 for none. Nodes are drawn in list
// order, containers before all others, so the last node that is no container wins, then the
// last container.
int topNodeAt(const QList<DiagramNode>& nodes, const QPointF& p);

// The node after (forward) or before `from` in reading order: by the top of its box, then
// its left edge, then its place in the list. From -1 the first (or the last); -1 past the end.
int readingOrderStep(const QList<DiagramNode>& nodes, int from, bool forward);

// Whether p lies in the grab zone of the box's bottom-right corner (resizing).
bool inResizeZone(const QRectF& box, const QPointF& p);
bool inResizeZone(const QJsonObject& node, const QPointF& p);

// The visible part of a connector: from the start node's outline to the end node's
// outline along the line joining their centres.
QLineF connectorLine(const QRectF& startBox, const QRectF& endBox);

// Whether p is closer than the hit distance to the connector's segment.
bool connectorNear(const QLineF& line, const QPointF& p);

// An array of a diagram record ("nodes" or "edges"); missing or not an array gives an
// empty array.
QJsonArray diagramArray(const QJsonObject& diagram, const QString& key);
