// DrawCanvas: the sheet's extent, zoom and the view onto it. The widget is the sheet at
// the current zoom; its top left shows the sheet's top left, which lies left of or above
// the canvas origin when the diagram reaches there.

#include "drawcanvas.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <algorithm>
#include <cmath>

namespace {

constexpr double kMinZoom = 0.25;
constexpr double kMaxZoom = 4;

double clampedZoom(double z)
{
    // Above the lower bound and up to the upper one; anything else (NaN too) clamps.
    if (z > kMaxZoom)
        return kMaxZoom;
    if (z > kMinZoom)
        return z;
    return kMinZoom;
}

} // namespace

QScrollArea* DrawCanvas::scrollArea() const
{
    QWidget* viewport = parentWidget();
    auto* area = viewport ? qobject_cast<QScrollArea*>(viewport->parentWidget()) : nullptr;
    return area && area->widget() == this ? area : nullptr;
}

QPointF DrawCanvas::toCanvas(const QPointF& widgetPixel) const
{
    return widgetPixel / zoom + QPointF(m_sheet.topLeft());
}

QPointF DrawCanvas::toWidget(const QPointF& canvasPoint) const
{
    return (canvasPoint - QPointF(m_sheet.topLeft())) * zoom;
}

QRectF DrawCanvas::toWidget(const QRectF& canvasArea) const
{
    return QRectF(toWidget(canvasArea.topLeft()), canvasArea.size() * zoom);
}

QRectF DrawCanvas::sheetAreaOf(const QRect& widgetArea) const
{
    return QRectF(toCanvas(widgetArea.topLeft()), QSizeF(widgetArea.size()) / zoom);
}

QRectF DrawCanvas::contentBounds() const
{
    return m_bounds.content();
}

void DrawCanvas::measureSheet()
{
    ensureIndex();
    m_bounds.clear();
    const QList<DiagramNode>& nodes = m_diagram.nodes();
    for (const DiagramNode& node : nodes)
        m_bounds.include(node.box());
    for (int i = 0; i < m_diagram.edges().size(); ++i) {
        if (m_index.drawn(i))
            m_bounds.include(m_index.contentOfEdge(i));
    }
    // Measured afresh, the sheet may also shrink.
    applySheet(m_bounds.sheet());
}

void DrawCanvas::followSheet()
{
    applySheet(m_bounds.sheet().united(m_sheet));
}

void DrawCanvas::applySheet(const QRect& sheet)
{
    if (sheet == m_sheet)
        return;
    const QPointF shift = QPointF(m_sheet.topLeft() - sheet.topLeft()) * zoom;
    m_sheet = sheet;
    // Every pixel moves when the sheet grows to the left or up; to the right or down,
    // tiles at the old edge were painted for a smaller widget.
    m_tiles.clear();
    QScrollArea* area = scrollArea();
    const QPoint scrolled
        = area ? QPoint(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value()) : QPoint();
    resizeToSheet();
    if (area) {
        area->horizontalScrollBar()->setValue(scrolled.x() + qRound(shift.x()));
        area->verticalScrollBar()->setValue(scrolled.y() + qRound(shift.y()));
    }
    update();
}

void DrawCanvas::resizeToSheet()
{
    const QSize size(int(m_sheet.width() * zoom), int(m_sheet.height() * zoom));
    setMinimumSize(size);
    resize(size);
}

QSize DrawCanvas::viewSize() const
{
    if (const QScrollArea* area = scrollArea())
        return area->viewport()->size();
    return parentWidget() ? parentWidget()->size() : size();
}

QPointF DrawCanvas::viewCentre() const
{
    // The parent (a scroll area's viewport) clips the sheet to what is shown.
    QRect shown = rect();
    if (const QWidget* viewport = parentWidget())
        shown &= QRect(mapFrom(viewport, QPoint(0, 0)), viewport->size());
    return toCanvas(QRectF(shown).center());
}

void DrawCanvas::scrollTo(const QPointF& canvasPoint, const QPointF& viewPoint)
{
    QScrollArea* area = scrollArea();
    if (!area)
        return;
    const QPointF at = toWidget(canvasPoint) - viewPoint;
    area->horizontalScrollBar()->setValue(qRound(at.x()));
    area->verticalScrollBar()->setValue(qRound(at.y()));
}

void DrawCanvas::zoomAround(double z, const QPointF& canvasPoint, const QPointF& viewPoint)
{
    zoom = clampedZoom(z);
    resizeToSheet();
    scrollTo(canvasPoint, viewPoint);
    update();
    emit zoomChanged(zoom);
}

void DrawCanvas::setZoom(double z)
{
    const QPointF centre = viewCentre();
    zoomAround(z, centre, QRectF(QPointF(), QSizeF(viewSize())).center());
}

void DrawCanvas::zoomBy(double factor)
{
    setZoom(factor * zoom);
}

void DrawCanvas::zoomReset()
{
    setZoom(1.0);
}

double DrawCanvas::fitZoomFor(const QRectF& area) const
{
    return fitZoom(area, QSizeF(viewSize()), kMinZoom, kMaxZoom);
}

void DrawCanvas::fitArea(const QRectF& area, double maxZoom)
{
    if (m_bounds.isEmpty()) {
        // An empty diagram opens at 100 % on the sheet's top left.
        zoomAround(std::min(1.0, maxZoom), QPointF(m_sheet.topLeft()), QPointF());
        return;
    }
    const QSizeF view(viewSize());
    zoomAround(
        std::min(fitZoomFor(area), maxZoom), area.center(), QPointF(view.width() / 2, view.height() / 2));
}

bool DrawCanvas::zoomToFit()
{
    if (m_bounds.isEmpty())
        return false;
    fitArea(contentBounds(), kMaxZoom);
    return true;
}

bool DrawCanvas::zoomToSelection()
{
    ensureIndex();
    if (m_diagram.isNode(selNode))
        fitArea(m_diagram.nodes().at(selNode).box().normalized(), kMaxZoom);
    else if (m_diagram.isEdge(selEdge) && m_index.drawn(selEdge))
        fitArea(m_index.contentOfEdge(selEdge), kMaxZoom);
    else
        return false;
    return true;
}

void DrawCanvas::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_fitWhenShown) {
        m_fitWhenShown = false;
        fitArea(contentBounds(), 1.0);
    }
}
