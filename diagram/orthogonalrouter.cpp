#include "orthogonalrouter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <queue>
#include <vector>

namespace {

// Clearance kept around shapes, and the length of the stub a route leaves an end with.
constexpr double kMargin = 12;
// What a bend costs, in units of length: a route takes up to this much longer a way to
// save one.
constexpr double kBendPenalty = 40;
// Room around the ends a first search looks in; a second looks this much further out
// besides the ends' own extent.
constexpr double kNearPad = 60;
constexpr double kFarPad = 240;
// A search over a graph of more crossings than this is not made: a long route through a
// crowded diagram would cost a frame's time or more. Such a route crosses what is in its way.
constexpr qint64 kMaxCrossings = 40000;

enum Direction { Right, Down, Left, Up };

Direction opposite(Direction d)
{
    return Direction((d + 2) % 4);
}

// Where a route may start or end: the point on the shape, the stub's far point just
// outside its margin, and the direction leaving the shape (none for a loose end, which
// may leave any way).
struct Gate {
    QPointF point;
    QPointF stub;
    std::optional<Direction> out;
};

Gate sideGate(const QRectF& box, const QPointF& point, Direction side)
{
    Gate gate { point, point, side };
    switch (side) {
    case Right:
        gate.stub.setX(box.right() + kMargin);
        break;
    case Down:
        gate.stub.setY(box.bottom() + kMargin);
        break;
    case Left:
        gate.stub.setX(box.left() - kMargin);
        break;
    case Up:
        gate.stub.setY(box.top() - kMargin);
        break;
    }
    return gate;
}

// The side a fixed connection point lies nearest to.
Direction nearestSide(const QPointF& port)
{
    const std::array<double, 4> distance = { 1 - port.x(), 1 - port.y(), port.x(), port.y() };
    return Direction(std::min_element(distance.begin(), distance.end()) - distance.begin());
}

bool isPoint(const QRectF& box)
{
    return box.width() == 0 && box.height() == 0;
}

std::vector<Gate> gatesOf(const RouteEnd& end, std::optional<Direction> only = std::nullopt)
{
    const QRectF& box = end.box;
    if (isPoint(box))
        return { Gate { box.topLeft(), box.topLeft(), std::nullopt } };
    if (end.port) {
        const QPointF point = connectionPoint(box, *end.port);
        return { sideGate(box, point, nearestSide(*end.port)) };
    }
    const QPointF c = box.center();
    const std::array<QPointF, 4> middles = { QPointF(box.right(), c.y()), QPointF(c.x(), box.bottom()),
        QPointF(box.left(), c.y()), QPointF(c.x(), box.top()) };
    std::vector<Gate> gates;
    for (int side = Right; side <= Up; ++side)
        if (!only || *only == side)
            gates.push_back(sideGate(box, middles[side], Direction(side)));
    return gates;
}

// The graph of one search: the lines through the interesting coordinates, and which of
// the pieces between neighbouring crossings run through a shape.
class Grid {
public:
    Grid(const QRectF& region, const std::vector<QRectF>& blocks, const std::vector<Gate>& gates)
    {
        m_xs = { region.left(), region.right() };
        m_ys = { region.top(), region.bottom() };
        for (const QRectF& block : blocks) {
            m_xs.insert(m_xs.end(), { block.left(), block.right() });
            m_ys.insert(m_ys.end(), { block.top(), block.bottom() });
        }
        for (const Gate& gate : gates) {
            m_xs.push_back(gate.stub.x());
            m_ys.push_back(gate.stub.y());
        }
        const auto tidy = [](std::vector<double>& values, double low, double high) {
            values.erase(std::remove_if(values.begin(), values.end(),
                             [&](double v) { return !(v >= low && v <= high); }),
                values.end());
            std::sort(values.begin(), values.end());
            values.erase(std::unique(values.begin(), values.end()), values.end());
        };
        tidy(m_xs, region.left(), region.right());
        tidy(m_ys, region.top(), region.bottom());
        if (qint64(m_xs.size()) * qint64(m_ys.size()) > kMaxCrossings)
            return;
        m_blockedRight.assign(m_xs.size() * m_ys.size(), false);
        m_blockedDown.assign(m_xs.size() * m_ys.size(), false);
        for (const QRectF& block : blocks)
            mark(block);
    }

