#include "tilecache.h"

#include <QPainter>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {

// Touched areas whose painting looks at up to this many elements are drawn the quick way
// at once; larger ones keep their old pixels until a worker has painted them.
constexpr qsizetype kPaintAtOnce = 4000;
// Pictures each worker thread keeps of the nodes it painted.
constexpr qsizetype kWorkerArtBytes = 32 * 1024 * 1024;
// Tiles beyond this many bytes, stand-ins included, are dropped: the stand-ins first,
// then the current tiles far from the view.
constexpr qsizetype kTileBytes = 160 * 1024 * 1024;
// Tiles are painted ahead this far around the view, up to this share of the budget, and
// this many at a time so that the view's own refinement never waits long behind them.
constexpr int kAheadPixels = TileCache::kTileSize;
constexpr qsizetype kAheadShare = 2;
constexpr int kAheadJobs = 2;
// Antialiasing reaches a pixel past every shape; two pixels of room.
constexpr int kPixelRoom = 2;

// Sums the pixel bytes of either tile hash.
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
    // Clamped to at least one thread, whatever the thread count reported.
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
    // Key (2, -1) gives the square at pixel (512, -256) with 256-pixel sides.
    return QRect(key * kTileSize, QSize(kTileSize, kTileSize));
}

void TileCache::dropJob(Tile& tile)
{
    // Its pixels arrive too late or for another look; they are painted again.
    if (!tile.job)
        return;
    // With the job number cleared, finish() no longer matches this tile and discards the result;
    // the pixels move to inexact so the next progressive paint starts a new job for them.
    tile.job = 0;
    tile.inexact += tile.jobArea;
    tile.jobArea = QRegion();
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
    // Jobs of tiles coming back were started under this same look, so finish() would accept them;
    // dropping them repaints their areas instead.
    for (Tile& tile : m_tiles)
        dropJob(tile);
    // Tiles with no image yet have nothing to show or stand in with.
    m_tiles.removeIf([](const auto& entry) { return entry.value().image.isNull(); });
    previous.removeIf([](const auto& entry) { return entry.value().image.isNull(); });
    m_standIns = std::move(previous);
    // On the first call the old look has zoom 0, which invalidate() and paintStandIn() both skip.
    m_standInLook = m_look;
    m_look = look;
}

void TileCache::clear()
{
    // The look stays, so the next paint repaints every tile at it; results of jobs still in flight
    // find no matching tile, because job numbers only grow.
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
        // Canvas units to widget pixels, grown so antialiased edges are repainted too.
        const QRect pixels = QRectF(area.topLeft() * zoom, area.size() * zoom)
                                 .toAlignedRect()
                                 .adjusted(-kPixelRoom, -kPixelRoom, kPixelRoom, kPixelRoom);
        // Floor, not integer division, so negative pixels land in negative keys: pixel -10 gives
        // tile -1, where -10 / 256 would give 0.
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
    // Both sets follow every edit, each at its own zoom.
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
    // Exposed (300, 0)-(700, 255) covers columns 1 to 2 of row 0.
    const int left = exposed.left() / kTileSize;
    const int right = exposed.right() / kTileSize;
    const int top = exposed.top() / kTileSize;
    const int bottom = exposed.bottom() / kTileSize;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            const QPoint key(x, y);
            const QRect area = tileArea(key);
            // An unseen key gets an empty tile: no image and no job.
            Tile& tile = m_tiles[key];
            // Shown now, an ahead job counts as the view's, which makes refining() true; job 0 is
            // never in the set.
            m_aheadJobs.remove(tile.job);
            if (!progressive) {
                // A picture is taken now: every pixel exact at once.
                dropJob(tile);
                if (tile.image.isNull()) {
                    tile.image = imageFor(area.size(), widget);
                    tile.dirty = QRegion(area);
                }
                // Painted exactly, with the caller's node art and without the quick flag.
                for (const QRect& rect : tile.dirty + tile.inexact)
                    paintScenePart(tile.image, area.topLeft(), partOf(rect), art);
                tile.dirty = QRegion();
                tile.inexact = QRegion();
            } else if (tile.image.isNull()) {
                if (!tile.job)
                    start(key, tile, area, partOf(area), widget);
                if (!paintStandIn(painter, area & exposed))
                    painter.fillRect(area & exposed, Qt::white);
                continue;
            } else {
                if (!tile.dirty.isEmpty()) {
                    // Cost is judged on the dirty region's bounding rectangle; when it is too
                    // high, the old pixels stay. In both cases the pixels become inexact so that a
                    // worker repaints them.
                    if (costOf(tile.dirty.boundingRect()) <= kPaintAtOnce) {
                        for (const QRect& rect : tile.dirty) {
                            ScenePart part = partOf(rect);
                            part.quick = true;
                            paintScenePart(tile.image, area.topLeft(), part, art);
                        }
                    }
                    tile.inexact += tile.dirty;
                    tile.dirty = QRegion();
                }
                // A tile has one job at a time; pixels made inexact while it runs wait until
                // finish() clears the job and the paint after refined() starts the next one.
                if (!tile.inexact.isEmpty() && !tile.job) {
                    // One job covers all inexact pixels: rects at (10, 10, 20x20) and (200, 200,
                    // 10x10) give bounds (10, 10, 200x200).
                    const QRect bounds = tile.inexact.boundingRect();
                    start(key, tile, bounds, partOf(bounds), widget);
                }
            }
            painter.drawImage(area.topLeft(), tile.image);
        }
    }
    // Cut back to half the budget, so that trimming does not happen again at once.
    if (bytes() > kTileBytes)
        dropFarTiles(exposed);
    // Ahead only once refinement is done, with no timer pending, at most half the budget used, and
    // some tile near the view still missing.
    if (progressive && !m_inFlight && !m_aheadPending && bytes() <= kTileBytes / kAheadShare
        && !missingAround(exposed, QRect(0, 0, widget.width(), widget.height())).isEmpty()) {
        // Kept because paintAhead() runs later, outside this paint.
        m_partOf = partOf;
        m_widget = &widget;
        m_aheadAround = exposed;
        m_aheadPending = true;
        // After this paint, in time the user leaves idle.
        QTimer::singleShot(0, this, [this] { paintAhead(); });
    }
}

