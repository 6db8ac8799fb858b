#pragma once

#include <QList>
#include <QPolygonF>
#include <QRectF>
#include <optional>

// A shape a route keeps clear of.
struct RouteObstacle {
    QRectF box;
    bool container = false;
};

// Where the shapes lie, for a router that only looks at those near a route.
class RouteObstacles {
public:
    virtual ~RouteObstacles() = default;
    // Appends every shape whose box reaches into the area.
    virtual void shapesIn(const QRectF& area, QList<RouteObstacle>& found) const = 0;
};

// One end of an orthogonal route: the box of the shape it ends at (a loose end is a box of
// no size at its point) and, when the end is fixed, its connection point in the box
// (0..1 across it). A floating end may leave from the middle of any side.
struct RouteEnd {
    QRectF box;
    std::optional<QPointF> port;
};

// The point of the box a fixed connection point (0..1 across it) stands for.
QPointF connectionPoint(const QRectF& box, const QPointF& port);

// An orthogonal route between two ends, from the first end's point on its shape to the
// second's: every segment horizontal or vertical, leaving and entering the shapes at right
// angles to their sides, clear of every other shape by a margin and with as few bends as
// a short route allows.
//
// The router builds an orthogonal visibility graph over the shapes near the ends: the
// lines along the sides of their boxes (grown by the margin) and through the ends' points,
// cut where they enter a box; then it takes the cheapest path through it, a bend costing as
// much as a stretch of line. Only the shapes in a region around the two ends are looked
// at, and the region grows when no route fits in it, so a route costs the same in a large
// diagram as in a small one. Containers (swimlanes, pools, groups) are no obstacles: routes
// are drawn above them, and one from a lane to the next has to cross the lanes between.
// Nor is a shape holding or overlapping either end. When no route around exists, the route
// crosses the shapes in its way, and only when its own ends leave no room, them too. Equal
// input gives the same route.
QPolygonF routeOrthogonal(const RouteEnd& from, const RouteEnd& to, const RouteObstacles& shapes);

// An orthogonal course through the given points: a bend is added between two points not
// in line, the first leg leaving along the start's side.
QPolygonF orthogonalThrough(const RouteEnd& from, const QList<QPointF>& waypoints, const RouteEnd& to);
