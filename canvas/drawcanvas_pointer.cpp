// DrawCanvas: editing with the mouse.

#include "drawcanvas.h"

#include "diagramgeometry.h"

#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <utility>

namespace {

constexpr double kWheelStep = 1.1;

} // namespace

void DrawCanvas::mousePressEvent(QMouseEvent* event)
{
    // The middle button, and any button while Space is held, moves the view, never the
    // diagram.
    if (event->button() == Qt::MiddleButton || (m_spaceHeld && event->button() == Qt::LeftButton)) {
        startPan(event->globalPosition());
        return;
    }
    if (m_panning)
        return;
    const QPointF p = toCanvas(event->position());
    if (!pendingShape.isEmpty()) {
        placePendingShape(p);
        return;
    }
    int i = hitTest(p);
    if (connectMode) {
        pickForConnector(i);
        return;
    }
    if (startConnectorDrag(p))
        return;
    // Connectors are drawn above containers, so a click on one there selects the connector.
    if (i >= 0 && m_diagram.nodes().at(i).container() && edgeAt(p) >= 0)
        i = -1;
    selNode = i;
    if (i < 0) {
        selEdge = edgeAt(p);
        emit selectionChanged();
        update();
        return;
    }
    selEdge = -1;
    emit selectionChanged();
    update();
    resizing = inResizeZone(m_diagram.nodes().at(i).box(), p);
    dragging = true;
    ++m_gesture;
    lastPos = p;
}

void DrawCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_panning) {
        if (event->buttons() & (Qt::LeftButton | Qt::MiddleButton))
            return;
        m_panning = false;
        setCursor(m_spaceHeld ? Qt::OpenHandCursor : modeCursor());
        return;
    }
    if (m_connectorDrag) {
        dropConnectorEnd(toCanvas(event->position()));
        return;
    }
    if (!dragging)
        return;
    dragging = false;
    resizing = false;
    endGesture();
    emit changed();
}

void DrawCanvas::endGesture()
{
    if (std::exchange(m_gestureOpen, false))
        m_diagram.history().endMacro();
}

void DrawCanvas::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (m_panning || event->button() != Qt::LeftButton)
        return;
    const QPointF p = toCanvas(event->position());
    if (const int node = hitTest(p); node >= 0)
        editText(node);
    else if (const int edge = edgeAt(p); edge >= 0)
        editLabel(edge);
}

void DrawCanvas::startPan(const QPointF& globalPos)
{
    m_panning = true;
    m_panFrom = globalPos;
    setCursor(Qt::ClosedHandCursor);
}

void DrawCanvas::mouseMoveEvent(QMouseEvent* event)
{
    if (m_panning) {
        // Measured on the screen: the canvas itself moves under the pointer as it pans.
        const QPointF step = event->globalPosition() - m_panFrom;
        m_panFrom = event->globalPosition();
        if (QScrollArea* area = scrollArea()) {
            area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->value() - qRound(step.x()));
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->value() - qRound(step.y()));
        }
        return;
    }
    const QPointF p = toCanvas(event->position());
    if (m_connectorDrag) {
        dragConnectorEnd(p);
        return;
    }
    if (event->buttons() == Qt::NoButton) {
        hover(p);
        return;
    }
    if (!dragging || !m_diagram.isNode(selNode))
        return;
    const QPointF step = p - lastPos;
    lastPos = p;
    // A press that moves nothing is no edit and leaves no step.
    if (step.isNull())
        return;
    if (!m_gestureOpen) {
        m_diagram.history().beginMacro(
            resizing ? QStringLiteral("Resize shape") : QStringLiteral("Move shape"));
        m_gestureOpen = true;
    }
    if (resizing)
        m_diagram.resizeNode(selNode, QSizeF(step.x(), step.y()), m_gesture);
    else
        m_diagram.moveNode(selNode, step, m_gesture);
    update();
}

void DrawCanvas::wheelEvent(QWheelEvent* event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QWidget::wheelEvent(event);
        return;
    }
    const double factor = event->angleDelta().y() > 0 ? kWheelStep : 1 / kWheelStep;
    // The point under the pointer stays under it.
    const QPointF under = toCanvas(event->position());
    const QPointF inView = parentWidget() ? mapToParent(event->position()) : event->position();
    zoomAround(zoom * factor, under, inView);
    event->accept();
}

void DrawCanvas::placePendingShape(const QPointF& p)
{
    const int placed = m_diagram.placeNode(pendingShape, p);
    pendingShape.clear();
    setCursor(Qt::ArrowCursor);
    selEdge = -1;
    selNode = placed;
    update();
    emit selectionChanged();
    emit changed();
}

void DrawCanvas::setConnectMode(bool on)
{
    connectFrom = -1;
    const bool changed = connectMode != on;
    connectMode = on;
    setCursor(modeCursor());
    if (changed)
        emit connectModeChanged(on);
}

void DrawCanvas::pickForConnector(int i)
{
    if (i < 0)
        return;
    // A first pick that no longer names a node (deleted, or another document opened
    // since) counts as no pick, so this press starts the connector afresh.
    if (!m_diagram.isNode(connectFrom)) {
        connectFrom = i;
        return;
    }
    if (i == connectFrom)
        return;
    m_diagram.connect(connectFrom, i);
    setConnectMode(false);
    update();
    emit changed();
}
