/*
 * Defines the four side-middle ports of a box as fractions of its size, and finds which of them
 * lies within a given distance of a point.
 */
#include "connectionpoints.h"

#include "orthogonalrouter.h"

#include <QLineF>

const QList<QPointF>& sideMiddlePorts()
{
    static const QList<QPointF> ports { { 0.5, 0 }, { 1, 0.5 }, { 0.5, 1 }, { 0, 0.5 } };
    return ports;
}

std::optional<QPointF> portNear(const QRectF& box, const QPointF& p, double reach)
{
    std::optional<QPointF> nearest;
    // Starting from reach means only ports no farther than reach can qualify. Because the test is
    // <=, a tie goes to the later port in top, right, bottom, left order, and the result is empty
    // when none is close enough.
    double best = reach;
    for (const QPointF& port : sideMiddlePorts()) {
        const double distance = QLineF(connectionPoint(box.normalized(), port), p).length();
        if (distance <= best) {
            best = distance;
            nearest = port;
        }
    }
    return nearest;
}
