#pragma once

#include <QFont>
#include <QImage>
#include <QJsonArray>
#include <QWidget>

class DrawCanvas;
class QPainter;

// What the canvas paints, drawn the plain way: every step in place, each node's SVG
// generated and parsed anew, each connector end found by scanning all nodes. The
// canvas's own painting must give the same picture.
struct ReferenceScene {
    QJsonArray nodes;
    QJsonArray edges;
    int selNode = -1;
    int selEdge = -1;
    double zoom = 1;
    QFont font;
    // The canvas point at the widget's top left.
    QPoint origin;
};

ReferenceScene sceneOf(const DrawCanvas& canvas);
void paintReference(QPainter& painter, const QRect& widgetRect, const ReferenceScene& scene);
QImage referenceImage(const DrawCanvas& canvas);

// The reference painting as a widget, for pictures taken the way the canvas's are.
class ReferenceWidget : public QWidget {
public:
    explicit ReferenceWidget(const DrawCanvas& canvas);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ReferenceScene scene;
};
