#include "benchframes.h"

#include "benchdiagram.h"
#include "benchtools.h"
#include "drawcanvas.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <algorithm>

namespace {

// What a scroll area in a large window shows of the sheet.
const QSize kViewSize(1280, 800);
constexpr double kZoomStep = 1.1;
constexpr double kScrollStep = 100;
constexpr double kPanStep = 40;

// The part of the sheet a window shows: the canvas in a scroll area without bars, whose
// viewport shows kViewSize pixels of it.
class Window {
public:
    Window(QScrollArea& area, DrawCanvas& canvas)
        : m_area(area)
        , m_canvas(canvas)
        , m_image(kViewSize, QImage::Format_ARGB32_Premultiplied)
    { }

    QPointF centre() const { return m_canvas.viewCentre(); }
    void centreOn(const QPointF& point)
    {
        m_canvas.scrollTo(point, QRectF(QPointF(), QSizeF(kViewSize)).center());
    }

    QRect rect() const { return QRect(-m_canvas.pos(), kViewSize.boundedTo(m_canvas.size())); }

    void paint()
    {
        // As on screen: the paints Qt sends of its own cover what the window shows, not
        // the whole sheet.
        m_canvas.render(&m_image, QPoint(), QRegion(rect()));
    }

    // Paints until the canvas has nothing left to refine.
    void settle()
    {
        paint();
        while (m_canvas.refining()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            paint();
        }
    }

private:
    QScrollArea& m_area;
    DrawCanvas& m_canvas;
    QImage m_image;
};

// The pointer at a point of the screen, wherever the canvas has moved to under it.
void sendPointer(DrawCanvas& canvas, QEvent::Type type, const QPointF& global)
{
    QMouseEvent event(type, canvas.mapFromGlobal(global), global, Qt::LeftButton,
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&canvas, &event);
}

void sendSpace(DrawCanvas& canvas, QEvent::Type type)
{
    QKeyEvent event(type, Qt::Key_Space, Qt::NoModifier, " ");
    QCoreApplication::sendEvent(&canvas, &event);
}

// The node whose box centre lies nearest the point.
int nodeNear(const DrawCanvas& canvas, const QPointF& point)
{
    const QList<DiagramNode>& nodes = canvas.diagram().nodes();
    int best = 0;
    double bestDistance = 1e300;
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        const QPointF d = nodes.at(i).box().center() - point;
        const double distance = d.x() * d.x() + d.y() * d.y();
        if (distance < bestDistance) {
            bestDistance = distance;
            best = int(i);
        }
    }
    return best;
}

struct Timing {
    double firstMs = 0;
    double refinedMs = 0;
};

// Median times of runs of an interaction: to the first frame painted after it, and to
// the frame from which on nothing changes without another interaction.
Timing timeInteraction(Window& window, int runs, const std::function<void(int)>& interaction)
{
    QList<double> first;
    QList<double> refined;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        interaction(run);
        window.paint();
        first.append(timer.nsecsElapsed() / 1e6);
        window.settle();
        refined.append(timer.nsecsElapsed() / 1e6);
    }
    std::sort(first.begin(), first.end());
    std::sort(refined.begin(), refined.end());
    return { first.at(runs / 2), refined.at(runs / 2) };
}

} // namespace

double frameFloorMs()
{
    QImage source(kViewSize, QImage::Format_ARGB32_Premultiplied);
    QImage target(kViewSize, QImage::Format_ARGB32_Premultiplied);
    int shade = 0;
    return medianMs(101, [&] {
        source.fill(QColor(shade, 255 - shade, 128));
        shade = (shade + 1) % 256;
        QPainter painter(&target);
        painter.drawImage(0, 0, source);
    });
}

