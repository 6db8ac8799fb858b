// DrawCanvas: painting. The sheet is copied from tiles painted once at the current zoom;
// what reaches into a tile comes from the scene index, node artwork from the picture
// cache. The picture is the same as drawing every element in place.

#include "drawcanvas.h"

#include <QPaintEvent>
#include <QPainter>

namespace {

// Antialiasing reaches a pixel past every shape; two pixels of room.
constexpr double kPixelRoom = 2;

} // namespace

void DrawCanvas::ensureIndex() const
{
    // Labels are measured in the widget's font: another font moves their areas.
    if (m_indexCurrent && m_index.font() == font() && m_index.font().key() == font().key())
        return;
    m_index.rebuild(font());
    m_indexCurrent = true;
    const_cast<TileCache&>(m_tiles).clear();
}

void DrawCanvas::invalidate(const QList<QRectF>& areas)
{
    // The tiles count from the sheet's top left.
    if (m_sheet.topLeft().isNull()) {
        m_tiles.invalidate(areas);
        return;
    }
    QList<QRectF> shifted;
    shifted.reserve(areas.size());
    for (const QRectF& area : areas)
        shifted.append(area.isValid() ? area.translated(-QPointF(m_sheet.topLeft())) : area);
    m_tiles.invalidate(shifted);
}

void DrawCanvas::followSelection()
{
    // The owner sets the selection directly; what the tiles show selected is compared
    // with it at every paint.
    const QList<DiagramEdge>& edges = m_diagram.edges();
    const int node = m_diagram.isNode(selNode) ? selNode : -1;
    const QRectF nodeArea = node >= 0 ? m_index.areaOfNode(node) : QRectF();
    if (node != m_paintedNode || nodeArea != m_paintedNodeArea) {
        invalidate({ m_paintedNodeArea, nodeArea });
        m_paintedNode = node;
        m_paintedNodeArea = nodeArea;
    }
    const QString edgeId = m_diagram.isEdge(selEdge) ? edges.at(selEdge).id() : QString();
    const bool edgeSelected = m_diagram.isEdge(selEdge);
    if (edgeId != m_paintedEdgeId || edgeSelected != !m_paintedEdgeAreas.isEmpty()) {
        invalidate(m_paintedEdgeAreas);
        m_paintedEdgeAreas.clear();
        if (edgeSelected) {
            // Every connector sharing the selected one's id is drawn selected.
            for (qsizetype i = 0; i < edges.size(); ++i) {
                if (edges.at(i).id() == edgeId)
                    m_paintedEdgeAreas.append(m_index.areaOfEdge(int(i)));
            }
        }
        invalidate(m_paintedEdgeAreas);
        m_paintedEdgeId = edgeId;
    }
}

ScenePart DrawCanvas::partOf(const QRect& area) const
{
    ScenePart part;
    part.area = area;
    part.widget = rect();
    part.zoom = zoom;
    part.origin = m_sheet.topLeft();
    part.font = font();
    const double room = kPixelRoom / zoom;
    const QRectF sheet = sheetAreaOf(area).adjusted(-room, -room, room, room);
    const QList<DiagramNode>& nodes = m_diagram.nodes();
    const QList<DiagramEdge>& edges = m_diagram.edges();
    const bool edgeSelected = m_diagram.isEdge(selEdge);
    const QString selectedEdgeId = edgeSelected ? edges.at(selEdge).id() : QString();
    const QList<int> edgesIn = m_index.edgesIn(sheet);
    part.edges.reserve(edgesIn.size());
    for (int i : edgesIn) {
        const DiagramEdge& edge = edges.at(i);
        part.edges.append(
            { edge, m_index.line(i), m_index.areaOfEdge(i), edgeSelected && edge.id() == selectedEdgeId });
    }
    const QList<int> nodesIn = m_index.nodesIn(sheet);
    part.nodes.reserve(nodesIn.size());
    for (int i : nodesIn) {
        const DiagramNode& node = nodes.at(i);
        (node.container() ? part.containers : part.nodes)
            .append({ node, m_index.areaOfNode(i), i == selNode });
    }
    return part;
}

void DrawCanvas::paintEvent(QPaintEvent* event)
{
    // Another font measures the labels afresh, and the sheet follows them; the widget is
    // not resized in the middle of a paint.
    if (m_indexCurrent && !(m_index.font() == font() && m_index.font().key() == font().key()))
        QMetaObject::invokeMethod(this, &DrawCanvas::measureSheet, Qt::QueuedConnection);
    ensureIndex();
    m_tiles.setLook(zoom, devicePixelRatioF(), QSize(logicalDpiX(), logicalDpiY()));
    followSelection();
    QPainter painter(this);
    // Only a canvas on screen shows stand-ins; one painted off screen is exact at once.
    const bool progressive = isVisible();
    m_tiles.paint(
        painter, event->rect(), *this, progressive, [this](const QRect& area) { return partOf(area); },
        [this](const QRect& area) { return m_index.costOf(sheetAreaOf(area)); }, artCache);
}
