/*
 * Draws one diagram element at a time onto a painter already set to canvas units: a connector is
 * stroked along its computed path, then gets its arrow heads, its end dots when selected and its
 * label, while a node gets SVG artwork rendered into its box followed by its text. Colours come
 * from record text through recordColour, with selected items drawn in the selection colour. Every
 * function here sets the painter's pen, brush or font and leaves them changed; only the artwork
 * render is wrapped in save and restore, so callers must set their own state before drawing
 * anything else.
 */
#include "diagrampaint.h"

#include "shapesvg.h"

#include <QPainter>
#include <QPolygonF>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>

namespace {

const QColor kSelectionColour(234, 107, 34);
const QColor kNodeTextColour(31, 36, 48);
const QColor kFallbackColour(51, 65, 85);
constexpr double kArrowLength = 12;
constexpr double kArrowHalfAngle = 0.4;
constexpr double kEndDotDiameter = 9;

// Every stroke drawn from a record shares square caps and bevel joins; only colour, width and dash
// vary.
QPen recordPen(const QColor& colour, double width, Qt::PenStyle style)
{
    return QPen(QBrush(colour, Qt::SolidPattern), width, style, Qt::SquareCap, Qt::BevelJoin);
}

constexpr double kDiamondLength = 16;
constexpr double kCircleDiameter = 9;
// White room around a routed connector's label text.
constexpr double kLabelPadding = 2;

// A head pointing in the direction angle with its tip at tip; an open one is drawn with
// the line's pen, the others filled in the line's colour.
void paintArrowHead(QPainter& painter, const QPen& linePen, const QColor& colour, ArrowHead kind,
    const QPointF& tip, double angle)
{
    // back is the unit vector of angle, the direction the line travels into the tip; each barb
    // lies 12 units back from the tip, turned 0.4 radians to either side. With angle 0 and the tip
    // at (100, 0), the barbs are at about (88.95, 4.67) and (88.95, -4.67).
    const QPointF back(std::cos(angle), std::sin(angle));
    const QPointF barb1
        = tip - kArrowLength * QPointF(std::cos(angle - kArrowHalfAngle), std::sin(angle - kArrowHalfAngle));
    const QPointF barb2
        = tip - kArrowLength * QPointF(std::cos(angle + kArrowHalfAngle), std::sin(angle + kArrowHalfAngle));
    // Filled heads draw with no outline. None returns after this too, so the painter is left
    // without a pen whatever the kind.
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    switch (kind) {
    case ArrowHead::None:
        return;
    case ArrowHead::Arrow:
        painter.drawPolygon(QPolygonF { tip, barb1, barb2 }, Qt::OddEvenFill);
        return;
    case ArrowHead::Open: {
        QPen pen = linePen;
        // An open head is drawn solid even on a dashed or dotted line, so its barbs always show
        // whole.
        pen.setStyle(Qt::SolidLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(QPolygonF { barb1, tip, barb2 });
        return;
    }
    case ArrowHead::Diamond: {
        // side is perpendicular to the line and a third of the diamond's length, so the diamond is
        // 16 units long and about 10.7 wide, widest at its middle.
        const QPointF side(-back.y() * kDiamondLength / 3, back.x() * kDiamondLength / 3);
        const QPointF middle = tip - back * (kDiamondLength / 2);
        painter.drawPolygon(QPolygonF { tip, middle + side, tip - back * kDiamondLength, middle - side });
        return;
    }
    case ArrowHead::Circle: {
        // The circle's centre is half a diameter back from the tip, so its edge touches the tip.
        const QPointF centre = tip - back * (kCircleDiameter / 2);
        painter.drawEllipse(centre, kCircleDiameter / 2, kCircleDiameter / 2);
        return;
    }
    }
}

Qt::PenStyle dashStyle(const QString& dash)
{
    if (dash == QLatin1String("dashed"))
        return Qt::DashLine;
    if (dash == QLatin1String("dotted"))
        return Qt::DotLine;
    // Any other dash text, an empty one included, draws solid.
    return Qt::SolidLine;
}

} // namespace

QColor recordColour(const QString& text)
{
    const QColor colour = QColor::fromString(text);
    return colour.isValid() ? colour : kFallbackColour;
}

void paintConnector(QPainter& painter, const DiagramEdge& edge, const ConnectorPath& path, bool selected)
{
    // An empty path draws nothing, not even the label.
    if (path.isEmpty())
        return;
    const QColor colour = selected ? kSelectionColour : recordColour(edge.colour());
    const QPointF p1 = path.points.first();
    const QPointF p2 = path.points.last();
    const QPen pen = recordPen(colour, edge.width(), dashStyle(edge.dash()));
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    if (path.curved)
        painter.drawPath(path.painterPath());
    else if (path.points.size() == 2)
        painter.drawLine(QLineF(p1, p2));
    else
        painter.drawPolyline(path.points);

    // The end head sits on the last point and the start head on the first; both use the line's
    // pen, dash included, for open heads.
    paintArrowHead(painter, pen, colour, edge.endArrow(), p2, path.endAngle());
    paintArrowHead(painter, pen, colour, edge.startArrow(), p1, path.startAngle());

    if (selected) {
        const double r = kEndDotDiameter / 2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(p1.x() - r, p1.y() - r, kEndDotDiameter, kEndDotDiameter));
        painter.drawEllipse(QRectF(p2.x() - r, p2.y() - r, kEndDotDiameter, kEndDotDiameter));
    }

