#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <algorithm>

class SvgBuilder;

// Draws one shape's elements into the builder for a w x h box.
using ArtworkFn = void (*)(SvgBuilder& b, double w, double h);

struct ArtworkEntry {
    const char* key;
    ArtworkFn draw;
};

// The artwork tables, one per group of palette categories. They are merged into one
// exact-match dispatch, so a key must appear in exactly one of them.
QList<ArtworkEntry> flowchartGeneralArtwork();
QList<ArtworkEntry> umlBpmnBasicArtwork();
QList<ArtworkEntry> electricalMechanicalCivilArtwork();
QList<ArtworkEntry> devicesNetworkCloudArtwork();

// Every key with artwork of its own (the keys that do not fall back to the plain
// rounded rectangle), sorted; "text" is among them since it deliberately draws nothing.
QStringList artworkKeys();

// The radius of the largest circle centred in the box.
inline double radiusOf(double w, double h)
{
    return std::min(0.5 * w, 0.5 * h);
}

// The height of the elliptic end caps of the cylinder-like shapes.
inline double capOf(double h)
{
    return std::min(0.18 * h, 16.0);
}

// Drawings that several keys share, with the first key's exact elements.
void drawDiamond(SvgBuilder& b, double w, double h);
void drawCylinder(SvgBuilder& b, double w, double h);
void drawFoldedSheet(SvgBuilder& b, double w, double h);
// A box seen from the front, top and right; depth is the faces' depth in units.
void drawBlock(SvgBuilder& b, double w, double h, double depth);
