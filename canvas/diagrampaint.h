#pragma once

#include "connectorpath.h"
#include "diagramrecords.h"

#include <QColor>
#include <QFontMetricsF>
#include <QRectF>

class QPainter;
class QSvgRenderer;

// The drawing of one diagram element onto a painter already set to canvas units.

// A record's colour text as a colour; text that is no colour gives the slate fallback.
QColor recordColour(const QString& text);

// One connector drawn along its path, from its "from" end to its "to" end: the line, its
// arrow heads, the end dots of a selected connector and its label.
void paintConnector(QPainter& painter, const DiagramEdge& edge, const ConnectorPath& path, bool selected);

// Where a connector's label is drawn: the start of its baseline, and the box of its text.
// A connector without routing members keeps the label connectors always had, 10 units
// left of the middle of its line with the baseline on it; any other is centred on its
// point along the path (moved by its offset) over a white background.
struct ConnectorLabel {
    QPointF baseline;
    QRectF box;
    bool background = false;
};
ConnectorLabel connectorLabel(
    const DiagramEdge& edge, const ConnectorPath& path, const QFontMetricsF& metrics);

// A node's artwork and text, drawn into its box.
void paintNodeContent(QPainter& painter, const DiagramNode& node);

// The parts of paintNodeContent, for painters that keep a node's parsed artwork.
// The artwork's SVG document is empty for "text" nodes, which have none.
QByteArray nodeArtworkSvg(const DiagramNode& node);
void paintNodeArtwork(QPainter& painter, QSvgRenderer& artwork, const QRectF& box);
void paintNodeText(QPainter& painter, const DiagramNode& node, const QRectF& box);

// How a node's text is laid into its box: its alignment and whether it wraps.
int nodeTextFlags(const DiagramNode& node);

// The pixel size of a node's text.
int nodeFontPixels(const DiagramNode& node);

// The dashed frame and the resize handle around the selected node's box.
void paintSelectionMarks(QPainter& painter, const QRectF& box);
