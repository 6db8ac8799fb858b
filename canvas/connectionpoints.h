#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <optional>

// The connection points every shape offers, 0..1 across its box: the middles of its four
// sides, top, right, bottom and left.
const QList<QPointF>& sideMiddlePorts();

// The connection point of the box lying within reach of p, the nearest when several do.
std::optional<QPointF> portNear(const QRectF& box, const QPointF& p, double reach);
