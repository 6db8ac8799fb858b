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

QPen recordPen(const QColor& colour, double width, Qt::PenStyle style)
{
    return QPen(QBrush(colour, Qt::SolidPattern), width, style, Qt::SquareCap, Qt::BevelJoin);
}

void paintArrowHead(QPainter& painter, const QColor& colour, const QPointF& tip, double angle)
{
    const QPolygonF head { tip,
        tip - kArrowLength * QPointF(std::cos(angle - kArrowHalfAngle), std::sin(angle - kArrowHalfAngle)),
        tip - kArrowLength * QPointF(std::cos(angle + kArrowHalfAngle), std::sin(angle + kArrowHalfAngle)) };
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPolygon(head, Qt::OddEvenFill);
}

Qt::PenStyle dashStyle(const QString& dash)
{
    if (dash == QLatin1String("dashed"))
        return Qt::DashLine;
    if (dash == QLatin1String("dotted"))
        return Qt::DotLine;
    return Qt::SolidLine;
}

} // namespace

QColor recordColour(const QString& text)
{
    const QColor colour = QColor::fromString(text);
    return colour.isValid() ? colour : kFallbackColour;
}

void paintConnector(QPainter& painter, const DiagramEdge& edge, const QLineF& line, bool selected)
{
    const QColor colour = selected ? kSelectionColour : recordColour(edge.colour());
    const QPointF p1 = line.p1();
    const QPointF p2 = line.p2();
    painter.setPen(recordPen(colour, edge.width(), dashStyle(edge.dash())));
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(line);

    const double angle = std::atan2(p2.y() - p1.y(), p2.x() - p1.x());
    const QString& arrow = edge.arrow();
    if (arrow == QLatin1String("end") || arrow == QLatin1String("both"))
        paintArrowHead(painter, colour, p2, angle);
    if (arrow == QLatin1String("both"))
        paintArrowHead(painter, colour, p1, angle + M_PI);

    if (selected) {
        const double r = kEndDotDiameter / 2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(p1.x() - r, p1.y() - r, kEndDotDiameter, kEndDotDiameter));
        painter.drawEllipse(QRectF(p2.x() - r, p2.y() - r, kEndDotDiameter, kEndDotDiameter));
    }

    const QString& label = edge.label();
    if (!label.isEmpty()) {
        painter.setPen(colour);
        painter.drawText(QPointF((p1.x() + p2.x()) / 2 - 10, (p1.y() + p2.y()) / 2), label);
    }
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
    painter.save();
    artwork.render(&painter, box);
    painter.restore();
}

void paintNodeText(QPainter& painter, const DiagramNode& node, const QRectF& box)
{
    if (node.text().isEmpty())
        return;
    painter.setPen(node.shape() == QLatin1String("text") ? recordColour(node.stroke()) : kNodeTextColour);
    QFont font = painter.font();
    font.setPixelSize(nodeFontPixels(node));
    painter.setFont(font);
    painter.drawText(box, Qt::AlignCenter | Qt::TextWordWrap, node.text());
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
    painter.drawRect(box.adjusted(-3, -3, 3, 3));
    painter.setPen(recordPen(kSelectionColour, 1.5, Qt::SolidLine));
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(box.right() - 6, box.bottom() - 6, 12, 12));
}
