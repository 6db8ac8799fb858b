#pragma once

#include <QList>
#include <QString>
#include <utility>

// One row of a Visio Geometry section: its type (MoveTo, LineTo, EllipticalArcTo, ...)
// and its cells, already in the shape's local inches (origin bottom-left, y up).
struct GeometryRow {
    QString type;
    QList<std::pair<QString, double>> cells;
};

struct GeometrySection {
    bool noFill = false;
    bool noLine = false;
    QList<GeometryRow> rows;
};

// Elements that share one paint: Visio paints a whole shape with one fill, one line
// colour and one line weight, so artwork that mixes paints becomes several shapes.
struct ArtworkLayer {
    QString fill; // colour text; empty when nothing of the layer is filled
    QString stroke; // colour text; empty for no outline
    double strokeWidth = 0; // canvas units
    bool dashed = false;
    QList<GeometrySection> sections;
};

// A text element of the artwork (a letter or a symbol drawn inside the shape).
struct ArtworkText {
    QString text;
    double x = 0; // anchor at the middle of the baseline, canvas units in the node box
    double y = 0;
    double size = 0;
    QString colour;
};

struct Artwork {
    QList<ArtworkLayer> layers;
    QList<ArtworkText> texts;
};

// Turns the SVG elements of a shape's artwork, drawn in a w x h box, into Visio geometry.
Artwork artworkGeometry(const QString& svgElements, double w, double h);