QList<QPoint> TileCache::missingAround(const QRect& exposed, const QRect& sheet) const
{
    // The view grown by one tile on every side, clipped to the widget.
    const QRect around = exposed.adjusted(-kAheadPixels, -kAheadPixels, kAheadPixels, kAheadPixels) & sheet;
    QList<std::pair<qint64, QPoint>> missing;
    if (!around.isEmpty()) {
        for (int y = around.top() / kTileSize; y <= around.bottom() / kTileSize; ++y) {
            for (int x = around.left() / kTileSize; x <= around.right() / kTileSize; ++x) {
                const QPoint key(x, y);
                const auto it = m_tiles.constFind(key);
                // Tiles with an image or a running job are not missing; a tile that was created
                // but has neither still is.
                if (it != m_tiles.constEnd() && (!it->image.isNull() || it->job))
                    continue;
                // Squared distance in 64 bits to avoid overflow. With exposed (0, 0, 512x256),
                // whose centre is (255, 127), tile (0, 1) gives 81,920 and tile (2, 0) gives
                // 262,144, so (0, 1) comes first.
                const QPoint d = tileArea(key).center() - exposed.center();
                missing.append({ qint64(d.x()) * d.x() + qint64(d.y()) * d.y(), key });
            }
        }
    }
    std::sort(missing.begin(), missing.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<QPoint> keys;
    for (const auto& entry : missing)
        keys.append(entry.second);
    return keys;
}

void TileCache::paintAhead()
{
    // Cleared first, so a later paint can schedule again.
    m_aheadPending = false;
    // Checked again, since a paint between the timer and now may have started jobs or filled
    // memory.
    if (m_inFlight || !m_widget || bytes() > kTileBytes / kAheadShare)
        return;
    const QList<QPoint> missing
        = missingAround(m_aheadAround, QRect(0, 0, m_widget->width(), m_widget->height()));
    // Only the nearest two start; their finish() emits refined(), and the paint that follows
    // schedules more.
    for (const QPoint& key : missing.mid(0, kAheadJobs)) {
        const QRect area = tileArea(key);
        Tile& tile = m_tiles[key];
        start(key, tile, area, m_partOf(area), *m_widget);
        m_aheadJobs.insert(tile.job);
    }
}

void TileCache::start(
    const QPoint& key, Tile& tile, const QRect& area, const ScenePart& part, const QPaintDevice& widget)
{
    // Numbers start at 1, so 0 always means no job.
    const quint64 job = m_nextJob++;
    tile.job = job;
    // For a tile with an image, the inexact pixels are taken out into jobArea; a later edit adds
    // new ones.
    tile.jobArea = tile.image.isNull() ? QRegion(tileArea(key)) : std::exchange(tile.inexact, {}) & area;
    // Undone by finish(), accepted or not.
    ++m_inFlight;
    // The worker paints an image of exactly the part: its bounds clip without a clip, so
    // the pixels are the widget's.
    ScenePart exact = part;
    exact.area = tile.image.isNull() ? tileArea(key) : area;
    QImage image = imageFor(exact.area.size(), widget);
    const Look look = m_look;
    // Look and job number go with the result, for finish() to check.
    m_workers.start([this, exact, look, key, job, image]() mutable {
        // One art cache per worker thread, kept across the jobs that thread runs.
        thread_local NodeArtCache art(kWorkerArtBytes);
        paintScenePart(image, exact.area.topLeft(), exact, art);
        const QPoint origin = exact.area.topLeft();
        // Queued, so the tiles are touched only on this object's thread.
        QMetaObject::invokeMethod(
            this, [this, look, key, job, image, origin] { finish(look, key, job, image, origin); },
            Qt::QueuedConnection);
    });
}

void TileCache::finish(Look look, QPoint key, quint64 job, QImage image, QPoint origin)
{
    --m_inFlight;
    m_aheadJobs.remove(job);
    const auto it = m_tiles.find(key);
    // Accepted only if the look is the same, the tile is still there, and its job is still this
    // one.
    if (look == m_look && it != m_tiles.end() && it->job == job) {
        Tile& tile = *it;
        if (tile.image.isNull()) {
            // The worker painted the whole tile in this case, so its image is taken as is.
            tile.image = image;
        } else {
            // What changed since the worker started stays to be painted again.
            const QPoint tileOrigin = tileArea(key).topLeft();
            // Turned into tile coordinates: for tile (1, 0), whose origin is (256, 0), a worker
            // area at (300, 40) is drawn at (44, 40).
            const QRegion exact = (tile.jobArea - tile.dirty - tile.inexact).translated(-tileOrigin);
            QPainter painter(&tile.image);
            painter.setClipRegion(exact);
            // Source replaces the pixels rather than blending over the quick ones.
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(origin - tileOrigin, image);
        }
        tile.job = 0;
        tile.jobArea = QRegion();
    }
    // Emitted even for a discarded result.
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
        // Tiles on screen and tiles with a running job are always kept.
        if (area.intersects(exposed) || m_tiles.value(key).job)
            continue;
        bytes -= m_tiles.value(key).image.sizeInBytes();
        m_tiles.remove(key);
    }
}
