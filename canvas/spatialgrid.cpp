/*
 * Keeps each item's rectangle in a slot, its key, and files keys in grid cells by the cells their
 * rectangles cross. Insert and remove shift the item-to-key list and only lower a mark, so the
 * key-to-item list is rebuilt lazily by renumber before any answer. Update, insert and remove
 * unfile and refile single keys, and layOut refiles everything when too many items lie outside the
 * extent or the count has grown past the layout.
 */
#include "spatialgrid.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Cells per item filed: about one item a cell keeps both lists and lookups short.
constexpr double kCellsPerItem = 1;
// Caps the cell count, and so the columns and rows, however many items there are.
constexpr int kMaxCells = 1 << 20;
// Items spanning more cells than this go on the list of large items.
constexpr qsizetype kMaxFilings = 64;
// Items may reach past the extent, or be added, up to these shares of the count before
// the cells are laid out afresh: every lay-out is paid for by as many edits as items.
constexpr qsizetype kOutsideShare = 8;
// The least number of outside items or added items tolerated before a new lay-out, so small grids
// aren't laid out on every edit.
constexpr qsizetype kSlack = 64;

// Closed intervals on both axes: rectangles sharing only an edge or a corner count as touching.
bool touches(const QRectF& a, const QRectF& b)
{
    return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() && b.top() <= a.bottom();
}

} // namespace

void SpatialGrid::rebuild(const QList<QRectF>& rects)
{
    m_rects = rects;
    // Keys start out equal to the items' numbers, and no key is free.
    m_keyOfItem = QList<int>(rects.size());
    std::iota(m_keyOfItem.begin(), m_keyOfItem.end(), 0);
    m_itemOfKey = m_keyOfItem;
    m_numberedUpTo = count();
    m_freeKeys.clear();
    layOut();
}

void SpatialGrid::layOut()
{
    // Brings key-to-item numbers up to date, since the refiling below walks keys and queries read
    // items from them.
    renumber();
    m_extent = QRectF();
    for (const QRectF& rect : qAsConst(m_rects)) {
        if (rect.isValid())
            m_extent = m_extent.isNull() ? rect : m_extent.united(rect);
    }
    if (m_extent.isNull())
        m_extent = QRectF(0, 0, 1, 1);
    // For example, 100 items over a 400 × 100 extent give aspect 4, 20 columns and 5 rows, each
    // cell 20 × 20 units.
    const double cells = std::clamp(count() * kCellsPerItem, 1.0, double(kMaxCells));
    const double aspect = std::max(m_extent.width(), 1e-9) / std::max(m_extent.height(), 1e-9);
    m_columns = std::clamp(int(std::ceil(std::sqrt(cells * aspect))), 1, kMaxCells);
    m_rows = std::clamp(int(std::ceil(cells / m_columns)), 1, kMaxCells / m_columns);
    m_cellWidth = std::max(m_extent.width() / m_columns, 1e-9);
    m_cellHeight = std::max(m_extent.height() / m_rows, 1e-9);
    m_cells = QList<QList<int>>(qsizetype(m_columns) * m_rows);
    m_large.clear();
    // Free keys keep a slot here too, so the list is indexed by key up to keyCount.
    m_seen = QList<quint32>(m_rects.size(), 0);
    m_stamp = 0;
    m_laidOutFor = count();
    m_outside = 0;
    for (int key = 0; key < keyCount(); ++key)
        file(key);
}

void SpatialGrid::update(int item, const QRectF& rect)
{
    // Unfiling must come before the rectangle is replaced: it finds the cells from the old
    // rectangle.
    const int key = m_keyOfItem.at(item);
    unfile(key);
    m_rects[key] = rect;
    file(key);
    if (m_outside > std::max(kSlack, count() / kOutsideShare))
        layOut();
}

void SpatialGrid::insert(int item, const QRectF& rect)
{
    int key;
    // A free key is reused first; only a new key grows the by-key lists.
    if (m_freeKeys.isEmpty()) {
        key = keyCount();
        m_rects.append(rect);
        m_itemOfKey.append(item);
        m_seen.append(0);
    } else {
        key = m_freeKeys.takeLast();
        m_rects[key] = rect;
    }
    m_keyOfItem.insert(item, key);
    // Only the numbers from the inserted item on are stale; renumber starts there.
    m_numberedUpTo = std::min(m_numberedUpTo, qsizetype(item));
    // The cells were sized for m_laidOutFor items; more than twice that plus the slack lays out
    // afresh, which also files the new key.
    if (count() > 2 * m_laidOutFor + kSlack) {
        layOut();
        return;
    }
    file(key);
    if (m_outside > std::max(kSlack, count() / kOutsideShare))
        layOut();
}

