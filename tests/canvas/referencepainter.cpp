/*
 * Paints a diagram from its raw node and connector records, to be compared with what the canvas
 * itself paints. sceneOf takes a snapshot of a canvas: its records, selected indices, zoom, font
 * and the sheet's top-left point. paintReference fills the widget white, scales by the zoom and
 * shifts by the origin, then paints container nodes, then connectors, then the remaining nodes, so
 * connectors lie over containers and under ordinary shapes. referenceImage paints that snapshot
 * into an image the canvas's size, while ReferenceWidget keeps the snapshot taken at construction
 * and paints it on every paint event.
 */
#include "referencepainter.h"

#include "diagramgeometry.h"
#include "drawcanvas.h"
#include "recordreaders.h"
#include "shapesvg.h"

#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>

namespace {

const QColor kSelection(234, 107, 34);
const QColor kNodeText(31, 36, 48);

// Text that QColor cannot parse falls back to the fixed slate colour (51, 65, 85), so a bad colour
// string still paints something.
QColor parsed(const QString& text)
{
    const QColor colour = QColor::fromString(text);
    return colour.isValid() ? colour : QColor(51, 65, 85);
}

QPen pen(const QColor& colour, double width, Qt::PenStyle style)
{
    return QPen(QBrush(colour, Qt::SolidPattern), width, style, Qt::SquareCap, Qt::BevelJoin);
}

void paintEdges(QPainter& painter, const ReferenceScene& scene)
{
    for (const QJsonValue& value : scene.edges) {
        const QJsonObject edge = value.toObject();
        QJsonObject start;
        QJsonObject end;
        bool hasStart = false;
        bool hasEnd = false;
        // Both ends are found in one pass over all nodes; when several nodes share an id, the last
        // one wins for that end.
        for (const QJsonValue& candidate : scene.nodes) {
            const QJsonObject node = candidate.toObject();
            if (readString(node, "id") == readString(edge, "from")) {
                start = node;
                hasStart = true;
            }
            if (readString(node, "id") == readString(edge, "to")) {
                end = node;
                hasEnd = true;
            }
        }
        // A connector naming a node that does not exist is skipped whole, arrow heads and label
        // included.
        if (!hasStart || !hasEnd)
            continue;
        // Centres use the same defaults as the geometry: a node at (100, 100) with no w or h is
        // taken as 120 by 64, so its centre is (160, 132).
        const QPointF startCentre(readNumber(start, "x", 0) + readNumber(start, "w", 120) * 0.5,
            readNumber(start, "y", 0) + readNumber(start, "h", 64) * 0.5);
        const QPointF endCentre(readNumber(end, "x", 0) + readNumber(end, "w", 120) * 0.5,
            readNumber(end, "y", 0) + readNumber(end, "h", 64) * 0.5);
        // Each end is moved onto its own node's border along the line toward the other node's
        // centre, so the line runs between the two outlines.
        const QPointF p1 = borderPt(start, endCentre.x(), endCentre.y());
        const QPointF p2 = borderPt(end, startCentre.x(), startCentre.y());
        // Selection goes by id: the id of the connector at selEdge is compared with this one's, so
        // an out-of-range selEdge selects nothing.
        const bool selected = scene.selEdge >= 0 && scene.selEdge < scene.edges.size()
            && readString(scene.edges.at(scene.selEdge).toObject(), "id") == readString(edge, "id");
        const QColor colour = selected ? kSelection : parsed(readString(edge, "color", "#334155"));
        const QString dash = readString(edge, "dash", "solid");
        // Any dash value other than "dashed" or "dotted", including a missing one, draws a solid
        // line.
        const Qt::PenStyle style = dash == "dashed" ? Qt::DashLine
            : dash == "dotted"                      ? Qt::DotLine
                                                    : Qt::SolidLine;
        painter.setPen(pen(colour, readNumber(edge, "width", 2), style));
        painter.setBrush(Qt::NoBrush);
        painter.drawLine(p1, p2);
        // Angle of the line from p1 to p2; the head at p1 adds pi so it points back toward the
        // start.
        const double angle = std::atan2(p2.y() - p1.y(), p2.x() - p1.x());
        auto drawArrowHead = [&](const QPointF& tip, double a) {
            // The head is a filled triangle: the tip plus two points 12 units back, 0.4 radians
            // either side of the line; for angle 0 they sit near (tip.x - 11.05, tip.y ± 4.67).
            const QPolygonF head { tip, tip - 12 * QPointF(std::cos(a - 0.4), std::sin(a - 0.4)),
                tip - 12 * QPointF(std::cos(a + 0.4), std::sin(a + 0.4)) };
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
            painter.drawPolygon(head, Qt::OddEvenFill);
        };
        // A missing arrow means "end"; only "end" and "both" draw heads, any other value draws
        // none.
        const QString arrow = readString(edge, "arrow", "end");
        if (arrow == "end" || arrow == "both")
            drawArrowHead(p2, angle);
        if (arrow == "both")
            drawArrowHead(p1, angle + M_PI);
        // A selected connector also gets a 9-unit dot centred on each clipped end.
        if (selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
            painter.drawEllipse(QRectF(p1.x() - 4.5, p1.y() - 4.5, 9, 9));
            painter.drawEllipse(QRectF(p2.x() - 4.5, p2.y() - 4.5, 9, 9));
        }
        const QString label = readString(edge, "label");
        if (!label.isEmpty()) {
            painter.setPen(colour);
            // The label starts 10 units left of the midpoint, with its baseline on the midpoint's
            // y.
            painter.drawText(QPointF((p1.x() + p2.x()) / 2 - 10, (p1.y() + p2.y()) / 2), label);
        }
    }
}

void paintNodes(QPainter& painter, const ReferenceScene& scene, bool containers)
{
    for (qsizetype i = 0; i < scene.nodes.size(); ++i) {
        const QJsonObject node = scene.nodes.at(i).toObject();
        // A node without a "container" key counts as false, so it is painted in the second,
        // non-container pass.
        if (node.value("container").toBool() != containers)
            continue;
        const double x = readNumber(node, "x", 0);
        const double y = readNumber(node, "y", 0);
        const double w = readNumber(node, "w", 120);
        const double h = readNumber(node, "h", 64);
        const QString shape = readString(node, "shape", "rect");
        const QColor stroke = parsed(readString(node, "stroke", "#334155"));
        // Text shapes have no SVG outline or fill; only their text is drawn.
        if (shape != "text") {
            QSvgRenderer renderer(shapeSvgDoc(
                shape, w, h, readString(node, "fill", "#ffffff"), readString(node, "stroke", "#334155"))
                                      .toUtf8());
            painter.save();
            renderer.render(&painter, QRectF(x, y, w, h));
            painter.restore();
        }
        const QString text = readString(node, "text");
        if (!text.isEmpty()) {
            const QJsonValue textColor = node.value("textColor");
            // Text colour is the node's own textColor string when present, else the stroke colour
            // for text shapes, else the fixed dark text colour.
            painter.setPen(textColor.isString() ? parsed(textColor.toString())
                    : shape == "text"           ? stroke
                                                : kNodeText);
            QFont font = painter.font();
            // Pixel size is truncated to an int and never below 9: a fontSize of 6 gives 9, one of
            // 14.7 gives 14.
            font.setPixelSize(std::max(9, int(readNumber(node, "fontSize", 14))));
            if (node.value("bold").toBool())
                font.setBold(true);
            if (node.value("italic").toBool())
                font.setItalic(true);
            if (node.value("underline").toBool())
                font.setUnderline(true);
            painter.setFont(font);
            const QString align = node.value("textAlign").toString();
            const QString vertical = node.value("verticalAlign").toString();
            // Text is centred both ways unless told otherwise; wordWrap is on whenever the key is
            // missing or not a boolean.
            const int flags = (align == "left"           ? Qt::AlignLeft
                                      : align == "right" ? Qt::AlignRight
                                                         : Qt::AlignHCenter)
                | (vertical == "top"           ? Qt::AlignTop
                        : vertical == "bottom" ? Qt::AlignBottom
                                               : Qt::AlignVCenter)
                | (node.value("wordWrap").toBool(true) ? Qt::TextWordWrap : 0);
            painter.drawText(QRectF(x, y, w, h), flags, text);
        }
        // Nodes are selected by index, unlike connectors: a dashed outline 3 units outside the
        // node plus a white 12-unit handle centred on its bottom-right corner.
        if (i == scene.selNode) {
            painter.setPen(pen(kSelection, 1.5, Qt::DashLine));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(QRectF(x - 3, y - 3, w + 6, h + 6));
            painter.setPen(pen(kSelection, 1.5, Qt::SolidLine));
            painter.setBrush(Qt::white);
            painter.drawRect(QRectF(x + w - 6, y + h - 6, 12, 12));
        }
    }
}

} // namespace

