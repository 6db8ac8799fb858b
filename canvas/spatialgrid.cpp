#include "spatialgrid.h"

#include <algorithm>
#include <cmath>

namespace {

// Cells per item filed: about one item a cell keeps both lists and lookups short.
constexpr double kCellsPerItem = 1;
constexpr int kMaxCells = 1 << 20;

bool touches(const QRectF& a, const QRectF& b)
{
    return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() && b.top() <= a.bottom();
}

} // namespace

void SpatialGrid::rebuild(const QList<QRectF>& rects)
{
    m_rects = rects;
    m_extent = QRectF();
    for (const QRectF& rect : rects) {
        if (rect.isValid())
            m_extent = m_extent.isNull() ? rect : m_extent.united(rect);
    }
    if (m_extent.isNull())
        m_extent = QRectF(0, 0, 1, 1);
    const double cells = std::clamp(rects.size() * kCellsPerItem, 1.0, double(kMaxCells));
    const double aspect = std::max(m_extent.width(), 1e-9) / std::max(m_extent.height(), 1e-9);
    m_columns = std::clamp(int(std::ceil(std::sqrt(cells * aspect))), 1, kMaxCells);
    m_rows = std::clamp(int(std::ceil(cells / m_columns)), 1, kMaxCells / m_columns);
    m_cellWidth = std::max(m_extent.width() / m_columns, 1e-9);
    m_cellHeight = std::max(m_extent.height() / m_rows, 1e-9);
    m_cells = QList<QList<int>>(qsizetype(m_columns) * m_rows);
    m_seen = QList<quint32>(rects.size(), 0);
    m_stamp = 0;
    for (qsizetype i = 0; i < rects.size(); ++i)
        file(int(i), rects.at(i));
}

void SpatialGrid::update(int item, const QRectF& rect)
{
    unfile(item, m_rects.at(item));
    m_rects[item] = rect;
    file(item, rect);
}

void SpatialGrid::append(const QRectF& rect)
{
    m_rects.append(rect);
    m_seen.append(0);
    file(int(m_rects.size() - 1), rect);
}

void SpatialGrid::removeLast()
{
    const int item = int(m_rects.size() - 1);
    unfile(item, m_rects.at(item));
    m_rects.removeLast();
    m_seen.removeLast();
}

SpatialGrid::Span SpatialGrid::spanOf(const QRectF& rect) const
{
    auto column = [this](double x) {
        return int(std::clamp(std::floor((x - m_extent.left()) / m_cellWidth), 0.0, double(m_columns - 1)));
    };
    auto row = [this](double y) {
        return int(std::clamp(std::floor((y - m_extent.top()) / m_cellHeight), 0.0, double(m_rows - 1)));
    };
    return { column(rect.left()), row(rect.top()), column(rect.right()), row(rect.bottom()) };
}

void SpatialGrid::file(int item, const QRectF& rect)
{
    if (!rect.isValid())
        return;
    const Span span = spanOf(rect);
    for (int y = span.top; y <= span.bottom; ++y)
        for (int x = span.left; x <= span.right; ++x)
            m_cells[qsizetype(y) * m_columns + x].append(item);
}

void SpatialGrid::unfile(int item, const QRectF& rect)
{
    if (!rect.isValid())
        return;
    const Span span = spanOf(rect);
    for (int y = span.top; y <= span.bottom; ++y)
        for (int x = span.left; x <= span.right; ++x)
            m_cells[qsizetype(y) * m_columns + x].removeOne(item);
}

QList<int> SpatialGrid::query(const QRectF& area) const
{
    QList<int> found;
    if (m_rects.isEmpty())
        return found;
    if (++m_stamp == 0) {
        m_seen.fill(0);
        m_stamp = 1;
    }
    const Span span = spanOf(area.normalized());
    for (int y = span.top; y <= span.bottom; ++y) {
        for (int x = span.left; x <= span.right; ++x) {
            for (int item : m_cells.at(qsizetype(y) * m_columns + x)) {
                if (m_seen.at(item) == m_stamp)
                    continue;
                m_seen[item] = m_stamp;
                if (touches(m_rects.at(item), area.normalized()))
                    found.append(item);
            }
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

qsizetype SpatialGrid::costOf(const QRectF& area) const
{
    if (m_rects.isEmpty())
        return 0;
    qsizetype cost = 0;
    const Span span = spanOf(area.normalized());
    for (int y = span.top; y <= span.bottom; ++y)
        for (int x = span.left; x <= span.right; ++x)
            cost += m_cells.at(qsizetype(y) * m_columns + x).size();
    return cost;
}
