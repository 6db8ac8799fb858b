// DrawCanvas: editing with the mouse.

#include "drawcanvas.h"

#include "diagramgeometry.h"

#include <QInputDialog>
#include <QMouseEvent>
#include <QWheelEvent>

namespace {

constexpr double kWheelStep = 1.1;

} // namespace

void DrawCanvas::mousePressEvent(QMouseEvent* event)
{
    const QPointF p = event->position() / zoom;
    if (!pendingShape.isEmpty()) {
        placePendingShape(p);
        return;
    }
    int i = hitTest(p);
    if (connectMode) {
        pickForConnector(i);
        return;
    }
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

void DrawCanvas::mouseReleaseEvent(QMouseEvent*)
{
    if (!dragging)
        return;
    dragging = false;
    resizing = false;
    emit changed();
}

void DrawCanvas::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int i = hitTest(event->position() / zoom);
    if (i >= 0)
        editText(i);
}

void DrawCanvas::editText(int i)
{
    bool ok = false;
    const QString text = askText(m_diagram.nodes().at(i).text(), &ok);
    // The dialog runs its own event loop; the owner may have replaced the document
    // meanwhile, so the index is checked again before writing.
    if (!ok || !m_diagram.isNode(i))
        return;
    m_diagram.editNode(i, NodeEdit::text(text));
    update();
    emit changed();
}

void DrawCanvas::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging || !m_diagram.isNode(selNode))
        return;
    const QPointF p = event->position() / zoom;
    const QPointF step = p - lastPos;
    lastPos = p;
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
    zoomBy(event->angleDelta().y() > 0 ? kWheelStep : 1 / kWheelStep);
    event->accept();
}

QString DrawCanvas::askText(const QString& current, bool* ok)
{
    return QInputDialog::getText(this, "Edit text", "Text:", QLineEdit::Normal, current, ok);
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
    connectMode = false;
    connectFrom = -1;
    setCursor(Qt::ArrowCursor);
    update();
    emit changed();
}