    bool tooLarge() const { return m_blockedRight.empty(); }
    int width() const { return int(m_xs.size()); }
    int height() const { return int(m_ys.size()); }
    int nodeAt(const QPointF& p) const
    {
        const auto ix = std::lower_bound(m_xs.begin(), m_xs.end(), p.x());
        const auto iy = std::lower_bound(m_ys.begin(), m_ys.end(), p.y());
        if (ix == m_xs.end() || *ix != p.x() || iy == m_ys.end() || *iy != p.y())
            return -1;
        return int(iy - m_ys.begin()) * width() + int(ix - m_xs.begin());
    }
    QPointF point(int node) const { return QPointF(m_xs[node % width()], m_ys[node / width()]); }
    // The neighbouring crossing one step in the direction, -1 past the grid or through a shape.
    int next(int node, Direction d) const
    {
        const int x = node % width();
        const int y = node / width();
        switch (d) {
        case Right:
            return x + 1 < width() && !m_blockedRight[node] ? node + 1 : -1;
        case Left:
            return x > 0 && !m_blockedRight[node - 1] ? node - 1 : -1;
        case Down:
            return y + 1 < height() && !m_blockedDown[node] ? node + width() : -1;
        case Up:
            return y > 0 && !m_blockedDown[node - width()] ? node - width() : -1;
        }
        return -1;
    }

private:
    // Pieces inside the box (not along its sides) are blocked; a box reaching past the
    // region blocks up to the region's edge.
    void mark(const QRectF& block)
    {
        const auto range = [](const std::vector<double>& values, double low, double high) {
            const int first = low < values.front()
                ? -1
                : int(std::lower_bound(values.begin(), values.end(), low) - values.begin());
            const int last = high > values.back()
                ? int(values.size())
                : int(std::lower_bound(values.begin(), values.end(), high) - values.begin());
            return std::pair<int, int>(first, last);
        };
        const auto [x0, x1] = range(m_xs, block.left(), block.right());
        const auto [y0, y1] = range(m_ys, block.top(), block.bottom());
        for (int y = std::max(y0, 0); y <= std::min(y1, height() - 1); ++y) {
            for (int x = std::max(x0, 0); x <= std::min(x1, width() - 1); ++x) {
                const int node = y * width() + x;
                if (y > y0 && y < y1 && x + 1 <= x1 && x >= x0 && x + 1 < width())
                    m_blockedRight[node] = true;
                if (x > x0 && x < x1 && y + 1 <= y1 && y >= y0 && y + 1 < height())
                    m_blockedDown[node] = true;
            }
        }
    }

