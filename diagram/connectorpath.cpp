#include "connectorpath.h"

#include "diagramgeometry.h"

#include <QLineF>
#include <algorithm>
#include <cmath>

namespace {

// Pieces each stretch of a curve is cut into for hit tests, bounds and label places.
constexpr int kCurvePieces = 12;

// Whether the segment meets the rectangle, its edges included.
bool segmentMeets(const QLineF& line, const QRectF& rect)
{
    double enter = 0;
    double leave = 1;
    // Narrows [enter, leave] to the part of the segment where step * t <= room.
    auto within = [&](double step, double room) {
        if (step == 0)
            return room >= 0;
        const double t = room / step;
        if (step < 0)
            enter = std::max(enter, t);
        else
            leave = std::min(leave, t);
        return enter <= leave;
    };
    return within(-line.dx(), line.x1() - rect.left()) && within(line.dx(), rect.right() - line.x1())
        && within(-line.dy(), line.y1() - rect.top()) && within(line.dy(), rect.bottom() - line.y1());
}

// The two control points of the curve's stretch from points[i] to points[i + 1]: a
// Catmull-Rom spline, so the curve passes through every point without a kink.
std::pair<QPointF, QPointF> controls(const QPolygonF& points, int i)
{
    const QPointF& before = points.at(std::max(i - 1, 0));
    const QPointF& after = points.at(std::min(i + 2, int(points.size()) - 1));
    return { points.at(i) + (points.at(i + 1) - before) / 6, points.at(i + 1) - (after - points.at(i)) / 6 };
}

QPointF cubic(const QPointF& a, const QPointF& b, const QPointF& c, const QPointF& d, double t)
{
    const double u = 1 - t;
    return u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * c + t * t * t * d;
}

// Where an end of a straight or curved connector lies: its fixed point, or where its box
// meets the line towards the neighbouring point.
QPointF endPoint(const QRectF& box, const std::optional<QPointF>& port, const QPointF& toward)
{
    return port ? connectionPoint(box, *port) : borderPt(box, toward.x(), toward.y());
}

} // namespace

QPolygonF ConnectorPath::polyline() const
{
    if (!curved || points.size() < 3)
        return points;
    QPolygonF line { points.first() };
    for (int i = 0; i + 1 < points.size(); ++i) {
        const auto [c1, c2] = controls(points, i);
        for (int piece = 1; piece <= kCurvePieces; ++piece)
            line << cubic(points.at(i), c1, c2, points.at(i + 1), double(piece) / kCurvePieces);
    }
    return line;
}

QPainterPath ConnectorPath::painterPath() const
{
    QPainterPath path;
    if (points.isEmpty())
        return path;
    path.moveTo(points.first());
    for (int i = 0; i + 1 < points.size(); ++i) {
        if (curved && points.size() >= 3) {
            const auto [c1, c2] = controls(points, i);
            path.cubicTo(c1, c2, points.at(i + 1));
        } else {
            path.lineTo(points.at(i + 1));
        }
    }
    return path;
}

double ConnectorPath::startAngle() const
{
    const QPolygonF line = polyline();
    if (line.size() < 2)
        return M_PI;
    // Turned from the direction the course sets off in, as a straight connector's always was.
    return std::atan2(line.at(1).y() - line.at(0).y(), line.at(1).x() - line.at(0).x()) + M_PI;
}

double ConnectorPath::endAngle() const
{
    const QPolygonF line = polyline();
    if (line.size() < 2)
        return 0;
    const QPointF& a = line.at(line.size() - 2);
    const QPointF& b = line.last();
    return std::atan2(b.y() - a.y(), b.x() - a.x());
}

QPointF ConnectorPath::pointAt(double fraction) const
{
    const QPolygonF line = polyline();
    if (line.isEmpty())
        return QPointF();
    double length = 0;
    for (int i = 0; i + 1 < line.size(); ++i)
        length += QLineF(line.at(i), line.at(i + 1)).length();
    double left = std::clamp(fraction, 0.0, 1.0) * length;
    for (int i = 0; i + 1 < line.size(); ++i) {
        const QLineF piece(line.at(i), line.at(i + 1));
        if (left <= piece.length() && piece.length() > 0)
            return piece.pointAt(left / piece.length());
        left -= piece.length();
    }
    return line.last();
}

bool ConnectorPath::near(const QPointF& p) const
{
    const QPolygonF line = polyline();
    if (line.size() == 1)
        return connectorNear(QLineF(line.first(), line.first()), p);
    for (int i = 0; i + 1 < line.size(); ++i)
        if (connectorNear(QLineF(line.at(i), line.at(i + 1)), p))
            return true;
    return false;
}

bool ConnectorPath::meets(const QRectF& area, double reach) const
{
    const QRectF grown = area.adjusted(-reach, -reach, reach, reach);
    const QPolygonF line = polyline();
    if (line.size() == 1)
        return segmentMeets(QLineF(line.first(), line.first()), grown);
    for (int i = 0; i + 1 < line.size(); ++i)
        if (segmentMeets(QLineF(line.at(i), line.at(i + 1)), grown))
            return true;
    return false;
}

QRectF ConnectorPath::bounds() const
{
    const QPolygonF line = polyline();
    if (line.isEmpty())
        return QRectF();
    // A polygon's bounding rectangle of a single segment is the one QRectF(p1, p2) gives.
    return line.size() == 2 ? QRectF(line.first(), line.last()).normalized() : line.boundingRect();
}

ConnectorPath connectorPath(
    const DiagramEdge& edge, const QRectF& fromBox, const QRectF& toBox, const RouteObstacles& shapes)
{
    ConnectorPath path;
    const QList<QPointF>& waypoints = edge.waypoints();
    const std::optional<QPointF> fromPort = edge.fromPoint() ? std::nullopt : edge.fromPort();
    const std::optional<QPointF> toPort = edge.toPoint() ? std::nullopt : edge.toPort();
    if (edge.routing() == Routing::Orthogonal) {
        const RouteEnd from { fromBox, fromPort };
        const RouteEnd to { toBox, toPort };
        path.points = waypoints.isEmpty() ? routeOrthogonal(from, to, shapes)
                                          : orthogonalThrough(from, waypoints, to);
        return path;
    }
    path.curved = edge.routing() == Routing::Curved;
    if (waypoints.isEmpty() && !fromPort && !toPort) {
        const QLineF line = connectorLine(fromBox, toBox);
        path.points = { line.p1(), line.p2() };
        return path;
    }
    // Each end aims at its neighbour on the course: the first or last bend, or the other end.
    const QPointF fromAim = waypoints.isEmpty() ? (toPort ? connectionPoint(toBox, *toPort) : toBox.center())
                                                : waypoints.first();
    const QPointF toAim = waypoints.isEmpty()
        ? (fromPort ? connectionPoint(fromBox, *fromPort) : fromBox.center())
        : waypoints.last();
    path.points << endPoint(fromBox, fromPort, fromAim) << QPolygonF(waypoints)
                << endPoint(toBox, toPort, toAim);
    return path;
}
