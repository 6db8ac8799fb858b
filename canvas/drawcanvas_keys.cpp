// DrawCanvas: editing with the keyboard, the history and the clipboard.

#include "drawcanvas.h"

#include "nodeclipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>

namespace {

const QPointF kCopyOffset(20, 20);
constexpr double kNudge = 1;
constexpr double kShiftNudge = 10;

} // namespace

void DrawCanvas::keyPressEvent(QKeyEvent* event)
{
    const double nudge = event->modifiers() & Qt::ShiftModifier ? kShiftNudge : kNudge;
    if (event->matches(QKeySequence::Undo))
        undo();
    else if (event->matches(QKeySequence::Redo))
        redo();
    else if (event->matches(QKeySequence::Copy))
        copySelected();
    else if (event->matches(QKeySequence::Paste))
        paste();
    else if (event->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_D))
        duplicateSelected();
    else if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)
        deleteSelected();
    else if (event->key() == Qt::Key_Escape)
        escape();
    // Without a selected node the arrows scroll the sheet, as the scroll area does.
    else if (event->key() == Qt::Key_Left && m_diagram.isNode(selNode))
        nudgeSelected(QPointF(-nudge, 0));
    else if (event->key() == Qt::Key_Right && m_diagram.isNode(selNode))
        nudgeSelected(QPointF(nudge, 0));
    else if (event->key() == Qt::Key_Up && m_diagram.isNode(selNode))
        nudgeSelected(QPointF(0, -nudge));
    else if (event->key() == Qt::Key_Down && m_diagram.isNode(selNode))
        nudgeSelected(QPointF(0, nudge));
    else
        QWidget::keyPressEvent(event);
}

void DrawCanvas::undo()
{
    stepHistory(true);
}

void DrawCanvas::redo()
{
    stepHistory(false);
}

void DrawCanvas::stepHistory(bool back)
{
    QUndoStack& history = m_diagram.history();
    if (back ? !history.canUndo() : !history.canRedo())
        return;
    // A drag under way would go on moving a node the step may have taken away.
    dragging = false;
    resizing = false;
    const int node = selNode;
    const int edge = selEdge;
    if (back)
        history.undo();
    else
        history.redo();
    if (selNode != node || selEdge != edge)
        emit selectionChanged();
    emit changed();
}

void DrawCanvas::nudgeSelected(const QPointF& step)
{
    m_diagram.moveNode(selNode, step);
    emit changed();
}

void DrawCanvas::copySelected()
{
    if (m_diagram.isNode(selNode))
        QGuiApplication::clipboard()->setMimeData(nodeMimeData(m_diagram.nodes().at(selNode)));
}

void DrawCanvas::paste()
{
    if (const std::optional<QJsonObject> record = nodeFromMimeData(QGuiApplication::clipboard()->mimeData()))
        addCopy(*record);
}

void DrawCanvas::duplicateSelected()
{
    if (m_diagram.isNode(selNode))
        addCopy(m_diagram.nodes().at(selNode).record());
}

void DrawCanvas::addCopy(const QJsonObject& record)
{
    selNode = m_diagram.pasteNode(record, kCopyOffset);
    selEdge = -1;
    update();
    emit selectionChanged();
    emit changed();
}

void DrawCanvas::escape()
{
    if (!pendingShape.isEmpty()) {
        pendingShape.clear();
        setCursor(Qt::ArrowCursor);
    } else if (connectMode && connectFrom >= 0) {
        connectFrom = -1;
    } else if (selNode >= 0 || selEdge >= 0) {
        selNode = -1;
        selEdge = -1;
        update();
        emit selectionChanged();
    }
}
