#include "tilecache.h"

#include <QPainter>
#include <QThread>
#include <algorithm>
#include <cmath>

namespace {

// Touched areas whose painting looks at up to this many elements are painted at once;
// larger ones are left to a worker while the screen shows their old pixels.
constexpr qsizetype kPaintAtOnce = 4000;
// Pictures each worker thread keeps of the nodes it painted.
constexpr qsizetype kWorkerArtBytes = 48 * 1024 * 1024;
// Current tiles beyond this many bytes are dropped, those far from the view first.
constexpr qsizetype kTileBytes = 320 * 1024 * 1024;
// Antialiasing reaches a pixel past every shape; two pixels of room.
constexpr int kPixelRoom = 2;

template<typename Tiles> qsizetype bytesOf(const Tiles& tiles)
{
    qsizetype bytes = 0;
    for (const auto& tile : tiles)
        bytes += tile.image.sizeInBytes();
    return bytes;
}

} // namespace

TileCache::TileCache(QObject* parent)
    : QObject(parent)
{
    m_workers.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
}

TileCache::~TileCache()
{
    // Workers post their tiles to this object; none may outlive it.
    m_workers.clear();
    m_workers.waitForDone();
}

QRect TileCache::tileArea(const QPoint& key)
{
    return QRect(key * kTileSize, QSize(kTileSize, kTileSize));
}

void TileCache::setLook(double zoom, double pixelRatio, QSize dpi)
{
    const Look look { zoom, pixelRatio, dpi };
    if (look == m_look)
        return;
    QHash<QPoint, Tile> previous = std::exchange(m_tiles, {});
    // Back to the zoom before: its tiles, kept current by every edit, are current again.
    if (look == m_standInLook)
        m_tiles = std::exchange(m_standIns, {});
    for (Tile& tile : m_tiles) {
        tile.job = 0;
        tile.dirty += tile.dirtyBeforeJob;
        tile.dirtyBeforeJob = QRegion();
    }
    m_tiles.removeIf([](const auto& entry) { return entry.value().image.isNull(); });
    previous.removeIf([](const auto& entry) { return entry.value().image.isNull(); });
    m_standIns = std::move(previous);
    m_standInLook = m_look;
    m_look = look;
}

void TileCache::clear()
{
    m_tiles.clear();
    m_standIns.clear();
    m_standInLook = Look();
}

void TileCache::invalidate(QHash<QPoint, Tile>& tiles, double zoom, const QList<QRectF>& areas)
{
    if (tiles.isEmpty() || zoom <= 0)
        return;
    for (const QRectF& area : areas) {
        if (!area.isValid())
            continue;
        const QRect pixels = QRectF(area.topLeft() * zoom, area.size() * zoom)
                                 .toAlignedRect()
                                 .adjusted(-kPixelRoom, -kPixelRoom, kPixelRoom, kPixelRoom);
        const int left = int(std::floor(double(pixels.left()) / kTileSize));
        const int right = int(std::floor(double(pixels.right()) / kTileSize));
        const int top = int(std::floor(double(pixels.top()) / kTileSize));
        const int bottom = int(std::floor(double(pixels.bottom()) / kTileSize));
        // Visiting the tiles kept costs less than the keys of a large area.
        if (qsizetype(right - left + 1) * (bottom - top + 1) > tiles.size()) {
            for (auto it = tiles.begin(); it != tiles.end(); ++it) {
                const QRect touched = pixels & tileArea(it.key());
                if (!touched.isEmpty())
                    it->dirty += touched;
            }
            continue;
        }
        for (int y = top; y <= bottom; ++y) {
            for (int x = left; x <= right; ++x) {
                const auto it = tiles.find(QPoint(x, y));
                if (it != tiles.end())
                    it->dirty += pixels & tileArea(it.key());
            }
        }
    }
}

void TileCache::invalidate(const QList<QRectF>& areas)
{
    invalidate(m_tiles, m_look.zoom, areas);
    invalidate(m_standIns, m_standInLook.zoom, areas);
}

qsizetype TileCache::bytes() const
{
    return bytesOf(m_tiles) + bytesOf(m_standIns);
}

