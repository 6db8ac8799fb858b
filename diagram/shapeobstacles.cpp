/*
 * Files each finite node box into a hash of square grid cells keyed by packed cell coordinates.
 * Shapes spanning too many cells go on a list every query scans. shapesIn walks the cells an area
 * covers, clamped to the filed extent, and appends each shape whose box meets the area once.
 */
#include "shapeobstacles.h"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace {

// Cells a shape may span before it goes on the list of large shapes.
constexpr qint64 kMaxCellsPerShape = 64;

quint64 cellKey(qint64 x, qint64 y)
{
    return (quint64(quint32(x)) << 32) | quint32(y);
}

} // namespace

ShapeObstacles::ShapeObstacles(const QList<DiagramNode>& nodes)
{
    m_shapes.reserve(nodes.size());
    double sizes = 0;
    for (const DiagramNode& node : nodes) {
        // Normalizing files a box with a negative size by its true edges. A non-finite edge is
        // skipped so that floor and the qint64 casts stay defined.
        const QRectF box = node.box().normalized();
        if (!std::isfinite(box.left()) || !std::isfinite(box.top()) || !std::isfinite(box.right())
            || !std::isfinite(box.bottom()))
            continue;
        m_shapes.append({ box, node.container() });
        sizes += box.width() + box.height();
    }
    // Cells about twice a typical shape's size keep each shape in a few cells.
    m_cell = m_shapes.isEmpty() ? 1 : std::max(1.0, sizes / m_shapes.size());
    for (int i = 0; i < m_shapes.size(); ++i) {
        const QRectF& box = m_shapes.at(i).box;
        const qint64 x0 = qint64(std::floor(box.left() / m_cell));
        const qint64 x1 = qint64(std::floor(box.right() / m_cell));
        const qint64 y0 = qint64(std::floor(box.top() / m_cell));
        const qint64 y1 = qint64(std::floor(box.bottom() / m_cell));
        // With a cell of 110, a box 1000 by 500 spans 10×5 = 50 cells and is filed. A box 2000
        // wide spans 19×5 = 95 cells and goes to m_large.
        if ((x1 - x0 + 1) * (y1 - y0 + 1) > kMaxCellsPerShape) {
            m_large.append(i);
            continue;
        }
        // The extent starts as right -1 below left 0, so this is true only for the first filed
        // shape.
        const bool first = m_right < m_left;
        m_left = first ? x0 : std::min(m_left, x0);
        m_right = first ? x1 : std::max(m_right, x1);
        m_top = first ? y0 : std::min(m_top, y0);
        m_bottom = first ? y1 : std::max(m_bottom, y1);
        for (qint64 y = y0; y <= y1; ++y)
            for (qint64 x = x0; x <= x1; ++x)
                m_cells[cellKey(x, y)].append(i);
    }
}

void ShapeObstacles::shapesIn(const QRectF& area, QList<RouteObstacle>& found) const
{
    QSet<int> seen;
    const auto take = [&](int i) {
        // A shape filed in several cells is met once per cell, and seen keeps it to one entry.
        if (m_shapes.at(i).box.intersects(area) && !seen.contains(i)) {
            seen.insert(i);
            found.append(m_shapes.at(i));
        }
    };
    for (int i : m_large)
        take(i);
    const auto cell = [this](double v, qint64 low, qint64 high) {
        // The bounds reach one cell past the extent on the far side, so an area wholly outside
        // gives x0 > x1 and no loop runs.
        return qint64(std::clamp(std::floor(v / m_cell), double(low), double(high)));
    };
    // Large shapes are already taken, so a set holding only large shapes still answers.
    if (m_right < m_left)
        return;
    const qint64 x0 = cell(area.left(), m_left, m_right + 1);
    const qint64 x1 = cell(area.right(), m_left - 1, m_right);
    const qint64 y0 = cell(area.top(), m_top, m_bottom + 1);
    const qint64 y1 = cell(area.bottom(), m_top - 1, m_bottom);
    for (qint64 y = y0; y <= y1; ++y)
        for (qint64 x = x0; x <= x1; ++x)
            for (int i : m_cells.value(cellKey(x, y)))
                take(i);
}
