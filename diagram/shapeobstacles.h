#pragma once

#include "diagramrecords.h"
#include "orthogonalrouter.h"

#include <QHash>
#include <QList>
#include <QRectF>

// The nodes of a diagram as obstacles for routing, filed in a uniform grid of square cells
// so a route looks only at the nodes near it.
class ShapeObstacles : public RouteObstacles {
public:
    explicit ShapeObstacles(const QList<DiagramNode>& nodes);
    void shapesIn(const QRectF& area, QList<RouteObstacle>& found) const override;

private:
    QList<RouteObstacle> m_shapes;
    double m_cell = 1;
    // Shapes by cell; a shape spanning many cells is kept on the list every query looks at.
    QHash<quint64, QList<int>> m_cells;
    QList<int> m_large;
    // The cells the filed shapes span, which bound every query.
    qint64 m_left = 0;
    qint64 m_top = 0;
    qint64 m_right = -1;
    qint64 m_bottom = -1;
};
