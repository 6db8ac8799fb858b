#pragma once

#include "nodeartcache.h"
#include "scenepart.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QRegion>
#include <QSet>
#include <QThreadPool>
#include <functional>

class QPainter;

// The sheet at the current zoom as square images, painted once and copied to the screen
// on every paint after, so that what a paint costs follows the pixels shown and not the
// diagram. An edit repaints only the pixels it touched.
//
// Shown on screen, a paint never waits for exact pixels: the pixels an edit touched are
// first drawn the quick way (every element in place, a shade off along the bounds of what
// is repainted; a large area keeps its old pixels instead), and worker threads paint them
// exactly meanwhile; tiles still missing show the tiles of the previous zoom scaled.
// refined() asks for the paint that shows the exact pixels. When nothing is left to
// refine, the tiles around the view are painted ahead, so a scroll finds them ready.
// Taking a picture of the canvas (an unshown canvas, an export) paints everything exactly
// at once.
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

    // Paints the exposed part of the widget; progressive paints may show stand-ins and
    // quickly drawn pixels.
    void paint(QPainter& painter, const QRect& exposed, const QPaintDevice& widget, bool progressive,
        const PartOf& partOf, const CostOf& costOf, NodeArtCache& art);

    // Whether worker threads are still painting tiles of the parts shown.
    bool refining() const { return m_inFlight > m_aheadJobs.size(); }
    // Whether tiles around the view are still being painted ahead of a scroll.
    bool paintingAhead() const { return m_aheadPending || !m_aheadJobs.isEmpty(); }
    qsizetype bytes() const;

signals:
    void refined();

private:
    struct Tile {
        QImage image;
        // Pixels changed since the image was painted, in widget pixels.
        QRegion dirty;
        // Pixels shown drawn the quick way or old, to be painted exactly.
        QRegion inexact;
        // The worker painting pixels of this tile exactly, 0 for none, and those pixels.
        quint64 job = 0;
        QRegion jobArea;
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
    static void dropJob(Tile& tile);
    void start(
        const QPoint& key, Tile& tile, const QRect& area, const ScenePart& part, const QPaintDevice& widget);
    void finish(Look look, QPoint key, quint64 job, QImage image, QPoint origin);
    bool paintStandIn(QPainter& painter, const QRect& area);
    // The tiles around the exposed part of the sheet neither painted nor being painted,
    // nearest first.
    QList<QPoint> missingAround(const QRect& exposed, const QRect& sheet) const;
    void paintAhead();
    void dropFarTiles(const QRect& exposed);

    Look m_look;
    QHash<QPoint, Tile> m_tiles;
    // The tiles of the previous look, shown scaled where current ones are missing.
    Look m_standInLook;
    QHash<QPoint, Tile> m_standIns;
    quint64 m_nextJob = 1;
    int m_inFlight = 0;
    // What the last paint on screen showed and how it copied parts out, for painting
    // ahead around it once idle.
    QRect m_aheadAround;
    PartOf m_partOf;
    const QPaintDevice* m_widget = nullptr;
    bool m_aheadPending = false;
    // Workers painting ahead; a tile shown meanwhile makes its worker one of the view's.
    QSet<quint64> m_aheadJobs;
    QThreadPool m_workers;
};
