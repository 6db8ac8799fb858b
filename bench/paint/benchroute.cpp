/*
 * Times orthogonal routing for n rectangles on a square grid with seeded jitter, and sums the
 * bends of all routes. Each timed run rebuilds the obstacle set and routes every connector from
 * scratch.
 */
#include "benchroute.h"

#include "benchtools.h"
#include "connectorpath.h"
#include "recordbuilder.h"
#include "shapeobstacles.h"

#include <QRandomGenerator>
#include <cmath>

void routeFigures(int n)
{
    const int columns = int(std::ceil(std::sqrt(double(n))));
    // The fixed seed gives the same jittered layout on every run, so figures and bend counts stay
    // comparable.
    QRandomGenerator random(7);
    QList<DiagramNode> nodes;
    nodes.reserve(n);
    for (int i = 0; i < n; ++i) {
        const QPointF at(
            (i % columns) * 200 + random.bounded(40.0), (i / columns) * 140 + random.bounded(30.0));
        nodes.append(NodeBuilder(QString::number(i), "rect", QRectF(at, QSizeF(120, 64))).node());
    }
    QList<DiagramEdge> edges;
    edges.reserve(n);
    for (int i = 0; i < n; ++i) {
        // The steps cycle 1, columns + 1, 2: the next shape, the shape diagonally below, and the
        // shape two along with one in between. For n = 10000 there are 100 columns, so the
        // diagonal step is 101.
        const int step = i % 3 == 0 ? 1 : i % 3 == 1 ? columns + 1 : 2;
        edges.append(EdgeBuilder(QString::number(i), QString::number(i), QString::number((i + step) % n))
                         .routing(Routing::Orthogonal)
                         .edge());
    }
    int bends = 0;
    const double routing = medianMs(3, [&] {
        bends = 0;
        const ShapeObstacles obstacles(nodes);
        for (const DiagramEdge& edge : edges) {
            // Node ids are their indices as text, so the id converts straight back into a list
            // position.
            const QRectF& from = nodes.at(edge.from().toInt()).box();
            const QRectF& to = nodes.at(edge.to().toInt()).box();
            // A route's points include both ends, so a straight two-point route adds no bends.
            bends += int(connectorPath(edge, from, to, obstacles).points.size()) - 2;
        }
    });
    print(QString("route n=%1 edges=%2 ms=%3 bends=%4").arg(n).arg(edges.size()).arg(ms(routing)).arg(bends));
}
