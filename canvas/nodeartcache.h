#pragma once

#include "diagramrecords.h"

#include <QCache>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QSvgRenderer>

class QPainter;

// What a node's artwork and text look like on the device: everything that changes
// their pixels, down to the sub-pixel offset of the box.
struct NodeArtKey {
    QString shape;
    QString fill;
    QString stroke;
    QString text;
    double w = 0;
    double h = 0;
    int fontPixels = 0;
    // The text's style: its layout flags and font styles, and its own colour if any.
    int textLook = 0;
    QString textColor;
    double scaleX = 0;
    double scaleY = 0;
    double offsetX = 0;
    double offsetY = 0;

    bool operator==(const NodeArtKey& other) const;
};

size_t qHash(const NodeArtKey& key, size_t seed = 0);

// Paints nodes without generating and parsing their SVG on every paint, which costs far
// more than drawing them, while a diagram repaints for every drag step.
//
// At device scales of 1 and more, a node's artwork and text are rendered once into a
// picture at device resolution and copied from there. Below that, outlines are thinner
// than a pixel and overlap the fill's antialiased edge in the same pixels; a picture
// composited at once would visibly differ from drawing layer by layer in too many
// pixels, so the parsed artwork is kept instead and drawn in place.
//
// Both caches drop the least recently used entries beyond their byte budget, so memory
// stays flat however large the diagram. Pictures are images, not pixmaps, so a cache may
// serve a painter in any thread; one cache serves one thread.
class NodeArtCache {
public:
    explicit NodeArtCache(qsizetype budgetBytes);

    // Draws what paintNodeContent draws for the node with the painter's current
    // transform; font is the font node texts start from.
    void paint(QPainter& painter, const DiagramNode& node, const QFont& font);

    qsizetype bytes() const { return pictures.totalCost() + artworks.totalCost(); }

private:
    void paintPicture(QPainter& painter, const DiagramNode& node, const QRectF& box, NodeArtKey key);
    void paintArtwork(QPainter& painter, const DiagramNode& node, const QRectF& box, const NodeArtKey& look);

    QCache<NodeArtKey, QImage> pictures;
    QCache<NodeArtKey, QSvgRenderer> artworks;
    QString fontKey;
};