    std::vector<double> m_xs;
    std::vector<double> m_ys;
    std::vector<bool> m_blockedRight;
    std::vector<bool> m_blockedDown;
};

// The cheapest path over the grid from a start gate's stub to an end gate's stub, as the
// crossings it turns at; empty when none exists. An A* search: the distance left to the
// nearest end gate, which no path can beat, steers it towards the ends.
QPolygonF cheapestPath(
    const Grid& grid, const std::vector<Gate>& starts, const std::vector<Gate>& ends, Gate& start, Gate& end)
{
    const int nodes = grid.width() * grid.height();
    const int states = nodes * 4;
    const int sink = states;
    constexpr double kUnreached = std::numeric_limits<double>::infinity();
    std::vector<double> cost(states + 1, kUnreached);
    std::vector<int> previous(states + 1, -1);
    std::vector<int> gateOf(states + 1, -1);
    std::vector<int> endGateOfNode(nodes, -1);
    for (std::size_t g = 0; g < ends.size(); ++g) {
        const int node = grid.nodeAt(ends[g].stub);
        if (node >= 0 && endGateOfNode[node] < 0)
            endGateOfNode[node] = int(g);
    }
    const auto left = [&](int node) {
        const QPointF p = grid.point(node);
        double nearest = kUnreached;
        for (const Gate& gate : ends)
            nearest = std::min(nearest, std::abs(gate.stub.x() - p.x()) + std::abs(gate.stub.y() - p.y()));
        return nearest;
    };
    using Entry = std::pair<double, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    for (std::size_t g = 0; g < starts.size(); ++g) {
        const int node = grid.nodeAt(starts[g].stub);
        if (node < 0)
            continue;
        for (int d = Right; d <= Up; ++d) {
            if (starts[g].out && *starts[g].out != d)
                continue;
            const int state = node * 4 + d;
            if (cost[state] > 0) {
                cost[state] = 0;
                gateOf[state] = int(g);
                open.push({ left(node), state });
            }
        }
    }
    while (!open.empty()) {
        const int state = open.top().second;
        const double estimate = open.top().first;
        open.pop();
        if (state == sink)
            break;
        const int node = state / 4;
        const double here = cost[state];
        if (estimate > here + left(node))
            continue;
        const Direction heading = Direction(state % 4);
        if (const int g = endGateOfNode[node]; g >= 0) {
            const bool turns = ends[g].out && opposite(*ends[g].out) != heading;
            const double total = here + (turns ? kBendPenalty : 0);
            if (total < cost[sink]) {
                cost[sink] = total;
                previous[sink] = state;
                gateOf[sink] = g;
                open.push({ total, sink });
            }
        }
        for (int d = Right; d <= Up; ++d) {
            if (d == opposite(heading))
                continue;
            const int neighbour = grid.next(node, Direction(d));
            if (neighbour < 0)
                continue;
            const int to = neighbour * 4 + d;
            const QPointF span = grid.point(neighbour) - grid.point(node);
            const double step = std::abs(span.x()) + std::abs(span.y()) + (d != heading ? kBendPenalty : 0);
            if (here + step < cost[to]) {
                cost[to] = here + step;
                previous[to] = state;
                gateOf[to] = gateOf[state];
                open.push({ cost[to] + left(neighbour), to });
            }
        }
    }
    if (previous[sink] < 0)
        return QPolygonF();
    end = ends[gateOf[sink]];
    QPolygonF path;
    for (int state = previous[sink]; state >= 0; state = previous[state]) {
        path.prepend(grid.point(state / 4));
        if (previous[state] < 0)
            start = starts[gateOf[state]];
    }
    return path;
}

// The points with those in line with both neighbours and repeats taken out.
QPolygonF withoutStraightCorners(const QPolygonF& points)
{
    QPolygonF kept;
    for (const QPointF& p : points) {
        if (!kept.isEmpty() && kept.last() == p)
            continue;
        if (kept.size() >= 2) {
            const QPointF& a = kept.at(kept.size() - 2);
            const QPointF& b = kept.last();
            if ((a.x() == b.x() && b.x() == p.x()) || (a.y() == b.y() && b.y() == p.y()))
                kept.removeLast();
        }
        kept.append(p);
    }
    return kept;
}

enum class Avoid { Shapes, EndsOnly, Nothing };

// The route within the region, empty when none fits; crowded tells that the region held too
// many shapes to search at all.
QPolygonF routeIn(const QRectF& region, const RouteEnd& from, const RouteEnd& to,
    const std::vector<Gate>& starts, const std::vector<Gate>& ends, const QList<RouteObstacle>& near,
    Avoid avoid, bool& crowded)
{
    std::vector<QRectF> blocks;
    const auto grown = [](const QRectF& box) { return box.adjusted(-kMargin, -kMargin, kMargin, kMargin); };
    if (avoid != Avoid::Nothing) {
        for (const RouteEnd* end : { &from, &to })
            if (!isPoint(end->box))
                blocks.push_back(grown(end->box));
    }
    if (avoid == Avoid::Shapes) {
        for (const RouteObstacle& shape : near) {
            if (shape.container || shape.box.intersects(from.box) || shape.box.intersects(to.box)
                || shape.box.contains(from.box.topLeft()) || shape.box.contains(to.box.topLeft()))
                continue;
            blocks.push_back(grown(shape.box));
        }
    }
    std::vector<Gate> gates = starts;
    gates.insert(gates.end(), ends.begin(), ends.end());
    const Grid grid(region, blocks, gates);
    crowded = grid.tooLarge();
    if (crowded)
        return QPolygonF();
    Gate start;
    Gate end;
    const QPolygonF middle = cheapestPath(grid, starts, ends, start, end);
    if (middle.isEmpty())
        return QPolygonF();
    QPolygonF route { start.point };
    route << middle << end.point;
    return withoutStraightCorners(route);
}

} // namespace

