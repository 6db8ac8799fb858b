#include "scenepart.h"

#include "diagrampaint.h"
#include "nodeartcache.h"

#include <QImage>
#include <QPainter>
#include <cmath>

namespace {

// Pixels of the largest picture of one element drawn apart.
constexpr qint64 kApartPixels = 4 << 20;

// Qt lays out a line from where it enters the painted image (dashes, lines no wider
// than a pixel, and the outlines of long wide ones): drawn across the image's bounds a
// connector comes out shifted by a fraction of a pixel against the same one drawn on the
// whole widget.
bool boundsMatter(const ScenePart::Edge&, double)
{
    return true;
}

// Below device scale 1 node artwork is drawn in place, its outlines thinner than a pixel;
// above, selection marks are drawn in place.
bool boundsMatter(const ScenePart::Node& node, double scale)
{
    return scale < 1 || node.selected;
}

// Draws an element reaching past the image into a picture holding all of it within the
// widget, as drawing on the widget itself would, and copies its pixels back. The picture
// starts as the image's pixels, so the element blends with them as drawn directly.
// A clip has the same effect as the image's bounds: within a clipped part everything is
// drawn apart.
template<typename Paint>
bool paintApart(QPainter& painter, const ScenePart& part, const QRectF& sheetArea, const QRect& imageArea,
    const QImage& image, const Paint& paint)
{
    const QRect pixels
        = QRectF((sheetArea.topLeft() - QPointF(part.origin)) * part.zoom, sheetArea.size() * part.zoom)
              .toAlignedRect()
        & part.widget;
    if ((part.area & imageArea).contains(pixels) || qint64(pixels.width()) * pixels.height() > kApartPixels)
        return false;
    const double ratio = image.devicePixelRatioF();
    const QRect shared = pixels & imageArea;
    QImage picture = imageFor(pixels.size(), image);
    picture.fill(Qt::white);
    QPainter art(&picture);
    art.setFont(painter.font());
    art.setCompositionMode(QPainter::CompositionMode_Source);
    art.drawImage(QPointF(shared.topLeft() - pixels.topLeft()), image,
        QRectF(QPointF(shared.topLeft() - imageArea.topLeft()) * ratio, QSizeF(shared.size()) * ratio));
    art.setCompositionMode(QPainter::CompositionMode_SourceOver);
    art.setRenderHint(QPainter::Antialiasing);
    art.translate(-pixels.topLeft());
    art.scale(part.zoom, part.zoom);
    art.translate(-QPointF(part.origin));
    paint(art);
    art.end();
    const QTransform sheetToImage = painter.worldTransform();
    painter.setWorldTransform(QTransform::fromTranslate(-imageArea.left(), -imageArea.top()));
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPointF(shared.topLeft()), picture,
        QRectF(QPointF(shared.topLeft() - pixels.topLeft()) * ratio, QSizeF(shared.size()) * ratio));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setWorldTransform(sheetToImage);
    return true;
}

} // namespace

void paintScenePart(QImage& image, const QPoint& origin, const ScenePart& part, NodeArtCache& art)
{
    QPainter painter(&image);
    painter.setFont(part.font);
    painter.setRenderHint(QPainter::Antialiasing);
    // Whole pixels only: the sheet's pixels land where they would on the widget.
    painter.translate(-origin);
    const QRect imageArea(origin, image.deviceIndependentSize().toSize());
    // The image's own bounds clip without a clip: a clip takes other paths through the
    // rasteriser for thin outlines, a shade off the widget's.
    if (part.area != imageArea)
        painter.setClipRect(part.area);
    painter.fillRect(part.area, Qt::white);
    painter.scale(part.zoom, part.zoom);
    painter.translate(-QPointF(part.origin));
    const double scale = part.zoom * image.devicePixelRatioF();
    auto paintNodes = [&](const QList<ScenePart::Node>& nodes) {
        for (const ScenePart::Node& node : nodes) {
            auto paint = [&](QPainter& target) {
                art.paint(target, node.record, part.font);
                if (node.selected)
                    paintSelectionMarks(target, node.record.box());
            };
            if (part.quick || !boundsMatter(node, scale)
                || !paintApart(painter, part, node.area, imageArea, image, paint))
                paint(painter);
        }
    };
    // Node text leaves its font on the painter; connector labels keep the widget's.
    painter.save();
    paintNodes(part.containers);
    painter.restore();
    for (const ScenePart::Edge& edge : part.edges) {
        auto paint = [&](QPainter& target) { paintConnector(target, edge.record, edge.path, edge.selected); };
        if (part.quick || !boundsMatter(edge, scale)
            || !paintApart(painter, part, edge.area, imageArea, image, paint))
            paint(painter);
    }
    paintNodes(part.nodes);
}

QImage imageFor(const QSize& size, const QPaintDevice& widget)
{
    const double ratio = widget.devicePixelRatioF();
    // Opaque, as the sheet is: antialiased edges blend onto it as onto the screen's image.
    QImage image(size * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.setDotsPerMeterX(qRound(widget.logicalDpiX() / 0.0254));
    image.setDotsPerMeterY(qRound(widget.logicalDpiY() / 0.0254));
    return image;
}
