// DrawCanvas: painting. Only what the paint event exposes is drawn, geometry comes from
// the diagram's records, and node artwork from the picture cache; the picture is the same
// as drawing every element in place.

#include "drawcanvas.h"

#include "diagramgeometry.h"
#include "diagrampaint.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <cmath>

namespace {

// How far a node's drawing may reach past its box: artwork strokes, the selection
// frame (3 units out) and the resize handle (6 units out), with their pens.
constexpr double kNodeReach = 8;
// How far a connector's drawing may reach past its segment besides half its pen:
// arrow heads (12 long) and the end dots of a selected connector.
constexpr double kConnectorReach = 14;
// Room around a label's measured text for the difference between the font at its
// measured size and the font drawn at the zoomed size.
constexpr double kLabelSlack = 8;

QRectF connectorBounds(const QLineF& line, double penWidth)
{
    // Square caps reach half the pen past the ends, diagonally up to 0.71 pens.
    const double reach = std::abs(penWidth) * 0.75 + kConnectorReach;
    return QRectF(line.p1(), line.p2()).normalized().adjusted(-reach, -reach, reach, reach);
}

QRectF labelBounds(const QLineF& line, const QString& label, const QFontMetricsF& metrics)
{
    const QPointF anchor((line.x1() + line.x2()) / 2 - 10, (line.y1() + line.y2()) / 2);
    return metrics.boundingRect(label).translated(anchor).adjusted(
        -kLabelSlack, -kLabelSlack, kLabelSlack, kLabelSlack);
}

} // namespace

void DrawCanvas::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Qt::white);
    painter.scale(zoom, zoom);
    // Antialiasing reaches a pixel past every shape; two pixels of room, in canvas units.
    const double pixelRoom = 2 / zoom;
    const QRectF exposed = QRectF(QRectF(event->rect()).topLeft() / zoom, QRectF(event->rect()).size() / zoom)
                               .adjusted(-pixelRoom, -pixelRoom, pixelRoom, pixelRoom);
    const QList<DiagramNode>& nodes = m_diagram.nodes();
    const QList<DiagramEdge>& edges = m_diagram.edges();

    // Containers go below the connectors, every other node above them.
    const QFont nodeFont = font();
    const auto paintNodes = [&](bool containers) {
        for (qsizetype i = 0; i < nodes.size(); ++i) {
            const QRectF& box = nodes.at(i).box();
            if (nodes.at(i).container() != containers
                || !exposed.intersects(
                    box.normalized().adjusted(-kNodeReach, -kNodeReach, kNodeReach, kNodeReach)))
                continue;
            artCache.paint(painter, nodes.at(i), nodeFont);
            if (i == selNode)
                paintSelectionMarks(painter, box);
        }
    };
    // Node text leaves its font on the painter; connector labels keep the widget's.
    painter.save();
    paintNodes(true);
    painter.restore();

    // Every connector sharing the selected one's id is drawn selected.
    const bool edgeSelected = m_diagram.isEdge(selEdge);
    const QString selectedEdgeId = edgeSelected ? edges.at(selEdge).id() : QString();
    const QFontMetricsF labelMetrics(painter.font());
    for (qsizetype i = 0; i < edges.size(); ++i) {
        const EdgeEnds ends = m_diagram.ends(i);
        if (!ends.resolved())
            continue;
        const DiagramEdge& edge = edges.at(i);
        const QLineF line = connectorLine(nodes.at(ends.from).box(), nodes.at(ends.to).box());
        const bool visible = exposed.intersects(connectorBounds(line, edge.width()))
            || (!edge.label().isEmpty() && exposed.intersects(labelBounds(line, edge.label(), labelMetrics)));
        if (visible)
            paintConnector(painter, edge, line, edgeSelected && edge.id() == selectedEdgeId);
    }
    paintNodes(false);
}