QPointF connectionPoint(const QRectF& box, const QPointF& port)
{
    return QPointF(box.x() + port.x() * box.width(), box.y() + port.y() * box.height());
}

QPolygonF routeOrthogonal(const RouteEnd& from, const RouteEnd& to, const RouteObstacles& shapes)
{
    std::vector<Gate> starts = gatesOf(from);
    std::vector<Gate> ends = gatesOf(to);
    // A loop from a shape back to itself leaves on the right and comes back from above.
    if (from.box == to.box && !isPoint(from.box) && !from.port && !to.port) {
        starts = gatesOf(from, Right);
        ends = gatesOf(to, Up);
    }
    const QRectF both = from.box.normalized() | to.box.normalized();
    for (const Avoid avoid : { Avoid::Shapes, Avoid::EndsOnly, Avoid::Nothing }) {
        for (const double pad : { kNearPad, kFarPad + std::max(both.width(), both.height()) }) {
            const QRectF region = both.adjusted(-pad, -pad, pad, pad);
            QList<RouteObstacle> near;
            if (avoid == Avoid::Shapes)
                shapes.shapesIn(region, near);
            bool crowded = false;
            const QPolygonF route = routeIn(region, from, to, starts, ends, near, avoid, crowded);
            if (!route.isEmpty())
                return route;
            // Without shapes the near region holds a route if any exists, and a larger region
            // holds more shapes.
            if (avoid != Avoid::Shapes || crowded)
                break;
        }
    }
    return QPolygonF { starts.front().point, ends.front().point };
}

QPolygonF orthogonalThrough(const RouteEnd& from, const QList<QPointF>& waypoints, const RouteEnd& to)
{
    // Each end leaves from where its shape's side faces the neighbouring bend, in line with it
    // when the side spans it.
    const auto endPoint = [](const RouteEnd& end, const QPointF& toward, bool& vertical) {
        const QRectF& box = end.box;
        if (end.port) {
            const Direction side = nearestSide(*end.port);
            vertical = side == Up || side == Down;
            return connectionPoint(box, *end.port);
        }
        if (isPoint(box)) {
            vertical = false;
            return box.topLeft();
        }
        if (toward.x() >= box.left() && toward.x() <= box.right()) {
            vertical = true;
            return QPointF(toward.x(), toward.y() < box.center().y() ? box.top() : box.bottom());
        }
        if (toward.y() >= box.top() && toward.y() <= box.bottom()) {
            vertical = false;
            return QPointF(toward.x() < box.center().x() ? box.left() : box.right(), toward.y());
        }
        vertical = false;
        return QPointF(toward.x() < box.center().x() ? box.left() : box.right(), box.center().y());
    };
    bool vertical = false;
    bool lastVertical = false;
    const QPointF start = endPoint(from, waypoints.isEmpty() ? to.box.center() : waypoints.first(), vertical);
    const QPointF finish = endPoint(to, waypoints.isEmpty() ? start : waypoints.last(), lastVertical);
    QPolygonF through { start };
    through << QPolygonF(waypoints) << finish;
    QPolygonF course { start };
    for (int i = 1; i < through.size(); ++i) {
        const QPointF& a = course.last();
        const QPointF& b = through.at(i);
        if (a.x() != b.x() && a.y() != b.y()) {
            // The last leg enters along the end's side too.
            const bool lastLeg = i == through.size() - 1;
            const bool firstVertical = lastLeg ? !lastVertical : vertical;
            course << (firstVertical ? QPointF(a.x(), b.y()) : QPointF(b.x(), a.y()));
            vertical = !firstVertical;
        } else {
            vertical = a.x() == b.x();
        }
        course << b;
    }
    return withoutStraightCorners(course);
}