void frameFigures(int n, double floorMs)
{
    const int runs = n > 10000 ? 3 : 5;
    // Painted as a shown canvas in a scroll area is, without a window on a screen.
    Diagram model; // outlives the canvas the area owns
    QScrollArea area;
    area.setFrameShape(QFrame::NoFrame);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.resize(kViewSize);
    area.setAttribute(Qt::WA_DontShowOnScreen);
    auto* sheet = new DrawCanvas(model);
    DrawCanvas& canvas = *sheet;
    area.setWidget(sheet);
    area.show();
    const QJsonObject diagram = benchDiagram(n);
    model.load(diagram.value("nodes").toArray(), diagram.value("edges").toArray());
    Window window(area, canvas);
    double worst = 0;
    for (double zoom : { 0.25, 1.0, 4.0 }) {
        canvas.setZoom(zoom);
        window.centreOn(QPointF(800, 600));
        const int node = nodeNear(canvas, window.centre());
        const int neighbour = node + 1 < canvas.diagram().nodes().size() ? node + 1 : node - 1;
        auto centreOf = [&](int i) { return canvas.toWidget(canvas.diagram().nodes().at(i).box().center()); };
        window.settle();

        auto report = [&](const char* action, const Timing& timing) {
            const double floors = timing.firstMs / floorMs;
            worst = std::max(worst, floors);
            print(QString("frame n=%1 zoom=%2 action=%3 first=%4floors refined=%5ms")
                      .arg(n)
                      .arg(zoom)
                      .arg(action)
                      .arg(floors, 0, 'f', 1)
                      .arg(ms(timing.refinedMs)));
        };

        report("select", timeInteraction(window, runs, [&](int run) {
            const QPointF at = centreOf(run % 2 ? neighbour : node);
            sendMouse(canvas, QEvent::MouseButtonPress, at);
            sendMouse(canvas, QEvent::MouseButtonRelease, at);
        }));

        const QPointF grab = centreOf(node);
        sendMouse(canvas, QEvent::MouseButtonPress, grab);
        window.settle();
        report("drag", timeInteraction(window, runs, [&](int run) {
            sendMouse(canvas, QEvent::MouseMove, grab + QPointF(run % 2 ? 0 : 1, 0));
        }));
        sendMouse(canvas, QEvent::MouseButtonRelease, grab);
        window.settle();

        report("scroll", timeInteraction(window, runs, [&](int run) {
            window.centreOn(
                window.centre() + QPointF(0, (run % 2 ? -kScrollStep : kScrollStep) / canvas.zoom));
        }));

        // One step of a Space-drag: the view follows the pointer by kPanStep pixels, up
        // and down in turn.
        sendSpace(canvas, QEvent::KeyPress);
        const QPointF hand = area.viewport()->mapToGlobal(QPointF(640, 400));
        sendPointer(canvas, QEvent::MouseButtonPress, hand);
        report("pan", timeInteraction(window, runs, [&](int run) {
            sendPointer(canvas, QEvent::MouseMove, hand + QPointF(0, run % 2 ? 0 : -kPanStep));
        }));
        sendPointer(canvas, QEvent::MouseButtonRelease, hand);
        sendSpace(canvas, QEvent::KeyRelease);
        window.settle();

        const bool inFirst = canvas.zoom * kZoomStep <= 4;
        report("zoom", timeInteraction(window, runs, [&](int run) {
            canvas.zoomBy((run % 2 == 0) == inFirst ? kZoomStep : 1 / kZoomStep);
        }));
        canvas.setZoom(zoom);
        window.centreOn(QPointF(800, 600));
        window.settle();

        // Zoom to fit from this zoom and back.
        report("fit", timeInteraction(window, runs, [&](int run) {
            if (run % 2 == 0) {
                canvas.zoomToFit();
            } else {
                canvas.setZoom(zoom);
                window.centreOn(QPointF(800, 600));
            }
        }));
        canvas.setZoom(zoom);
        window.centreOn(QPointF(800, 600));
        window.settle();

        canvas.selNode = node;
        window.settle();
        report("edit", timeInteraction(window, runs, [&](int run) {
            canvas.setFillOfSelected(run % 2 ? "#dcfce7" : "#fde7d3");
        }));
        canvas.selNode = -1;
    }
    print(QString("frame-goal n=%1 worst=%2floors").arg(n).arg(worst, 0, 'f', 1));
    print(QString("memory n=%1 peak=%2MiB").arg(n).arg(memoryMiB().second, 0, 'f', 0));
}
