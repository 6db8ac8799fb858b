#pragma once

#include <QList>
#include <QRectF>

// A uniform grid over the rectangles of numbered items (0 .. count-1), answering which of
// them reach into an area without looking at the others.
//
// The grid spans the items' extent when it is built; an item placed outside it later is
// filed under the border cells it would cross, and so is every query, so nothing is
// missed, it only costs more. Edges count: rectangles that merely touch intersect, and a
// point finds the rectangles holding it.
class SpatialGrid {
public:
    // Files the items afresh; rectangles that are not valid (an element not drawn) are
    // kept out of every answer.
    void rebuild(const QList<QRectF>& rects);

    int count() const { return int(m_rects.size()); }
    const QRectF& rect(int item) const { return m_rects.at(item); }
    // Moves one item to another rectangle.
    void update(int item, const QRectF& rect);
    // Adds the item numbered count().
    void append(const QRectF& rect);
    // Removes the item numbered count() - 1.
    void removeLast();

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
    Span spanOf(const QRectF& rect) const;
    void file(int item, const QRectF& rect);
    void unfile(int item, const QRectF& rect);

    QList<QRectF> m_rects;
    QList<QList<int>> m_cells;
    QRectF m_extent;
    int m_columns = 0;
    int m_rows = 0;
    double m_cellWidth = 1;
    double m_cellHeight = 1;
    // Stamps of the last query that met each item, so an item in several cells is
    // answered once.
    mutable QList<quint32> m_seen;
    mutable quint32 m_stamp = 0;
};