ReferenceScene sceneOf(const DrawCanvas& canvas)
{
    // The sheet's top-left becomes the origin, so painting shifts every point by its negative.
    return { canvas.diagram().nodesJson(), canvas.diagram().edgesJson(), canvas.selNode, canvas.selEdge,
        canvas.zoom, canvas.font(), canvas.sheet().topLeft() };
}

void paintReference(QPainter& painter, const QRect& widgetRect, const ReferenceScene& scene)
{
    painter.setFont(scene.font);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(widgetRect, Qt::white);
    // Scaling before translating maps a canvas point p to (p - origin) * zoom: with zoom 2 and
    // origin (100, 0), the point (150, 50) lands at (100, 100).
    painter.scale(scene.zoom, scene.zoom);
    painter.translate(-QPointF(scene.origin));
    // Save and restore around the container pass so the fonts and pens set for those nodes do not
    // carry over into connector labels.
    painter.save();
    paintNodes(painter, scene, true);
    painter.restore();
    paintEdges(painter, scene);
    paintNodes(painter, scene, false);
}

QImage referenceImage(const DrawCanvas& canvas)
{
    // The fill in paintReference covers the whole canvas rectangle, so no pixel of the image is
    // left undefined.
    QImage image(canvas.size(), QImage::Format_RGB32);
    QPainter painter(&image);
    paintReference(painter, canvas.rect(), sceneOf(canvas));
    // Ends painting before the image is handed back.
    painter.end();
    return image;
}

ReferenceWidget::ReferenceWidget(const DrawCanvas& canvas)
    : scene(sceneOf(canvas))
{
    // Sized like the canvas so a grab of this widget can be compared with one of the canvas, pixel
    // for pixel.
    resize(canvas.size());
}

void ReferenceWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Paints the snapshot from construction; canvas edits made after that are not shown.
    paintReference(painter, rect(), scene);
}
