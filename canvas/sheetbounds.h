#pragma once

#include <QRect>
#include <QRectF>
#include <QSizeF>

// The sheet the canvas shows: what the diagram holds plus a margin, never less than the
// 1,600 × 1,200 units a new diagram starts with. Content may lie at negative
// coordinates; the sheet then starts there, and the canvas maps the sheet's top left to
// its own (the stored coordinates stay as they are).
//
// Beyond the starting sheet the edges lie on a coarse grid, so that a shape dragged past
// them moves the sheet's edge a step at a time, not with every pixel of the drag.
class SheetBounds {
public:
    // Units of room kept around content beyond the starting sheet, at the least.
    static constexpr int kMargin = 120;
    static constexpr int kStep = 200;
    static constexpr int kMinimumWidth = 1600;
    static constexpr int kMinimumHeight = 1200;

    void clear() { m_any = false; }
    // Adds an area the content covers, in canvas units.
    void include(const QRectF& area);
    // What the content covers; empty for an empty diagram.
    bool isEmpty() const { return !m_any; }
    QRectF content() const { return m_any ? m_content : QRectF(); }
    // The sheet in canvas units, in whole units.
    QRect sheet() const;

private:
    bool m_any = false;
    QRectF m_content;
};

// Widget pixels kept free around what a fit shows.
constexpr int kFitMargin = 24;

// The zoom that shows all of an area, with kFitMargin pixels around it, in a view of the
// given size, within the zoom range.
double fitZoom(const QRectF& area, const QSizeF& view, double minZoom, double maxZoom);
