#pragma once

#include <QPointer>
#include <QWidget>

class DrawCanvas;

// Drawn over the visible part of the canvas, in the scroll area's viewport beside it
// rather than on it: the focus frame shown while the canvas has the keyboard, and the
// connector being made from the keyboard. Neither belongs to the diagram, so neither
// may reach the exported or printed picture, which is a grab of the canvas alone.
class CanvasOverlay : public QWidget {
    Q_OBJECT

public:
    explicit CanvasOverlay(DrawCanvas* canvas);

    // Shows the overlay while the canvas has the keyboard, and redraws it.
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void followParent();
    void fitViewport();

    DrawCanvas* m_canvas;
    QPointer<QWidget> m_viewport;
};