void TileCache::paint(QPainter& painter, const QRect& exposed, const QPaintDevice& widget, bool progressive,
    const PartOf& partOf, const CostOf& costOf, NodeArtCache& art)
{
    if (exposed.isEmpty())
        return;
    const int left = exposed.left() / kTileSize;
    const int right = exposed.right() / kTileSize;
    const int top = exposed.top() / kTileSize;
    const int bottom = exposed.bottom() / kTileSize;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            const QPoint key(x, y);
            const QRect area = tileArea(key);
            Tile& tile = m_tiles[key];
            if (!progressive && tile.job) {
                // A picture is taken now: the worker's tile comes too late.
                tile.job = 0;
                tile.dirty += tile.dirtyBeforeJob;
                tile.dirtyBeforeJob = QRegion();
            }
            if (tile.image.isNull()) {
                if (progressive) {
                    if (!tile.job)
                        start(key, tile, partOf(area), widget);
                    if (!paintStandIn(painter, area & exposed))
                        painter.fillRect(area & exposed, Qt::white);
                    continue;
                }
                tile.image = imageFor(area.size(), widget);
                tile.dirty = QRegion(area);
            }
            if (!tile.dirty.isEmpty() && !tile.job) {
                if (!progressive || costOf(tile.dirty.boundingRect()) <= kPaintAtOnce) {
                    for (const QRect& rect : tile.dirty)
                        paintScenePart(tile.image, area.topLeft(), partOf(rect), art);
                    tile.dirty = QRegion();
                } else {
                    start(key, tile, partOf(area), widget);
                }
            }
            painter.drawImage(area.topLeft(), tile.image);
        }
    }
    if (bytesOf(m_tiles) > kTileBytes)
        dropFarTiles(exposed);
}

void TileCache::start(const QPoint& key, Tile& tile, const ScenePart& part, const QPaintDevice& widget)
{
    const quint64 job = m_nextJob++;
    tile.job = job;
    tile.dirtyBeforeJob += tile.dirty;
    tile.dirty = QRegion();
    ++m_inFlight;
    QImage image = imageFor(part.area.size(), widget);
    const Look look = m_look;
    m_workers.start([this, part, look, key, job, image]() mutable {
        thread_local NodeArtCache art(kWorkerArtBytes);
        paintScenePart(image, part.area.topLeft(), part, art);
        QMetaObject::invokeMethod(
            this, [this, look, key, job, image] { finish(look, key, job, image); }, Qt::QueuedConnection);
    });
}

void TileCache::finish(Look look, QPoint key, quint64 job, QImage image)
{
    --m_inFlight;
    const auto it = m_tiles.find(key);
    if (look == m_look && it != m_tiles.end() && it->job == job) {
        it->image = image;
        it->job = 0;
        it->dirtyBeforeJob = QRegion();
    }
    emit refined();
}

bool TileCache::paintStandIn(QPainter& painter, const QRect& area)
{
    if (m_standIns.isEmpty() || m_standInLook.zoom <= 0)
        return false;
    const double scale = m_look.zoom / m_standInLook.zoom;
    const QRectF source(QPointF(area.topLeft()) / scale, QSizeF(area.size()) / scale);
    const int left = int(std::floor(source.left() / kTileSize));
    const int right = int(std::floor(source.right() / kTileSize));
    const int top = int(std::floor(source.top() / kTileSize));
    const int bottom = int(std::floor(source.bottom() / kTileSize));
    bool painted = false;
    painter.save();
    painter.setClipRect(area, Qt::IntersectClip);
    painter.fillRect(area, Qt::white);
    painter.scale(scale, scale);
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            const auto it = m_standIns.constFind(QPoint(x, y));
            if (it == m_standIns.constEnd())
                continue;
            painter.drawImage(tileArea(it.key()).topLeft(), it->image);
            painted = true;
        }
    }
    painter.restore();
    return painted;
}

void TileCache::dropFarTiles(const QRect& exposed)
{
    m_standIns.clear();
    QList<std::pair<qint64, QPoint>> byDistance;
    for (auto it = m_tiles.cbegin(); it != m_tiles.cend(); ++it) {
        const QPoint d = tileArea(it.key()).center() - exposed.center();
        byDistance.append({ qint64(d.x()) * d.x() + qint64(d.y()) * d.y(), it.key() });
    }
    std::sort(
        byDistance.begin(), byDistance.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    qsizetype bytes = bytesOf(m_tiles);
    for (const auto& [distance, key] : byDistance) {
        if (bytes <= kTileBytes / 2)
            break;
        const QRect area = tileArea(key);
        if (area.intersects(exposed) || m_tiles.value(key).job)
            continue;
        bytes -= m_tiles.value(key).image.sizeInBytes();
        m_tiles.remove(key);
    }
}
