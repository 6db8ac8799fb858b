#include "nodeartcache.h"

#include "diagrampaint.h"

#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>

namespace {

// Artwork strokes may reach past the box; pictures keep this much room around it,
// in canvas units.
constexpr double kArtMargin = 6;
// Bookkeeping of one entry beyond its pixels or its document, so tiny ones count too.
constexpr qsizetype kEntryOverhead = 512;
// A parsed document takes several times the size of its text.
constexpr qsizetype kParsedPerByte = 8;
// Share of the budget that parsed artwork may take.
constexpr qsizetype kArtworkShare = 4;

// The exact sub-pixel offset: text snaps its glyphs to whole pixels, so even a tiny
// rounding of the offset could move a glyph by a pixel.
double fraction(double v)
{
    return v - std::floor(v);
}

} // namespace

bool NodeArtKey::operator==(const NodeArtKey& other) const
{
    return shape == other.shape && fill == other.fill && stroke == other.stroke && text == other.text
        && w == other.w && h == other.h && fontPixels == other.fontPixels && textLook == other.textLook
        && textColor == other.textColor && scaleX == other.scaleX && scaleY == other.scaleY
        && offsetX == other.offsetX && offsetY == other.offsetY;
}

size_t qHash(const NodeArtKey& key, size_t seed)
{
    return qHashMulti(seed, key.shape, key.fill, key.stroke, key.text, key.w, key.h, key.fontPixels,
        key.textLook, key.textColor, key.scaleX, key.scaleY, key.offsetX, key.offsetY);
}

NodeArtCache::NodeArtCache(qsizetype budgetBytes)
{
    pictures.setMaxCost(budgetBytes - budgetBytes / kArtworkShare);
    artworks.setMaxCost(budgetBytes / kArtworkShare);
}

void NodeArtCache::paint(QPainter& painter, const DiagramNode& node, const QFont& font)
{
    const QRectF& box = node.box();
    const QTransform device = painter.deviceTransform();
    // Pictures and kept artwork fit painters that scale and translate; anything else (a
    // rotated printer page, a mirrored painter) and degenerate boxes are drawn afresh.
    if (device.type() > QTransform::TxScale || device.m11() <= 0 || device.m22() <= 0 || box.width() <= 0
        || box.height() <= 0) {
        paintNodeContent(painter, node);
        return;
    }
    if (font.key() != fontKey) {
        pictures.clear();
        fontKey = font.key();
    }

    NodeArtKey look;
    look.shape = node.shape();
    look.fill = node.fill();
    look.stroke = node.stroke();
    look.w = box.width();
    look.h = box.height();
    if (std::min(device.m11(), device.m22()) < 1) {
        paintArtwork(painter, node, box, look);
        return;
    }
    look.text = node.text();
    look.fontPixels = nodeFontPixels(node);
    look.textLook = nodeTextFlags(node) | (node.bold() ? 1 << 24 : 0) | (node.italic() ? 1 << 25 : 0)
        | (node.underline() ? 1 << 26 : 0);
    look.textColor = node.textColor().value_or(QString());
    look.scaleX = device.m11();
    look.scaleY = device.m22();
    const QPointF origin = device.map(box.topLeft());
    look.offsetX = fraction(origin.x());
    look.offsetY = fraction(origin.y());
    paintPicture(painter, node, box, look);
}

void NodeArtCache::paintPicture(QPainter& painter, const DiagramNode& node, const QRectF& box, NodeArtKey key)
{
    const QTransform device = painter.deviceTransform();
    const QPointF origin = device.map(box.topLeft());
    const int margin = int(std::ceil(kArtMargin * std::max(key.scaleX, key.scaleY))) + 1;
    const QPoint devicePixel(int(std::floor(origin.x())) - margin, int(std::floor(origin.y())) - margin);

    QImage picture;
    if (const QImage* cached = pictures.object(key)) {
        picture = *cached;
    } else {
        const QSize size(int(std::ceil(key.offsetX + key.w * key.scaleX)) + 2 * margin,
            int(std::ceil(key.offsetY + key.h * key.scaleY)) + 2 * margin);
        picture = QImage(size, QImage::Format_ARGB32_Premultiplied);
        // Artwork letters are sized in points: they come out as on the painter's device.
        picture.setDotsPerMeterX(qRound(painter.device()->logicalDpiX() / 0.0254));
        picture.setDotsPerMeterY(qRound(painter.device()->logicalDpiY() / 0.0254));
        picture.fill(Qt::transparent);
        QPainter art(&picture);
        art.setRenderHint(QPainter::Antialiasing);
        art.setFont(painter.font());
        art.translate(margin + key.offsetX, margin + key.offsetY);
        art.scale(key.scaleX, key.scaleY);
        art.translate(-box.x(), -box.y());
        paintNodeContent(art, node);
        art.end();
        const qsizetype cost = qsizetype(size.width()) * size.height() * 4 + kEntryOverhead;
        // A picture bigger than a good part of the budget would only push out many
        // others; it is drawn this once and not kept.
        if (cost <= pictures.maxCost() / 8)
            pictures.insert(key, new QImage(picture), cost);
    }

    // Undo the device's own mapping too (redirection offset, device pixel ratio), so the
    // picture's pixels land one to one on the device's.
    const QTransform world = painter.worldTransform();
    painter.setWorldTransform(device.inverted() * world);
    painter.drawImage(devicePixel, picture);
    painter.setWorldTransform(world);
}

void NodeArtCache::paintArtwork(
    QPainter& painter, const DiagramNode& node, const QRectF& box, const NodeArtKey& look)
{
    if (look.shape != QLatin1String("text")) {
        QSvgRenderer* artwork = artworks.object(look);
        if (!artwork) {
            const QByteArray svg = nodeArtworkSvg(node);
            artwork = new QSvgRenderer(svg);
            if (!artworks.insert(look, artwork, svg.size() * kParsedPerByte + kEntryOverhead))
                artwork = nullptr;
        }
        if (artwork) {
            paintNodeArtwork(painter, *artwork, box);
        } else {
            QSvgRenderer once(nodeArtworkSvg(node));
            paintNodeArtwork(painter, once, box);
        }
    }
    paintNodeText(painter, node, box);
}
