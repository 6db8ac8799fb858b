#pragma once

#include "diagramrecords.h"
#include "orthogonalrouter.h"

#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>

// The course a connector is drawn along, from its "from" end to its "to" end: straight
// segments through its points, or for a curved connector a smooth curve through them.
struct ConnectorPath {
    QPolygonF points;
    bool curved = false;

    // The course as straight segments: the points, or the curve cut into short pieces.
    QPolygonF polyline() const;
    QPainterPath painterPath() const;
    // The direction in which a head points at each end, in radians (y down).
    double startAngle() const;
    double endAngle() const;
    // The point at the fraction (0..1) of the course's length.
    QPointF pointAt(double fraction) const;
    // Whether p is closer than the hit distance to the course.
    bool near(const QPointF& p) const;
    // Whether the course, grown by reach on every side, meets the area.
    bool meets(const QRectF& area, double reach) const;
    QRectF bounds() const;
    bool isEmpty() const { return points.isEmpty(); }
};

// Where a connector's end lies: the box of the node it names, or for a loose end a box of
// no size at its point.
ConnectorPath connectorPath(
    const DiagramEdge& edge, const QRectF& fromBox, const QRectF& toBox, const RouteObstacles& shapes);
