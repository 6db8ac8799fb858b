#pragma once

#include <QList>
#include <QRectF>

// A uniform grid over the rectangles of numbered items (0 .. count-1), answering which of
// them reach into an area without looking at the others.
//
// Items may come and go anywhere in the numbering; the ones after them are renumbered
// without being filed again. Cells file each item under a key that stays the same while
// the item is there, so a number shift costs one pass over a list of numbers, made once
// for a run of changes (a node deleted with many connectors) when numbers are next asked.
//
// The grid spans the items' extent when it is laid out; an item placed outside it later is
// filed under the border cells it would cross, and so is every query, so nothing is
// missed, it only costs more. When the items outside or the count outgrow the layout, the
// grid is laid out afresh from the rectangles it holds. An item spanning a large part of
// the grid (a connector across the sheet) is kept on a short list that every query looks
// at, instead of being filed in each of its many cells. Edges count: rectangles that
// merely touch intersect, and a point finds the rectangles holding it.
class SpatialGrid {
public:
    // Files the items afresh; rectangles that are not valid (an element not drawn) are
    // kept out of every answer.
    void rebuild(const QList<QRectF>& rects);

    int count() const { return int(m_keyOfItem.size()); }
    const QRectF& rect(int item) const { return m_rects.at(m_keyOfItem.at(item)); }
    // Moves one item to another rectangle.
    void update(int item, const QRectF& rect);
    // Adds an item numbered item; the items from there on move up one.
    void insert(int item, const QRectF& rect);
    // Takes the item out; the items after it move down one.
    void remove(int item);

    // The key an item is filed under, kept while it stays, and the item filed under a key.
    int keyOf(int item) const { return m_keyOfItem.at(item); }
    int itemOf(int key) const;
    // One more than the largest key in use: the size of a list indexed by key.
    int keyCount() const { return int(m_itemOfKey.size()); }

    // Every item reaching into the area, in ascending order.
    QList<int> query(const QRectF& area) const;
    // How many filings a query of the area would look at: a cheap measure of its cost.
    qsizetype costOf(const QRectF& area) const;

private:
    struct Span {
        int left = 0;
        int top = 0;
        int right = -1;
        int bottom = -1;
    };
    void layOut();
    // Brings the items' numbers up to date from the first that changed.
    void renumber() const;
    Span spanOf(const QRectF& rect) const;
    bool large(const Span& span) const;
    void file(int key);
    void unfile(int key);

    // By key: the rectangle (invalid for a free key) and the item's number (-1 when free).
    QList<QRectF> m_rects;
    mutable QList<int> m_itemOfKey;
    QList<int> m_keyOfItem;
    mutable qsizetype m_numberedUpTo = 0;
    QList<int> m_freeKeys;
    QList<QList<int>> m_cells;
    // Keys of the items too large to file in cells.
    QList<int> m_large;
    QRectF m_extent;
    int m_columns = 0;
    int m_rows = 0;
    double m_cellWidth = 1;
    double m_cellHeight = 1;
    // The count the cells were laid out for, and the items filed reaching past the extent.
    qsizetype m_laidOutFor = 0;
    qsizetype m_outside = 0;
    // Stamps of the last query that met each key, so an item in several cells is
    // answered once.
    mutable QList<quint32> m_seen;
    mutable quint32 m_stamp = 0;
};
