#pragma once

#include <QPointer>
#include <QWidget>

class DrawCanvas;
class QPainter;

// Drawn over the visible part of the canvas, in the scroll area's viewport beside it
// rather than on it: the focus frame shown while the canvas has the keyboard, the
// connection points of the shape under the pointer, and the connector being made from
// the keyboard or dragged. Neither belongs to the diagram, so neither
// may reach the exported or printed picture, which is a grab of the canvas alone.
class CanvasOverlay : public QWidget {
    Q_OBJECT

public:
    explicit CanvasOverlay(DrawCanvas* canvas);

    // Shows the overlay while the canvas has the keyboard or something to point at, and
    // redraws it.
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void followParent();
    void fitViewport();
    void paintConnectorDrag(QPainter& painter, const QTransform& toHere, const QColor& accent);

    DrawCanvas* m_canvas;
    QPointer<QWidget> m_viewport;
};
