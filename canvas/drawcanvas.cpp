#include "drawcanvas.h"

#include "diagramgeometry.h"
#include "recordreaders.h"

#include <QPalette>

namespace {

constexpr int kSheetWidth = 1600;
constexpr int kSheetHeight = 1200;
constexpr double kMinZoom = 0.25;
constexpr double kMaxZoom = 4;
// Rendered node pictures kept between paints: room for the pictures of some 50,000 small
// nodes on screen at once.
constexpr qsizetype kArtCacheBytes = 128 * 1024 * 1024;

} // namespace

DrawCanvas::DrawCanvas(QWidget* parent)
    : QWidget(parent)
    , artCache(kArtCacheBytes)
{
    setMinimumSize(kSheetWidth, kSheetHeight);
    setStyleSheet("background:white;");
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setBrush(QPalette::Window, QBrush(Qt::white, Qt::SolidPattern));
    setPalette(pal);
}

void DrawCanvas::deleteSelected()
{
    if (isNode(selNode)) {
        const QString id = readString(nodes.at(selNode).toObject(), "id");
        nodes.removeAt(selNode);
        QJsonArray kept;
        for (const QJsonValue& edge : qAsConst(edges)) {
            const QJsonObject record = edge.toObject();
            if (readString(record, "from") != id && readString(record, "to") != id)
                kept.append(edge);
        }
        edges = kept;
        selNode = -1;
    } else if (isEdge(selEdge)) {
        edges.removeAt(selEdge);
        selEdge = -1;
    } else {
        return;
    }
    update();
    emit selectionChanged();
    emit changed();
}

void DrawCanvas::setFillOfSelected(const QString& colour)
{
    setNodeProp("fill", colour);
}

void DrawCanvas::setNodeProp(const QString& key, const QJsonValue& value)
{
    if (!isNode(selNode))
        return;
    QJsonObject node = nodes.at(selNode).toObject();
    node.insert(key, value);
    writeNode(selNode, node);
    update();
    emit changed();
}

void DrawCanvas::setEdgeProp(const QString& key, const QJsonValue& value)
{
    if (!isEdge(selEdge))
        return;
    QJsonObject edge = edges.at(selEdge).toObject();
    edge.insert(key, value);
    edges.replace(selEdge, edge);
    update();
    emit changed();
}

void DrawCanvas::zoomBy(double factor)
{
    const double z = factor * zoom;
    if (z > kMaxZoom)
        zoom = kMaxZoom;
    else if (z > kMinZoom)
        zoom = z;
    else
        zoom = kMinZoom;
    // The widget is the sheet at the current zoom; the scroll area follows its size and
    // keeps its scroll position.
    const QSize size(int(kSheetWidth * zoom), int(kSheetHeight * zoom));
    setMinimumSize(size);
    resize(size);
    update();
}

void DrawCanvas::zoomReset()
{
    zoom = 1.0;
    setMinimumSize(kSheetWidth, kSheetHeight);
    resize(kSheetWidth, kSheetHeight);
    update();
}

int DrawCanvas::hitTest(const QPointF& p) const
{
    return topNodeAt(nodes, p);
}

int DrawCanvas::edgeAt(const QPointF& p) const
{
    const DiagramIndex& index = synced();
    for (qsizetype i = edges.size() - 1; i >= 0; --i) {
        const EdgeEnds ends = index.ends(i);
        if (ends.resolved() && connectorNear(connectorLine(index.box(ends.from), index.box(ends.to)), p))
            return int(i);
    }
    return -1;
}

void DrawCanvas::replaceDocument(const QJsonObject& diagram)
{
    const bool wasBlocked = blockSignals(true);
    nodes = diagramArray(diagram, "nodes");
    edges = diagramArray(diagram, "edges");
    selNode = -1;
    selEdge = -1;
    update();
    blockSignals(wasBlocked);
}

void DrawCanvas::writeNode(int i, const QJsonObject& node)
{
    if (readString(nodes.at(i).toObject(), "id") != readString(node, "id")) {
        nodes.replace(i, node);
        return;
    }
    const bool indexWasCurrent = diagramIndex.beginNodeEdit(nodes, edges);
    nodes.replace(i, node);
    diagramIndex.endNodeEdit(nodes, i, indexWasCurrent);
}

const DiagramIndex& DrawCanvas::synced() const
{
    diagramIndex.sync(nodes, edges);
    return diagramIndex;
}
