/*
 * These functions do hit-testing and layout maths on node boxes, each node taken as its box. They
 * cover where a ray from a box's centre leaves the box, containment of a point, the topmost node
 * under a point, the resize corner, and a reading-order walk over nodes. connectorLine joins two
 * outlines with borderPt, and connectorNear tests a point against that same segment, so drawing
 * and clicking agree.
 */
#include "diagramgeometry.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace {

constexpr double kNearZero = 1e-6;
constexpr double kConnectorHitDistance = 8;
constexpr double kCornerZone = 14;

} // namespace

QRectF nodeBox(const QJsonObject& node)
{
    return DiagramNode(node).box();
}

QPointF borderPt(const QJsonObject& node, double px, double py)
{
    return borderPt(nodeBox(node), px, py);
}

// The centre-to-point vector is scaled by the smaller of hw/|dx| and hh/|dy|, which stops it at
// the side it reaches first. A zero component becomes kNearZero so nothing divides by zero.
// Example: box (0,0,100,50) and point (150,25) give centre (50,25), dx 100, dy 0, s = min(0.5,
// 25/1e-6) = 0.5, result (100,25).
QPointF borderPt(const QRectF& box, double px, double py)
{
    const double hw = box.width() * 0.5;
    const double hh = box.height() * 0.5;
    const double cx = box.x() + hw;
    const double cy = box.y() + hh;
    const double dx = px - cx;
    const double dy = py - cy;
    if (dx == 0 && dy == 0)
        return QPointF(cx, cy);
    const double ax = dx == 0 ? kNearZero : std::abs(dx);
    const double ay = dy == 0 ? kNearZero : std::abs(dy);
    const double s = std::min(hw / ax, hh / ay);
    return QPointF(cx + s * dx, cy + s * dy);
}

bool boxContains(const QRectF& box, const QPointF& p)
{
    // QRectF::contains normalises negative sizes; a loaded box with a negative size
    // must contain nothing, so compare the borders directly.
    return box.x() <= p.x() && p.x() <= box.x() + box.width() && box.y() <= p.y()
        && p.y() <= box.y() + box.height();
}

// The list is scanned from its end, so later nodes win. The first container met, which is the
// latest in the list, is only remembered, because any plain node under p is drawn above it.
int topNodeAt(const QList<DiagramNode>& nodes, const QPointF& p)
{
    int container = -1;
    for (qsizetype i = nodes.size() - 1; i >= 0; --i) {
        if (!boxContains(nodes.at(i).box(), p))
            continue;
        if (!nodes.at(i).container())
            return int(i);
        if (container < 0)
            container = int(i);
    }
    return container;
}

bool inResizeZone(const QJsonObject& node, const QPointF& p)
{
    return inResizeZone(nodeBox(node), p);
}

// The zone is a square reaching kCornerZone on each side of the bottom-right corner, so the grip
// extends 14 units both inside and outside the box.
bool inResizeZone(const QRectF& box, const QPointF& p)
{
    return std::abs(p.x() - (box.x() + box.width())) < kCornerZone
        && std::abs(p.y() - (box.y() + box.height())) < kCornerZone;
}

QLineF connectorLine(const QRectF& startBox, const QRectF& endBox)
{
    const QPointF startCentre = startBox.center();
    const QPointF endCentre = endBox.center();
    return QLineF(
        borderPt(startBox, endCentre.x(), endCentre.y()), borderPt(endBox, startCentre.x(), startCentre.y()));
}

// p is projected onto the segment and t is clamped to [0,1], and a zero-length line measures to
// its one point. Example: line (0,0)-(100,0) and p (50,6) give t 0.5, nearest point (50,0) and
// distance 6, which is under 8, so it is a hit.
bool connectorNear(const QLineF& line, const QPointF& p)
{
    const QPointF a = line.p1();
    const QPointF d = line.p2() - a;
    const double lengthSquared = d.x() * d.x() + d.y() * d.y();
    QPointF nearest = a;
    if (lengthSquared != 0) {
        const double t = ((p.x() - a.x()) * d.x() + (p.y() - a.y()) * d.y()) / lengthSquared;
        if (t > 1)
            nearest = line.p2();
        else if (t > 0)
            nearest = a + t * d;
    }
    return QLineF(p, nearest).length() < kConnectorHitDistance;
}

QJsonArray diagramArray(const QJsonObject& diagram, const QString& key)
{
    return diagram.value(key).toArray();
}

// Places are compared as (top, left, index) tuples, so no two places are equal. Forward keeps the
// smallest place above start, backward the largest below it. normalized() makes a box of negative
// size compare by its real top-left. When from is out of range, every node qualifies, which yields
// the first or the last.
int readingOrderStep(const QList<DiagramNode>& nodes, int from, bool forward)
{
    using Place = std::tuple<double, double, int>;
    const auto placeOf = [&nodes](int i) {
        const QRectF box = nodes.at(i).box().normalized();
        return Place(box.top(), box.left(), i);
    };
    const bool fromStart = from < 0 || from >= nodes.size();
    const Place start = fromStart ? Place() : placeOf(from);
    int best = -1;
    Place bestPlace;
    // One pass, no sorting: a diagram may hold 100,000 nodes, and one step wants one node.
    for (int i = 0; i < nodes.size(); ++i) {
        const Place place = placeOf(i);
        const bool beyond = fromStart || (forward ? start < place : place < start);
        if (beyond && (best < 0 || (forward ? place < bestPlace : bestPlace < place))) {
            best = i;
            bestPlace = place;
        }
    }
    return best;
}
