/*
 * A transparent widget placed in the canvas's parent, covering that parent and kept above the
 * canvas, that paints marks which are not part of the diagram. One event filter watches both the
 * canvas and the parent. A reparented canvas moves the overlay to the new parent, a resized parent
 * resizes it, and focus or move events redraw it. refresh shows the overlay only while the canvas
 * has focus, a hovered node or a connector drag. paintEvent maps canvas units to overlay pixels
 * from the canvas's position and zoom.
 */
#include "canvasoverlay.h"

#include "connectionpoints.h"
#include "diagramgeometry.h"
#include "drawcanvas.h"

#include <QEvent>
#include <QPainter>

namespace {

constexpr int kFrameWidth = 3;
constexpr double kPortRadius = 4;

} // namespace

CanvasOverlay::CanvasOverlay(DrawCanvas* canvas)
    : m_canvas(canvas)
{
    // Clicks pass through to the canvas, and the overlay never takes the keyboard.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    // The canvas is watched from the start; followParent then adds a filter on its parent.
    canvas->installEventFilter(this);
    followParent();
}

bool CanvasOverlay::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
        if (watched == m_canvas)
            followParent();
        break;
    case QEvent::Resize:
        if (watched == m_viewport)
            fitViewport();
        break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    // The canvas moving within its parent means it scrolled, so the marks are redrawn at their new
    // places.
    case QEvent::Move:
        refresh();
        break;
    default:
        break;
    }
    // Returns false, so every watched event still reaches its target.
    return false;
}

void CanvasOverlay::followParent()
{
    // The former parent stops being watched, so its resizes no longer reach the overlay.
    if (m_viewport)
        m_viewport->removeEventFilter(this);
    m_viewport = m_canvas->parentWidget();
    setParent(m_viewport);
    // With no parent widget, the overlay has nothing to cover; refresh also does nothing until a
    // parent appears.
    if (!m_viewport)
        return;
    m_viewport->installEventFilter(this);
    fitViewport();
    refresh();
}

void CanvasOverlay::fitViewport()
{
    setGeometry(m_viewport->rect());
    // The canvas is a sibling in the same parent, so raising keeps the overlay above it.
    raise();
}

void CanvasOverlay::refresh()
{
    if (!m_viewport)
        return;
    // Any one of three conditions makes the overlay wanted: focus, a hovered node, or a connector
    // being dragged.
    const bool wanted = m_canvas->hasFocus() || m_canvas->hoveredNode() >= 0
        || !m_canvas->connectorDragLine().isNull();
    if (wanted != isVisible()) {
        setVisible(wanted);
        raise();
    }
    update();
}

void CanvasOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor accent = palette().color(QPalette::Highlight);
    if (m_canvas->hasFocus()) {
        painter.setPen(QPen(accent, kFrameWidth));
        painter.setBrush(Qt::NoBrush);
        // Insetting by half the pen width keeps the 3-pixel frame inside the widget. The extra -1
        // on the right and bottom allows for the outline reaching one pixel past the rectangle.
        const int inset = kFrameWidth / 2;
        painter.drawRect(rect().adjusted(inset, inset, -inset - 1, -inset - 1));
    }

    // Canvas units to this widget's pixels: the canvas scrolls beneath it.
    QTransform toHere;
    // Applied to a point in reverse order: first the sheet's top-left is subtracted, then the zoom
    // scales it, then the canvas's offset is added. With zoom 2, sheet left -100 and canvas x -50,
    // canvas x 0 lands at (0 + 100) * 2 - 50 = 150.
    toHere.translate(m_canvas->x(), m_canvas->y());
    toHere.scale(m_canvas->zoom, m_canvas->zoom);
    toHere.translate(-m_canvas->sheet().left(), -m_canvas->sheet().top());
    painter.setRenderHint(QPainter::Antialiasing);
    paintConnectorDrag(painter, toHere, accent);

    const Diagram& diagram = m_canvas->diagram();
    // While connecting from the keyboard, the source node gets a dashed frame and a line to the
    // selected node, unless the two are the same.
    const int from = m_canvas->keyboardConnectFrom();
    if (!diagram.isNode(from))
        return;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(accent, 2, Qt::DashLine));
    painter.drawRect(toHere.mapRect(diagram.nodes().at(from).box().normalized()));
    const int to = m_canvas->selNode;
    if (diagram.isNode(to) && to != from)
        painter.drawLine(
            toHere.map(connectorLine(diagram.nodes().at(from).box(), diagram.nodes().at(to).box())));
}

void CanvasOverlay::paintConnectorDrag(QPainter& painter, const QTransform& toHere, const QColor& accent)
{
    const Diagram& diagram = m_canvas->diagram();
    const QLineF dragged = m_canvas->connectorDragLine();
    if (!dragged.isNull()) {
        painter.setPen(QPen(accent, 2, Qt::DashLine));
        painter.drawLine(toHere.map(dragged));
    }
    // The hovered node shows a white circle at each of its four side-middle ports.
    const int hovered = m_canvas->hoveredNode();
    if (!diagram.isNode(hovered))
        return;
    const QRectF box = diagram.nodes().at(hovered).box().normalized();
    painter.setPen(QPen(accent, 1.5));
    painter.setBrush(Qt::white);
    for (const QPointF& port : sideMiddlePorts())
        painter.drawEllipse(toHere.map(connectionPoint(box, port)), kPortRadius, kPortRadius);
}
