#include "drawcanvas.h"

#include "canvasaccessibility.h"
#include "canvasaccessible.h"
#include "canvasoverlay.h"
#include "diagramgeometry.h"
#include "texteditor.h"

#include <QAccessible>
#include <QPalette>

namespace {

// Rendered node pictures kept between paints: room for the pictures of some 50,000 small
// nodes on screen at once, kept small as worker threads keep their own.
constexpr qsizetype kArtCacheBytes = 64 * 1024 * 1024;

} // namespace

DrawCanvas::DrawCanvas(Diagram& diagram, QWidget* parent)
    : QWidget(parent)
    , m_diagram(diagram)
    , artCache(kArtCacheBytes)
    , m_index(m_diagram)
{
    // Installed before the first accessibility event of any canvas, which makes the
    // canvas's interface and keeps it.
    static const bool accessibleOnce = (QAccessible::installFactory(&CanvasAccessible::factory), true);
    Q_UNUSED(accessibleOnce);
    resizeToSheet();
    setStyleSheet("background:white;");
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setBrush(QPalette::Window, QBrush(Qt::white, Qt::SolidPattern));
    setPalette(pal);
    // Keys edit the diagram once the sheet has been clicked or tabbed to.
    setFocusPolicy(Qt::StrongFocus);
    // Shapes show their connection points as the pointer passes over them.
    setMouseTracking(true);
    followDiagram();
    m_accessibility = new CanvasAccessibility(this);
    m_overlay = new CanvasOverlay(this);
    setAccessibleDescription(
        "Tab and Shift+Tab select the next and previous shape, top to bottom and left to right; past "
        "the last or first shape they move on to the next control, and Ctrl+Tab or Ctrl+Shift+Tab "
        "leave the canvas at once. Enter edits the selected shape's text, or places the shape chosen "
        "in the palette at the centre of the view. C starts a connector at the selected shape: Tab "
        "to its end, Enter to connect, Escape to cancel. Arrow keys move the selected shape, Delete "
        "deletes it.");
}

DrawCanvas::~DrawCanvas()
{
    // The overlay lives in the scroll area beside the canvas, not under it.
    delete m_overlay;
    // An open editor goes without writing: the diagram may already be gone.
    delete m_textEditor;
}

void DrawCanvas::followDiagram()
{
    // Indices into the diagram shift when records before them come or go (an undone
    // delete, a redone paste); the selection and a first connector pick follow their node.
    auto shifted = [](int& index, int changed, int by) {
        if (index < 0)
            return;
        if (by < 0 && index == changed)
            index = -1;
        else if (index >= changed)
            index += by;
    };
    // The index and the tiles follow every change, undo and redo included; each change
    // repaints what it touched.
    auto follow = [this](QList<QRectF> (SceneIndex::*change)(int), int i) {
        if (m_indexCurrent)
            invalidate((m_index.*change)(i));
        update();
    };
    // What an edit adds to the content grows the sheet; nothing shrinks it until the
    // diagram is measured afresh.
    auto grow = [this](const QRectF& area) {
        m_bounds.include(area);
        followSheet();
    };
    connect(&m_diagram, &Diagram::reset, this, [this] {
        // Loading cleared the history, the step of a drag under way with it.
        m_gestureOpen = false;
        dragging = false;
        resizing = false;
        selNode = -1;
        selEdge = -1;
        m_keyConnectFrom = -1;
        m_connectorDrag.reset();
        m_hoverNode = -1;
        if (m_textEditor)
            m_textEditor->cancel();
        m_textNode = -1;
        m_textEdge = -1;
        m_indexCurrent = false;
        m_tiles.clear();
        measureSheet();
        update();
        // Each diagram opens on its own content, not where the previous one was viewed.
        if (scrollArea()) {
            m_fitWhenShown = !isVisible();
            if (!m_fitWhenShown)
                fitArea(contentBounds(), 1.0);
        }
    });
    connect(&m_diagram, &Diagram::nodeInserted, this, [this, shifted, follow, grow](int i) {
        shifted(selNode, i, 1);
        shifted(connectFrom, i, 1);
        shifted(m_keyConnectFrom, i, 1);
        shifted(m_hoverNode, i, 1);
        shifted(m_textNode, i, 1);
        follow(&SceneIndex::nodeInserted, i);
        grow(m_diagram.nodes().at(i).box());
    });
    connect(&m_diagram, &Diagram::nodeRemoved, this, [this, shifted, follow](int i) {
        shifted(selNode, i, -1);
        shifted(connectFrom, i, -1);
        shifted(m_keyConnectFrom, i, -1);
        shifted(m_hoverNode, i, -1);
        shifted(m_textNode, i, -1);
        follow(&SceneIndex::nodeRemoved, i);
    });
    auto growByEdge = [this, grow](int i) {
        if (m_indexCurrent && m_index.drawn(i))
            grow(m_index.contentOfEdge(i));
    };
    connect(&m_diagram, &Diagram::edgeInserted, this, [this, shifted, follow, growByEdge](int i) {
        shifted(selEdge, i, 1);
        if (m_connectorDrag)
            shifted(m_connectorDrag->edge, i, 1);
        shifted(m_textEdge, i, 1);
        follow(&SceneIndex::edgeInserted, i);
        growByEdge(i);
    });
    connect(&m_diagram, &Diagram::edgeRemoved, this, [this, shifted, follow](int i) {
        shifted(selEdge, i, -1);
        if (m_connectorDrag)
            shifted(m_connectorDrag->edge, i, -1);
        shifted(m_textEdge, i, -1);
        follow(&SceneIndex::edgeRemoved, i);
    });
    connect(&m_diagram, &Diagram::nodeChanged, this, [this, follow, grow](int i) {
        follow(&SceneIndex::nodeChanged, i);
        grow(m_diagram.nodes().at(i).box());
    });
    connect(&m_diagram, &Diagram::edgeChanged, this, [follow, growByEdge](int i) {
        follow(&SceneIndex::edgeChanged, i);
        growByEdge(i);
    });
    connect(&m_tiles, &TileCache::refined, this, qOverload<>(&QWidget::update));
}

void DrawCanvas::deleteSelected()
{
    if (m_diagram.isNode(selNode))
        m_diagram.deleteNode(selNode);
    else if (m_diagram.isEdge(selEdge))
        m_diagram.deleteEdge(selEdge);
    else
        return;
    selNode = -1;
    selEdge = -1;
    update();
    emit selectionChanged();
    emit changed();
}

void DrawCanvas::setFillOfSelected(const QString& colour)
{
    editSelectedNode(NodeEdit::fill(colour));
}

void DrawCanvas::editSelectedNode(const NodeEdit& edit)
{
    if (!m_diagram.isNode(selNode))
        return;
    m_diagram.editNode(selNode, edit);
    update();
    emit changed();
}

void DrawCanvas::editSelectedEdge(const EdgeEdit& edit)
{
    if (!m_diagram.isEdge(selEdge))
        return;
    m_diagram.editEdge(selEdge, edit);
    update();
    emit changed();
}

int DrawCanvas::hitTest(const QPointF& p) const
{
    ensureIndex();
    return m_index.nodeAt(p);
}

int DrawCanvas::edgeAt(const QPointF& p) const
{
    ensureIndex();
    return m_index.edgeAt(p);
}
