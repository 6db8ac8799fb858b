#pragma once

#include "diagram.h"
#include "sceneindex.h"

#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>
#include <functional>

class QIODevice;
class QPainter;

// The diagram drawn from its records for files and paper, apart from the canvas: all of
// it, whatever the view shows, without selection marks, as vectors where the target
// takes them (text stays text in SVG and PDF).
class DiagramExport {
public:
    // Units of room around the content in every export.
    static constexpr int kMargin = 20;

    // Told how many elements of how many are drawn; false stops the export.
    using Progress = std::function<bool(qsizetype done, qsizetype total)>;

    // Labels are drawn in the font (the canvas's); a font sized in points is taken at
    // its size on screen, so that the export matches the canvas whatever the target's
    // resolution.
    DiagramExport(const Diagram& diagram, const QFont& font);

    // What is exported, in canvas units: the content plus the margin, or the starting
    // sheet for an empty diagram.
    QRectF bounds() const { return m_bounds; }
    qsizetype elementCount() const;

    // Draws every element onto a painter that maps canvas units to its target; false when
    // the progress asked to stop.
    bool paint(QPainter& painter, const Progress& progress = {}) const;

    // Each returns false when cancelled or when the target could not be written; error()
    // then says why (empty when cancelled).
    bool writeSvg(QIODevice* device, const QString& title, const Progress& progress = {});
    bool writePdf(QIODevice* device, const QString& title, const Progress& progress = {});
    // The picture at a scale (1 = one pixel a unit), on white or transparent; a null image
    // when cancelled or too large.
    QImage image(double scale, bool transparent, const Progress& progress = {});
    QString error() const { return m_error; }

private:
    const Diagram& m_diagram;
    QFont m_font;
    SceneIndex m_index;
    QRectF m_bounds;
    QString m_error;
};
