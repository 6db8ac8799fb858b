#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QString>

// Geometry and record rules of a diagram, in canvas units. Every node is its bounding
// box (x, y, w, h) whatever its shape; the painter and the pointer handling both use
// these functions, so a connector is hit exactly where it is drawn.

// A fresh node or edge id: the first eight hex digits of a random UUID.
QString uid();

// The node's box with the reading defaults (0, 0, 120, 64). Width and height are kept
// as read, even when zero or negative.
QRectF nodeBox(const QJsonObject& node);

QPointF nodeCenter(const QJsonObject& node);

// Where the ray from the node's centre towards (px, py) crosses the node's box.
QPointF borderPt(const QJsonObject& node, double px, double py);
QPointF borderPt(const QRectF& box, double px, double py);

// Whether p lies in the node's box, borders included.
bool nodeContains(const QJsonObject& node, const QPointF& p);

// Index of the topmost node (the last in the array) whose box contains p, -1 for none.
int topNodeAt(const QJsonArray& nodes, const QPointF& p);

// Whether p lies in the grab zone of the node's bottom-right corner (resizing).
bool inResizeZone(const QJsonObject& node, const QPointF& p);

// The visible part of a connector: from the start node's outline to the end node's
// outline along the line joining their centres.
QLineF connectorLine(const QJsonObject& start, const QJsonObject& end);
QLineF connectorLine(const QRectF& startBox, const QRectF& endBox);

// Whether p is closer than the hit distance to the connector's segment.
bool connectorNear(const QLineF& line, const QPointF& p);

// An array of a diagram record ("nodes" or "edges"); missing or not an array gives an
// empty array.
QJsonArray diagramArray(const QJsonObject& diagram, const QString& key);