    const QString& label = edge.label();
    if (!label.isEmpty()) {
        // The label is measured in the painter's current font, which the calls above leave
        // unchanged.
        const ConnectorLabel place = connectorLabel(edge, path, QFontMetricsF(painter.font()));
        if (place.background)
            painter.fillRect(place.box, Qt::white);
        painter.setPen(colour);
        painter.drawText(place.baseline, label);
    }
}

ConnectorLabel connectorLabel(
    const DiagramEdge& edge, const ConnectorPath& path, const QFontMetricsF& metrics)
{
    ConnectorLabel place;
    const QRectF text = metrics.boundingRect(edge.label());
    if (!edge.routed()) {
        const QPointF p1 = path.points.first();
        const QPointF p2 = path.points.last();
        // For endpoints (0, 0) and (100, 40) the baseline starts at (40, 20); the text box lies
        // above it, since the bounding rect's top is negative.
        place.baseline = QPointF((p1.x() + p2.x()) / 2 - 10, (p1.y() + p2.y()) / 2);
        place.box = text.translated(place.baseline);
        return place;
    }
    const QPointF centre = path.pointAt(edge.labelPosition()) + edge.labelOffset();
    // Subtracting the text rect's centre puts the text's middle exactly on the point; the white
    // box then reaches 2 units past the text on every side.
    place.baseline = centre - text.center();
    place.box = text.translated(place.baseline)
                    .adjusted(-kLabelPadding, -kLabelPadding, kLabelPadding, kLabelPadding);
    place.background = true;
    return place;
}

QByteArray nodeArtworkSvg(const DiagramNode& node)
{
    if (node.shape() == QLatin1String("text"))
        return QByteArray();
    return shapeSvgDoc(node.shape(), node.box().width(), node.box().height(), node.fill(), node.stroke())
        .toUtf8();
}

void paintNodeArtwork(QPainter& painter, QSvgRenderer& artwork, const QRectF& box)
{
    // Save and restore keep whatever the renderer changes from reaching the text drawn next.
    painter.save();
    artwork.render(&painter, box);
    painter.restore();
}

void paintNodeText(QPainter& painter, const DiagramNode& node, const QRectF& box)
{
    if (node.text().isEmpty())
        return;
    const std::optional<QString> textColor = node.textColor();
    if (textColor)
        painter.setPen(recordColour(*textColor));
    else
        painter.setPen(node.shape() == QLatin1String("text") ? recordColour(node.stroke()) : kNodeTextColour);
    QFont font = painter.font();
    font.setPixelSize(nodeFontPixels(node));
    // A style the node does not set is the canvas font's.
    if (node.bold())
        font.setBold(true);
    if (node.italic())
        font.setItalic(true);
    if (node.underline())
        font.setUnderline(true);
    painter.setFont(font);
    painter.drawText(box, nodeTextFlags(node), node.text());
}

int nodeTextFlags(const DiagramNode& node)
{
    // The alignment enums' integer values index these three-entry tables, so their order must stay
    // left, centre, right and top, middle, bottom.
    static constexpr Qt::Alignment kHorizontal[] = { Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight };
    static constexpr Qt::Alignment kVertical[] = { Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom };
    return int(kHorizontal[int(node.textAlign())] | kVertical[int(node.verticalAlign())])
        | (node.wordWrap() ? Qt::TextWordWrap : 0);
}

int nodeFontPixels(const DiagramNode& node)
{
    // Truncated towards zero, never below 9; the upper bound only keeps a loaded
    // document's absurd size inside int.
    return int(std::clamp(node.fontSize(), 9.0, 10000.0));
}

void paintNodeContent(QPainter& painter, const DiagramNode& node)
{
    const QRectF& box = node.box();
    // This parses the SVG afresh on every call; painters that keep a parsed renderer call the
    // separate parts instead.
    const QByteArray svg = nodeArtworkSvg(node);
    if (!svg.isEmpty()) {
        QSvgRenderer artwork(svg);
        paintNodeArtwork(painter, artwork, box);
    }
    paintNodeText(painter, node, box);
}

void paintSelectionMarks(QPainter& painter, const QRectF& box)
{
    painter.setPen(recordPen(kSelectionColour, 1.5, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    // The frame lies 3 units outside the box, and the handle is a 12-unit square centred on the
    // box's bottom-right corner.
    painter.drawRect(box.adjusted(-3, -3, 3, 3));
    painter.setPen(recordPen(kSelectionColour, 1.5, Qt::SolidLine));
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(box.right() - 6, box.bottom() - 6, 12, 12));
}
