#include "benchindex.h"

#include "benchdiagram.h"
#include "benchtools.h"
#include "drawcanvas.h"
#include "stencilcatalogue.h"

#include <QElapsedTimer>
#include <QImage>
#include <algorithm>
#include <functional>

namespace {

constexpr int kRuns = 5;

struct Edit {
    QString action;
    // Untimed: what the timed step needs first, and what takes its change back after it.
    std::function<void()> prepare;
    std::function<void()> step;
    std::function<void()> restore;
};

double medianOf(const Edit& edit)
{
    QList<double> times;
    for (int run = 0; run < kRuns; ++run) {
        edit.prepare();
        QElapsedTimer timer;
        timer.start();
        edit.step();
        times.append(timer.nsecsElapsed() / 1e6);
        edit.restore();
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

} // namespace

void indexEditFigures(int n)
{
    Diagram model;
    DrawCanvas canvas(model);
    const QJsonObject loaded = benchDiagram(n);
    model.load(loaded.value("nodes").toArray(), loaded.value("edges").toArray());
    canvas.zoomBy(0.25);
    // The first paint builds the index; the edits after it are followed by the index.
    QImage sheet(1280, 800, QImage::Format_ARGB32_Premultiplied);
    canvas.render(&sheet);

    Diagram& diagram = model;
    QUndoStack& history = diagram.history();
    const QString shape = stencilKeys().constFirst();
    // A node in the middle of the paint order, so that the records after it shift.
    const int middle = n / 2;
    const QJsonObject copied = diagram.nodes().at(middle).record();
    auto nothing = [] {};
    auto undo = [&] { history.undo(); };
    auto redo = [&] { history.redo(); };
    auto place = [&] { diagram.placeNode(shape, QPointF(800, 600)); };
    auto remove = [&] { diagram.deleteNode(middle); };
    const QList<Edit> edits {
        { "place", nothing, place, undo },
        { "undo-place", place, undo, nothing },
        { "paste", nothing, [&] { diagram.pasteNode(copied, QPointF(20, 20)); }, undo },
        { "connect", nothing, [&] { diagram.connect(middle, middle + 1); }, undo },
        { "delete", nothing, remove, undo },
        { "undo-delete", remove, undo, nothing },
        { "redo-delete",
            [&] {
                remove();
                undo();
            },
            redo, undo },
    };
    for (const Edit& edit : edits)
        print(QString("index-edit n=%1 action=%2 ms=%3").arg(n).arg(edit.action, ms(medianOf(edit))));
}
