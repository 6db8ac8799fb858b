// DrawCanvas: editing with the keyboard, the history and the clipboard.

#include "drawcanvas.h"

#include "canvasoverlay.h"
#include "diagramgeometry.h"
#include "nodeclipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScrollArea>

namespace {

// Each paste or duplicate lands 20 units right and down of the copied record's position.
const QPointF kCopyOffset(20, 20);
constexpr double kNudge = 1;
constexpr double kShiftNudge = 10;
// Room kept around a node scrolled into view, in pixels.
constexpr int kScrollMargin = 24;

} // namespace

void DrawCanvas::keyPressEvent(QKeyEvent* event)
{
    // Only a bare Space arms panning; repeats of a held key are ignored, and Space never reaches
    // the other keys below.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        // Held down, Space turns the pointer into a hand that drags the view.
        if (!event->isAutoRepeat() && !m_spaceHeld) {
            m_spaceHeld = true;
            if (!m_panning)
                setCursor(Qt::OpenHandCursor);
        }
        return;
    }
    // Shift makes every arrow step ten times larger.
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
    else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        pressEnter();
    else if (event->keyCombination() == QKeyCombination(Qt::Key_F2))
        editSelectedText();
    else if (event->keyCombination() == QKeyCombination(Qt::ShiftModifier, Qt::Key_F2))
        askSelectedText();
    else if (event->keyCombination() == QKeyCombination(Qt::Key_C) && m_diagram.isNode(selNode)) {
        // C starts a connector from the keyboard at the selected node: Tab then picks the other
        // end, Enter makes it, Escape goes back.
        m_keyConnectFrom = selNode;
        m_overlay->refresh();
    }
    // Tab alone walks the shapes; with Ctrl it always moves on to the window's next control.
    else if (event->key() == Qt::Key_Tab && event->modifiers() == Qt::ControlModifier)
        QWidget::focusNextPrevChild(true);
    else if (event->key() == Qt::Key_Backtab && event->modifiers() & Qt::ControlModifier)
        QWidget::focusNextPrevChild(false);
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

// Only the real release of Space ends the hold; a pan under way keeps its closed hand until its
// button is released.
void DrawCanvas::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Space || event->isAutoRepeat()) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    m_spaceHeld = false;
    if (!m_panning)
        setCursor(modeCursor());
}

void DrawCanvas::focusOutEvent(QFocusEvent* event)
{
    // The release of a Space held while the focus left never comes here.
    if (m_spaceHeld && !m_panning)
        setCursor(modeCursor());
    // Cleared even during a pan, so the release of the button picks the mode's cursor.
    m_spaceHeld = false;
    QWidget::focusOutEvent(event);
}

// Placing a shape comes before connect mode.
Qt::CursorShape DrawCanvas::modeCursor() const
{
    if (!pendingShape.isEmpty())
        return Qt::CrossCursor;
    return connectMode ? Qt::PointingHandCursor : Qt::ArrowCursor;
}

void DrawCanvas::undo()
{
    stepHistory(true);
}

void DrawCanvas::redo()
{
    stepHistory(false);
}

// When there is nothing to step, nothing is announced.
void DrawCanvas::stepHistory(bool back)
{
    QUndoStack& history = m_diagram.history();
    if (back ? !history.canUndo() : !history.canRedo())
        return;
    // A drag under way would go on moving a node the step may have taken away.
    dragging = false;
    resizing = false;
    // A drag's open macro is closed first, so the drag is a finished step before the history
    // moves.
    endGesture();
    // Kept to announce selectionChanged() only when the step altered the selection.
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
    // Callers check that selNode names a node.
    m_diagram.moveNode(selNode, step);
    emit changed();
}

void DrawCanvas::copySelected()
{
    // Only a node is copied; a selected connector leaves the clipboard as it was.
    if (m_diagram.isNode(selNode))
        QGuiApplication::clipboard()->setMimeData(nodeMimeData(m_diagram.nodes().at(selNode)));
}

