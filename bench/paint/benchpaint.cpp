// Paint and query timings of the canvas on large diagrams, one figure a line.
//
//   bench_paint [--reference-limit N]
//
// The plain reference painter scans every node for both ends of every connector, so one
// of its paints grows with the square of the diagram; by default it runs up to 10,000
// nodes only.

#include "benchdiagram.h"
#include "diagramgeometry.h"
#include "drawcanvas.h"
#include "referencepainter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTextStream>
#include <algorithm>
#include <functional>

namespace {

// What a scroll area in a large window shows of the sheet at zoom 1.
const QRect kViewport(160, 120, 1280, 800);

// Median wall time of runs of the action, in milliseconds.
double medianMs(int runs, const std::function<void()>& action)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        action();
        times.append(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

void print(const QString& line)
{
    QTextStream(stdout) << line << Qt::endl;
}

QString ms(double value)
{
    return QString::number(value, 'f', value < 10 ? 2 : 1);
}

// Resident and peak resident memory of this process, in MiB.
std::pair<double, double> memoryMiB()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return { 0, 0 };
    const QString text = QString::fromLatin1(status.readAll());
    auto kib = [&](const QString& name) {
        return QRegularExpression(name + ":\\s+(\\d+) kB").match(text).captured(1).toDouble();
    };
    return { kib("VmRSS") / 1024, kib("VmHWM") / 1024 };
}

void sendMouse(DrawCanvas& canvas, QEvent::Type type, const QPointF& at)
{
    QMouseEvent event(type, at, canvas.mapToGlobal(at), Qt::LeftButton,
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&canvas, &event);
}

// Queries and a full paint at zoom 1 on diagrams up to 5,000 nodes.
void queryFigures(int n)
{
    DrawCanvas canvas;
    canvas.replaceDocument(benchDiagram(n));
    QImage image(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    const double first = medianMs(1, [&] { canvas.render(&image); });
    const double paint = medianMs(5, [&] { canvas.render(&image); });
    print(QString("canvas-paint n=%1 zoom=1 first=%2 ms again=%3 ms").arg(n).arg(ms(first), ms(paint)));

    QRandomGenerator random(n);
    QList<QPointF> points;
    for (int i = 0; i < 101; ++i)
        points.append(QPointF(random.bounded(1600.0), random.bounded(1200.0)));
    int hits = 0;
    qsizetype next = 0;
    const double hit = medianMs(101, [&] { hits += canvas.hitTest(points.at(next++ % points.size())) >= 0; });
    print(QString("hitTest n=%1 %2 us").arg(n).arg(hit * 1000, 0, 'f', 1));
    const double edge = medianMs(101, [&] { hits += canvas.edgeAt(points.at(next++ % points.size())) >= 0; });
    print(QString("edgeAt n=%1 %2 us").arg(n).arg(edge * 1000, 0, 'f', 1));
    print(QString("query-hits n=%1 %2 of 202").arg(n).arg(hits));
}

// Full repaints at zoom 0.25 and drag steps at zoom 1, fast path against the reference.
void paintFigures(int n, bool withReference)
{
    DrawCanvas canvas;
    canvas.replaceDocument(benchDiagram(n));

    canvas.zoomBy(0.25);
    QImage sheet(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    const double fullFirst = medianMs(1, [&] { canvas.render(&sheet); });
    const double full = medianMs(7, [&] { canvas.render(&sheet); });

    canvas.zoomReset();
    QImage view(kViewport.size(), QImage::Format_ARGB32_Premultiplied);
    // Press on the node nearest the viewport's centre, then drag it one pixel at a time.
    const QPointF grab = kViewport.center();
    const int node = canvas.hitTest(grab) >= 0 ? canvas.hitTest(grab) : 0;
    const QPointF start = nodeBox(canvas.diagram().nodes().at(node).record()).center();
    sendMouse(canvas, QEvent::MouseButtonPress, start);
    canvas.render(&view, QPoint(), QRegion(kViewport));
    int step = 0;
    const double drag = medianMs(31, [&] {
        ++step;
        sendMouse(canvas, QEvent::MouseMove, start + QPointF(step % 2, 0));
        canvas.render(&view, QPoint(), QRegion(kViewport));
    });
    sendMouse(canvas, QEvent::MouseButtonRelease, start);
    const auto [rss, peak] = memoryMiB();

    print(QString("paint-full n=%1 zoom=0.25 first=%2 ms again=%3 ms").arg(n).arg(ms(fullFirst), ms(full)));
    print(QString("paint-drag n=%1 zoom=1 viewport=%2x%3 %4 ms")
              .arg(n)
              .arg(kViewport.width())
              .arg(kViewport.height())
              .arg(ms(drag)));
    print(QString("memory n=%1 rss=%2 MiB peak=%3 MiB").arg(n).arg(rss, 0, 'f', 0).arg(peak, 0, 'f', 0));
    print(QString("paint-ms n=%1 full=%2 drag=%3").arg(n).arg(full, 0, 'f', 1).arg(drag, 0, 'f', 1));
    if (!withReference) {
        print(QString("paint-ref n=%1 skipped (over --reference-limit)").arg(n));
        return;
    }

    ReferenceScene scene = sceneOf(canvas);
    scene.zoom = 0.25;
    const int runs = 3;
    const double refFull = medianMs(runs, [&] {
        QPainter painter(&sheet);
        paintReference(painter, sheet.rect(), scene);
    });
    scene.zoom = 1;
    QJsonArray& nodes = scene.nodes;
    const double refDrag = medianMs(runs, [&] {
        ++step;
        QJsonObject moved = nodes.at(node).toObject();
        moved.insert("x", moved.value("x").toDouble() + (step % 2 ? 1 : -1));
        nodes.replace(node, moved);
        QPainter painter(&view);
        painter.translate(-kViewport.topLeft());
        painter.setClipRect(kViewport);
        paintReference(painter, QRect(QPoint(), canvas.size()), scene);
    });
    print(QString("paint-ref n=%1 full=%2 ms drag=%3 ms").arg(n).arg(ms(refFull), ms(refDrag)));
    print(QString("paint-speedup n=%1 full=%2x drag=%3x")
              .arg(n)
              .arg(refFull / full, 0, 'f', 1)
              .arg(refDrag / drag, 0, 'f', 1));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int referenceLimit = 10000;
    const QStringList args = app.arguments();
    const qsizetype limitAt = args.indexOf("--reference-limit");
    if (limitAt > 0 && limitAt + 1 < args.size())
        referenceLimit = args.at(limitAt + 1).toInt();

    for (int n : { 100, 1000, 5000 })
        queryFigures(n);
    for (int n : { 1000, 10000, 50000 })
        paintFigures(n, n <= referenceLimit);
    return 0;
}
