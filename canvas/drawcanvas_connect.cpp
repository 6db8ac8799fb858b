// DrawCanvas: connectors dragged by their ends.

#include "drawcanvas.h"

#include "canvasoverlay.h"
#include "connectionpoints.h"

#include <QApplication>
#include <algorithm>
#include <utility>

namespace {

constexpr double kGrabPixels = 8;

} // namespace

double DrawCanvas::grabReach() const
{
    // The reach stays 8 pixels on screen whatever the zoom: at zoom 2 it is 4 canvas units, at
    // zoom 0.5 it is 16.
    return kGrabPixels / zoom;
}

QLineF DrawCanvas::connectorDragLine() const
{
    // An empty line when no drag is under way.
    return m_connectorDrag ? QLineF(m_connectorDrag->anchor, m_connectorDrag->pointer) : QLineF();
}

// Finds the shape whose connection points show, and refreshes the overlay only when that shape
// changes, so moving over the same shape repaints nothing.
void DrawCanvas::hover(const QPointF& p)
{
    int node = hitTest(p);
    // The points lie on the border: the pointer may leave the box to reach them.
    if (node < 0 && m_diagram.isNode(m_hoverNode)
        && portNear(m_diagram.nodes().at(m_hoverNode).box(), p, grabReach()))
        node = m_hoverNode;
    if (node == m_hoverNode)
        return;
    m_hoverNode = node;
    m_overlay->refresh();
}

DrawCanvas::EndTarget DrawCanvas::endTargetAt(const QPointF& p) const
{
    ensureIndex();
    const double reach = grabReach();
    // Only shapes meeting a square of side twice the reach around the pointer are asked; at zoom 1
    // that is a 16 by 16 square.
    const QList<int> near = m_index.nodesIn(QRectF(p - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach)));
    // The topmost shape's points first.
    for (auto it = near.crbegin(); it != near.crend(); ++it)
        if (const auto port = portNear(m_diagram.nodes().at(*it).box(), p, reach))
            return { *it, port, p };
    // With no point in reach, the end goes to the shape under the pointer without a port, or to -1
    // for empty space.
    return { hitTest(p), std::nullopt, p };
}

// The selected connector's ends are tried before the hovered shape's points; the start end is
// tried first, so it wins when both ends are within reach. The end not taken becomes the anchor.
bool DrawCanvas::startConnectorDrag(const QPointF& p)
{
    ensureIndex();
    const double reach = grabReach();
    if (m_diagram.isEdge(selEdge) && m_index.drawn(selEdge)) {
        const QPolygonF& points = m_index.line(selEdge).points;
        for (const bool start : { true, false }) {
            const QPointF end = start ? points.first() : points.last();
            if (QLineF(end, p).length() <= reach) {
                m_connectorDrag
                    = ConnectorDrag { selEdge, start, {}, {}, start ? points.last() : points.first(), p, p };
                return true;
            }
        }
    }
    // Only the points shown can be taken.
    if (!m_diagram.isNode(m_hoverNode))
        return false;
    const DiagramNode& node = m_diagram.nodes().at(m_hoverNode);
    const auto port = portNear(node.box(), p, reach);
    if (!port)
        return false;
    m_connectorDrag
        = ConnectorDrag { -1, false, node.id(), port, connectionPoint(node.box().normalized(), *port), p, p };
    return true;
}

void DrawCanvas::dragConnectorEnd(const QPointF& p)
{
    m_connectorDrag->pointer = p;
    m_hoverNode = endTargetAt(p).node;
    m_overlay->refresh();
}

void DrawCanvas::dropConnectorEnd(const QPointF& p)
{
    // The drag is cleared before anything else, so every return below leaves no drag and the
    // refreshed overlay shows no line.
    const ConnectorDrag drag = *std::exchange(m_connectorDrag, std::nullopt);
    m_overlay->refresh();
    // A click on a connection point or an end, without a drag, makes nothing.
    if (QLineF(drag.pressed, p).length() * zoom < QApplication::startDragDistance())
        return;
    const EndTarget target = endTargetAt(p);
    if (drag.edge < 0)
        makeConnector(drag, target);
    else
        moveConnectorEnd(drag, target);
}

void DrawCanvas::makeConnector(const ConnectorDrag& drag, const EndTarget& to)
{
    // The start shape is looked up again by id, so a shape removed since the press makes no
    // connector.
    const int from = m_diagram.nodeIndex(drag.fromNode);
    // Dropped back on the shape it came from: no connector.
    if (from < 0 || to.node == from)
        return;
    DiagramEdge edge = DiagramEdge::created(drag.fromNode, QString());
    edge.setFromPort(drag.fromPort);
    if (to.node >= 0) {
        edge.setTo(m_diagram.nodes().at(to.node).id());
        edge.setToPort(to.port);
    } else {
        edge.setToPoint(to.point);
    }
    // The new connector becomes the selection in place of any node.
    selEdge = m_diagram.addEdge(edge);
    selNode = -1;
    update();
    emit selectionChanged();
    emit changed();
}

void DrawCanvas::moveConnectorEnd(const ConnectorDrag& drag, const EndTarget& to)
{
    const int edge = drag.edge;
    if (!m_diagram.isEdge(edge))
        return;
    const bool start = drag.movingStart;
    const EdgeEnds ends = m_diagram.ends(edge);
    // Both ends on one shape make no connector anyone drew.
    if (to.node >= 0 && to.node == (start ? ends.to : ends.from))
        return;
    const QString node = to.node >= 0 ? m_diagram.nodes().at(to.node).id() : QString();
    const EdgeEdit place = node.isEmpty()
        ? (start ? EdgeEdit::fromPoint(to.point) : EdgeEdit::toPoint(to.point))
        : (start ? EdgeEdit::fromNode(node) : EdgeEdit::toNode(node));
    const EdgeEdit port = start ? EdgeEdit::fromPort(to.port) : EdgeEdit::toPort(to.port);
    const DiagramEdge& current = m_diagram.edges().at(edge);
    // Both edits are tried on a copy first; a drop that changes nothing, such as back on the same
    // point, leaves no history step and no changed().
    if (port.applied(place.applied(current)).record() == current.record())
        return;
    // The place and the port are changed as one macro, so one undo takes back both.
    m_diagram.history().beginMacro(QStringLiteral("Move connector end"));
    m_diagram.editEdge(edge, place);
    m_diagram.editEdge(edge, port);
    m_diagram.history().endMacro();
    update();
    emit changed();
}
