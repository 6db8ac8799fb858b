#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

// One mxCell of a draw.io page as the file holds it, with what an <object> wrapper around it
// adds (its id and label). Geometry is in the parent's coordinates.
struct DrawioCell {
    QString id;
    bool hasId = false;
    QString parent;
    bool hasParent = false;
    QString value;
    QString style;
    QString source;
    QString target;
    bool vertex = false;
    bool edge = false;
    bool visible = true;
    bool relative = false; // geometry in fractions of the parent's size (labels, ports)
    QRectF geometry;
    QPointF offset;
    bool hasSourcePoint = false;
    bool hasTargetPoint = false;
    QPointF sourcePoint;
    QPointF targetPoint;
    QList<QPointF> points; // an edge's waypoints
};