void DrawCanvas::paste()
{
    // A clipboard holding no node record pastes nothing.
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
    // The copy gets the index pasteNode returns and becomes the only selection.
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
    } else if (m_keyConnectFrom >= 0) {
        // Back to the node the connector was to start at.
        const int start = m_keyConnectFrom;
        m_keyConnectFrom = -1;
        m_overlay->refresh();
        // Tab may have moved the selection while the end was picked; it goes back to the start
        // node.
        if (selNode != start)
            selectNode(start);
    } else if (connectMode && connectFrom >= 0) {
        // Only the first pick is dropped; connect mode stays on.
        connectFrom = -1;
    } else if (selNode >= 0 || selEdge >= 0) {
        selNode = -1;
        selEdge = -1;
        update();
        emit selectionChanged();
    }
}

bool DrawCanvas::focusNextPrevChild(bool next)
{
    // Tab and Shift+Tab pressed on the canvas walk its shapes before leaving it.
    if (hasFocus() && stepSelection(next))
        return true;
    return QWidget::focusNextPrevChild(next);
}

bool DrawCanvas::stepSelection(bool forward)
{
    const QList<DiagramNode>& nodes = m_diagram.nodes();
    if (m_keyConnectFrom >= 0) {
        // Picking the connector's end: round and round the other nodes, never leaving.
        const int start = m_keyConnectFrom;
        // From the last node the step starts over at the first. With nodes A, B and C and B the
        // start, forward from C gives A.
        const auto around = [&nodes, forward](int from) {
            const int to = readingOrderStep(nodes, from, forward);
            return to >= 0 ? to : readingOrderStep(nodes, -1, forward);
        };
        int to = around(m_diagram.isNode(selNode) ? selNode : start);
        // The start node is skipped; with no other node both steps return the start, nothing is
        // selected and the focus still stays.
        if (to == start)
            to = around(to);
        if (to != start) {
            selectNode(to);
            m_overlay->refresh();
        }
        return true;
    }
    // With no node selected the walk starts afresh, from -1.
    const int to = readingOrderStep(nodes, m_diagram.isNode(selNode) ? selNode : -1, forward);
    if (to >= 0) {
        selectNode(to);
        return true;
    }
    // Past the last shape: the selection is let go, so coming back starts from the first.
    if (selNode >= 0 || selEdge >= 0) {
        selNode = -1;
        selEdge = -1;
        update();
        emit selectionChanged();
    }
    return false;
}

void DrawCanvas::selectNode(int node)
{
    selNode = node;
    selEdge = -1;
    update();
    scrollToNode(node);
    emit selectionChanged();
}

void DrawCanvas::scrollToNode(int node)
{
    if (m_diagram.isNode(node))
        scrollToArea(m_diagram.nodes().at(node).box().normalized());
}

// Widget pixels round the area's centre, each half-size scaled by the zoom plus the margin: a 100
// by 60 box at zoom 2 keeps 124 and 84 pixels either side. Without a scroll area nothing moves.
void DrawCanvas::scrollToArea(const QRectF& area)
{
    QScrollArea* view = scrollArea();
    if (!view)
        return;
    const QPointF centre = toWidget(area.center());
    view->ensureVisible(int(centre.x()), int(centre.y()), int(area.width() * zoom / 2) + kScrollMargin,
        int(area.height() * zoom / 2) + kScrollMargin);
}

void DrawCanvas::revealNode(int node)
{
    if (m_diagram.isNode(node))
        selectNode(node);
}

void DrawCanvas::revealEdge(int edge)
{
    if (!m_diagram.isEdge(edge))
        return;
    selNode = -1;
    selEdge = edge;
    update();
    // The index may be stale; a connector it does not draw is selected without scrolling.
    ensureIndex();
    if (m_index.drawn(edge))
        scrollToArea(m_index.contentOfEdge(edge));
    emit selectionChanged();
}

void DrawCanvas::pressEnter()
{
    if (!pendingShape.isEmpty()) {
        // The shape lands in the middle of the view and is scrolled into it.
        placePendingShape(viewCentre());
        scrollToNode(selNode);
    } else if (m_keyConnectFrom >= 0) {
        const int from = m_keyConnectFrom;
        // Enter with no other node selected keeps the connector under way.
        if (!m_diagram.isNode(selNode) || selNode == from)
            return;
        m_keyConnectFrom = -1;
        m_overlay->refresh();
        m_diagram.connect(from, selNode);
        update();
        emit changed();
    } else {
        editSelectedText();
    }
}