void SpatialGrid::remove(int item)
{
    const int key = m_keyOfItem.at(item);
    unfile(key);
    // The invalid rectangle keeps the free key out of every filing and answer until it is reused.
    m_rects[key] = QRectF();
    m_itemOfKey[key] = -1;
    m_freeKeys.append(key);
    m_keyOfItem.removeAt(item);
    m_numberedUpTo = std::min(m_numberedUpTo, qsizetype(item));
}

int SpatialGrid::itemOf(int key) const
{
    renumber();
    return m_itemOfKey.at(key);
}

void SpatialGrid::renumber() const
{
    // m_keyOfItem is current; only entries from the first changed item are copied back into
    // m_itemOfKey.
    for (qsizetype i = m_numberedUpTo; i < m_keyOfItem.size(); ++i)
        m_itemOfKey[m_keyOfItem.at(i)] = int(i);
    m_numberedUpTo = m_keyOfItem.size();
}

SpatialGrid::Span SpatialGrid::spanOf(const QRectF& rect) const
{
    auto column = [this](double x) {
        // Coordinates past the extent land in the border cells, so items and queries outside it
        // still meet there.
        return int(std::clamp(std::floor((x - m_extent.left()) / m_cellWidth), 0.0, double(m_columns - 1)));
    };
    auto row = [this](double y) {
        return int(std::clamp(std::floor((y - m_extent.top()) / m_cellHeight), 0.0, double(m_rows - 1)));
    };
    return { column(rect.left()), row(rect.top()), column(rect.right()), row(rect.bottom()) };
}

bool SpatialGrid::large(const Span& span) const
{
    return qsizetype(span.right - span.left + 1) * (span.bottom - span.top + 1) > kMaxFilings;
}

void SpatialGrid::file(int key)
{
    const QRectF& rect = m_rects.at(key);
    if (!rect.isValid())
        return;
    // Counts items reaching past the extent, the measure update and insert use to decide on a new
    // lay-out.
    if (!m_extent.contains(rect))
        ++m_outside;
    const Span span = spanOf(rect);
    if (large(span)) {
        m_large.append(key);
        return;
    }
    for (int y = span.top; y <= span.bottom; ++y)
        for (int x = span.left; x <= span.right; ++x)
            m_cells[qsizetype(y) * m_columns + x].append(key);
}

void SpatialGrid::unfile(int key)
{
    const QRectF& rect = m_rects.at(key);
    if (!rect.isValid())
        return;
    if (!m_extent.contains(rect))
        --m_outside;
    const Span span = spanOf(rect);
    if (large(span)) {
        m_large.removeOne(key);
        return;
    }
    for (int y = span.top; y <= span.bottom; ++y)
        for (int x = span.left; x <= span.right; ++x)
            m_cells[qsizetype(y) * m_columns + x].removeOne(key);
}

QList<int> SpatialGrid::query(const QRectF& area) const
{
    QList<int> found;
    if (m_keyOfItem.isEmpty())
        return found;
    renumber();
    // When the stamp wraps to 0 every mark is cleared, so a stamp left from long ago can't be
    // mistaken for this query's.
    if (++m_stamp == 0) {
        m_seen.fill(0);
        m_stamp = 1;
    }
    const QRectF normal = area.normalized();
    const Span span = spanOf(normal);
    for (int y = span.top; y <= span.bottom; ++y) {
        for (int x = span.left; x <= span.right; ++x) {
            for (int key : m_cells.at(qsizetype(y) * m_columns + x)) {
                if (m_seen.at(key) == m_stamp)
                    continue;
                m_seen[key] = m_stamp;
                if (touches(m_rects.at(key), normal))
                    found.append(m_itemOfKey.at(key));
            }
        }
    }
    // Large items sit in no cell, so each is met only once and needs no stamp.
    for (int key : m_large) {
        if (touches(m_rects.at(key), normal))
            found.append(m_itemOfKey.at(key));
    }
    std::sort(found.begin(), found.end());
    return found;
}

qsizetype SpatialGrid::costOf(const QRectF& area) const
{
    if (m_keyOfItem.isEmpty())
        return 0;
    // The large items are always looked at; each cell adds its filings, counted again where an
    // item spans several cells.
    qsizetype cost = m_large.size();
    const Span span = spanOf(area.normalized());
    for (int y = span.top; y <= span.bottom; ++y)
        for (int x = span.left; x <= span.right; ++x)
            cost += m_cells.at(qsizetype(y) * m_columns + x).size();
    return cost;
}
