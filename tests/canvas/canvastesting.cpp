/*
 * Shared helpers for canvas tests: loading a diagram into a TestCanvas model, logging the canvas's
 * signals in order, building node and edge JSON records, and reading canvas pixels. canvasImage()
 * gives the 32-bit RGB image that near() and inkBounds() read.
 */
#include "canvastesting.h"

#include "diagramgeometry.h"

#include <cstdlib>

void TestCanvas::loadDocument(const QJsonObject& diagram)
{
    model.load(diagramArray(diagram, "nodes"), diagramArray(diagram, "edges"));
}

SignalLog::SignalLog(DrawCanvas& canvas)
{
    // Each emission appends its name, so the log keeps the order signals arrived in.
    QObject::connect(&canvas, &DrawCanvas::changed, [this] { seen.append("changed"); });
    QObject::connect(&canvas, &DrawCanvas::selectionChanged, [this] { seen.append("selectionChanged"); });
}

QStringList SignalLog::take()
{
    // Returns and empties the log, so each check sees only signals since the previous take().
    QStringList result = seen;
    seen.clear();
    return result;
}

QJsonObject node(const QString& id, double x, double y, double w, double h)
{
    return QJsonObject { { "id", id }, { "x", x }, { "y", y }, { "w", w }, { "h", h } };
}

QJsonObject edge(const QString& id, const QString& from, const QString& to)
{
    return QJsonObject { { "id", id }, { "from", from }, { "to", to } };
}

QJsonArray array(const QList<QJsonObject>& records)
{
    QJsonArray result;
    for (const QJsonObject& record : records)
        result.append(record);
    return result;
}

QImage canvasImage(DrawCanvas& canvas)
{
    // RGB32 ensures each pixel is a 32-bit value with opaque alpha, which inkBounds() reads
    // straight from scan lines.
    return canvas.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

bool near(QRgb pixel, const QColor& colour, int tolerance)
{
    // Each channel may differ by up to tolerance inclusive and alpha is ignored: with tolerance 8,
    // (108, 92, 100) is near (100, 100, 100).
    return std::abs(qRed(pixel) - colour.red()) <= tolerance
        && std::abs(qGreen(pixel) - colour.green()) <= tolerance
        && std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

QRect inkBounds(const QImage& image)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Alpha is masked off; any pixel that is not pure white counts as ink.
            if ((line[x] & 0xffffff) != 0xffffff)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    // A null QRect when the image is all white.
    return bounds;
}
