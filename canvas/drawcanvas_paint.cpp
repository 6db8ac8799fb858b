// DrawCanvas: painting.

#include "drawcanvas.h"

#include "diagramgeometry.h"
#include "diagrampaint.h"
#include "recordreaders.h"

#include <QPainter>

void DrawCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Qt::white);
    painter.scale(zoom, zoom);

    const QString selectedEdgeId
        = isEdge(selEdge) ? readString(edges.at(selEdge).toObject(), "id") : QString();
    for (const QJsonValue& value : qAsConst(edges)) {
        const QJsonObject edge = value.toObject();
        const EdgeEnds ends = resolveEdgeEnds(nodes, edge);
        if (!ends.resolved())
            continue;
        const bool selected = isEdge(selEdge) && readString(edge, "id") == selectedEdgeId;
        paintConnector(painter, edge,
            connectorLine(nodes.at(ends.from).toObject(), nodes.at(ends.to).toObject()), selected);
    }

    for (qsizetype i = 0; i < nodes.size(); ++i) {
        const QJsonObject node = nodes.at(i).toObject();
        paintNodeContent(painter, node);
        if (i == selNode)
            paintSelectionMarks(painter, nodeBox(node));
    }
}
