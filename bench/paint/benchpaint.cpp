// Paint and query timings of the canvas on large diagrams, one figure a line.
//
//   bench_paint [--only query,frame,paint,index,export,find,route] [--sizes N,N...] [--reference-limit N]
//
// --only runs the named groups (all by default); --sizes replaces the diagram sizes of the
// frame, paint and index groups (10,000 and 100,000 nodes; 1,000, 10,000 and 50,000; and
// 10,000 and 100,000). Exports and routing run at 10,000 nodes, the search at 100,000.
// The plain reference painter scans every node for both ends of every connector, so one
// of its paints grows with the square of the diagram; by default it runs up to 10,000
// nodes only.

#include "benchdiagram.h"
#include "benchexport.h"
#include "benchframes.h"
#include "benchindex.h"
#include "benchroute.h"
#include "benchtools.h"
#include "diagramgeometry.h"
#include "drawcanvas.h"
#include "referencepainter.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

namespace {

// What a scroll area in a large window shows of the sheet at zoom 1.
const QRect kViewport(160, 120, 1280, 800);

// Queries and a full paint at zoom 1 on diagrams up to 5,000 nodes.
void queryFigures(int n)
{
    Diagram model;
    DrawCanvas canvas(model);
    const QJsonObject diagram = benchDiagram(n);
    model.load(diagram.value("nodes").toArray(), diagram.value("edges").toArray());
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
    Diagram model;
    DrawCanvas canvas(model);
    const QJsonObject diagram = benchDiagram(n);
    model.load(diagram.value("nodes").toArray(), diagram.value("edges").toArray());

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

// The value of an option given as "--name value", or an empty text.
QString option(const QStringList& args, const QString& name)
{
    const qsizetype at = args.indexOf(name);
    return at > 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
}

QList<int> sizes(const QString& given, const QList<int>& defaults)
{
    if (given.isEmpty())
        return defaults;
    QList<int> list;
    for (const QString& size : given.split(',', Qt::SkipEmptyParts))
        list.append(size.toInt());
    return list;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString limit = option(args, "--reference-limit");
    const int referenceLimit = limit.isEmpty() ? 10000 : limit.toInt();
    const QStringList only = option(args, "--only").split(',', Qt::SkipEmptyParts);
    const QString givenSizes = option(args, "--sizes");
    auto runs = [&](const QString& group) { return only.isEmpty() || only.contains(group); };

    if (runs("query")) {
        for (int n : { 100, 1000, 5000 })
            queryFigures(n);
    }
    // Before the paint group, whose largest diagram would set the peak memory.
    if (runs("frame")) {
        const double floor = frameFloorMs();
        print(QString("frame-floor ms=%1").arg(floor, 0, 'f', 3));
        for (int n : sizes(givenSizes, { 10000, 100000 }))
            frameFigures(n, floor);
    }
    if (runs("paint")) {
        for (int n : sizes(givenSizes, { 1000, 10000, 50000 }))
            paintFigures(n, n <= referenceLimit);
    }
    if (runs("index")) {
        for (int n : sizes(givenSizes, { 10000, 100000 }))
            indexEditFigures(n);
    }
    if (runs("export"))
        exportFigures(10000);
    if (runs("find"))
        findFigures(100000);
    if (runs("route"))
        routeFigures(10000);
    return 0;
}
