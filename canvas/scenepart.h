#pragma once

#include "connectorpath.h"
#include "diagramrecords.h"

#include <QFont>
#include <QList>
#include <QRect>

class NodeArtCache;
class QPainter;

// Everything drawn into one rectangle of the sheet, copied out of the diagram so that it
// can be painted on any thread while the diagram goes on changing: the connectors and
// nodes reaching into it, in paint order.
struct ScenePart {
    struct Edge {
        DiagramEdge record;
        ConnectorPath path;
        // Where it draws, in canvas units.
        QRectF area;
        bool selected = false;
    };
    struct Node {
        DiagramNode record;
        QRectF area;
        bool selected = false;
    };

    // The rectangle in widget pixels, and how the sheet is drawn there.
    QRect area;
    // The whole widget, in its pixels.
    QRect widget;
    double zoom = 1;
    // The canvas point at the widget's top left.
    QPoint origin;
    QFont font;
    // Drawn the quick way: every element in place, a shade off the widget's painting
    // where one crosses the part's bounds.
    bool quick = false;
    // Containers go below the connectors, every other node above them.
    QList<Node> containers;
    QList<Edge> edges;
    QList<Node> nodes;
};

// The part drawn onto an image whose top left is the widget pixel origin, exactly as the
// canvas draws it on the widget; the image's pixels outside the part's area are kept.
void paintScenePart(QImage& image, const QPoint& origin, const ScenePart& part, NodeArtCache& art);

// An image for a part of a widget: its pixel ratio, and its resolution so that fonts
// sized in points come out as on the widget.
QImage imageFor(const QSize& size, const QPaintDevice& widget);
