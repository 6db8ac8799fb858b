#pragma once

#include "nodeartcache.h"
#include "scenepart.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QRegion>
#include <QThreadPool>
#include <functional>

class QPainter;

// The sheet at the current zoom as square images, painted once and copied to the screen
// on every paint after, so that what a paint costs follows the pixels shown and not the
// diagram. An edit repaints only the pixels it touched.
//
// Shown on screen, a paint never waits for a large area: tiles still missing at a new
// zoom show the tiles of the previous zoom scaled, and a large area an edit touched shows
// its old pixels, while worker threads paint the exact tiles; refined() asks for the
// paint that shows them. Taking a picture of the canvas (an unshown canvas, an export)
// paints everything exactly at once.
class TileCache : public QObject {
    Q_OBJECT

public:
    // Tile side in widget pixels.
    static constexpr int kTileSize = 256;

    // Copies out what reaches into an area of the widget, for painting it.
    using PartOf = std::function<ScenePart(const QRect& area)>;
    // What painting an area of the widget would cost, in elements looked at.
    using CostOf = std::function<qsizetype(const QRect& area)>;

    explicit TileCache(QObject* parent = nullptr);
    ~TileCache() override;

    // Tiles of another zoom, pixel ratio or resolution than the last are no longer
    // current; those of the last zoom stay as stand-ins until the new ones are painted.
    void setLook(double zoom, double pixelRatio, QSize dpi);
    // Everything is to be painted afresh; nothing stands in.
    void clear();
    // Areas of the sheet, in canvas units, whose drawing changed.
    void invalidate(const QList<QRectF>& areas);

    // Paints the exposed part of the widget; progressive paints may show stand-ins.
    void paint(QPainter& painter, const QRect& exposed, const QPaintDevice& widget, bool progressive,
        const PartOf& partOf, const CostOf& costOf, NodeArtCache& art);

    // Whether worker threads are still painting tiles.
    bool refining() const { return m_inFlight > 0; }
    qsizetype bytes() const;

signals:
    void refined();

private:
    struct Tile {
        QImage image;
        // Pixels changed since the image was painted, in widget pixels; those a worker
        // painting the tile afresh already shows are set apart.
        QRegion dirty;
        QRegion dirtyBeforeJob;
        // The worker painting this tile, 0 for none.
        quint64 job = 0;
    };
    struct Look {
        double zoom = 0;
        double pixelRatio = 1;
        QSize dpi;
        bool operator==(const Look& other) const
        {
            return zoom == other.zoom && pixelRatio == other.pixelRatio && dpi == other.dpi;
        }
    };

    static QRect tileArea(const QPoint& key);
    static void invalidate(QHash<QPoint, Tile>& tiles, double zoom, const QList<QRectF>& areas);
    void start(const QPoint& key, Tile& tile, const ScenePart& part, const QPaintDevice& widget);
    void finish(Look look, QPoint key, quint64 job, QImage image);
    bool paintStandIn(QPainter& painter, const QRect& area);
    void dropFarTiles(const QRect& exposed);

    Look m_look;
    QHash<QPoint, Tile> m_tiles;
    // The tiles of the previous look, shown scaled where current ones are missing.
    Look m_standInLook;
    QHash<QPoint, Tile> m_standIns;
    quint64 m_nextJob = 1;
    int m_inFlight = 0;
    QThreadPool m_workers;
};
