// DrawCanvas: editing with the mouse.

#include "drawcanvas.h"

#include "diagramgeometry.h"
#include "recordreaders.h"

#include <QInputDialog>
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>

namespace {

constexpr double kMinWidth = 40;
constexpr double kMinHeight = 28;
constexpr double kWheelStep = 1.1;

} // namespace

void DrawCanvas::mousePressEvent(QMouseEvent* event)
{
    const QPointF p = event->position() / zoom;
    if (!pendingShape.isEmpty()) {
        placePendingShape(p);
        return;
    }
    const int i = hitTest(p);
    if (connectMode) {
        pickForConnector(i);
        return;
    }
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
    resizing = inResizeZone(nodes.at(i).toObject(), p);
    dragging = true;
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
    if (i < 0)
        return;
    QJsonObject node = nodes.at(i).toObject();
    bool ok = false;
    const QString text = askText(readString(node, "text"), &ok);
    // The dialog runs its own event loop; the owner may have replaced the document
    // meanwhile, so the index is checked again before writing.
    if (!ok || !isNode(i))
        return;
    node = nodes.at(i).toObject();
    node.insert("text", text);
    writeNode(i, node);
    update();
    emit changed();
}

void DrawCanvas::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging || !isNode(selNode))
        return;
    const QPointF p = event->position() / zoom;
    const double dx = p.x() - lastPos.x();
    const double dy = p.y() - lastPos.y();
    lastPos = p;
    QJsonObject node = nodes.at(selNode).toObject();
    if (resizing) {
        node.insert("w", std::max(readNumber(node, "w", 120) + dx, kMinWidth));
        node.insert("h", std::max(readNumber(node, "h", 64) + dy, kMinHeight));
    } else {
        node.insert("x", readNumber(node, "x", 0) + dx);
        node.insert("y", readNumber(node, "y", 0) + dy);
    }
    writeNode(selNode, node);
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
    const bool isText = pendingShape == QLatin1String("text");
    QJsonObject node;
    node.insert("id", uid());
    node.insert("shape", pendingShape);
    node.insert("x", p.x() - 60);
    node.insert("y", p.y() - 32);
    node.insert("w", 120);
    node.insert("h", isText ? 40 : 64);
    node.insert("text", isText ? "Text" : "");
    node.insert("fill", "#ffffff");
    node.insert("stroke", "#334155");
    node.insert("fontSize", 14);
    nodes.append(node);
    pendingShape.clear();
    setCursor(Qt::ArrowCursor);
    selEdge = -1;
    selNode = int(nodes.size() - 1);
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
    if (!isNode(connectFrom)) {
        connectFrom = i;
        return;
    }
    if (i == connectFrom)
        return;
    QJsonObject edge;
    edge.insert("id", uid());
    edge.insert("from", readString(nodes.at(connectFrom).toObject(), "id"));
    edge.insert("to", readString(nodes.at(i).toObject(), "id"));
    edge.insert("label", "");
    edges.append(edge);
    connectMode = false;
    connectFrom = -1;
    setCursor(Qt::ArrowCursor);
    update();
    emit changed();
}
