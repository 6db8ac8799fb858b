// Export and import speed of the .vsdx converter, one figure a line.
//   bench_vsdx                      the figures
//   bench_vsdx --all-shapes FILE    also writes the all-shapes export to FILE (for viewing)
#include "vsdxreader.h"
#include "vsdxtestkit.h"
#include "vsdxwriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <algorithm>
#include <functional>

namespace {

// An odd count, so the median is a single middle sample rather than an average of two.
constexpr int kRuns = 9;

// Runs the work kRuns times, each timed in nanoseconds and converted to milliseconds, then sorts
// the samples and returns the middle one. With 9 runs that is the fifth smallest, so a single slow
// run does not move the figure.
double medianMs(const std::function<void()>& work)
{
    QList<double> ms;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        ms.append(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms.at(kRuns / 2);
}

// Lays out 1000 nodes on a grid 40 columns wide, 160 units apart across and 100 down. Odd indices
// are diamonds and even ones rectangles.
vsdxtest::Diagram bigDiagram()
{
    vsdxtest::Diagram d;
    for (int i = 0; i < 1000; ++i)
        d.nodes.append(vsdxtest::node(QStringLiteral("n%1").arg(i), i % 2 ? "diamond" : "rect",
            (i % 40) * 160, (i / 40) * 100, 120, 64, QStringLiteral("Node %1").arg(i)));
    // Edge i runs from node i to node (7i + 1) mod 1000. For example, edge 142 joins n142 to n995
    // and edge 999 joins n999 to n994.
    for (int i = 0; i < 1000; ++i)
        d.edges.append(vsdxtest::edge(QStringLiteral("e%1").arg(i), QStringLiteral("n%1").arg(i),
            QStringLiteral("n%1").arg((i * 7 + 1) % 1000)));
    return d;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments();
    const int allShapes = args.indexOf("--all-shapes");
    // indexOf gives -1 when the flag is absent, and position 0 is the program itself, so the flag
    // must be a real argument with a file name after it.
    if (allShapes > 0 && allShapes + 1 < args.size()) {
        const vsdxtest::Diagram d = vsdxtest::allShapesDiagram();
        QFile f(args.at(allShapes + 1));
        if (!f.open(QIODevice::WriteOnly) || f.write(writeVsdx("All shapes", d.nodes, d.edges)) < 0)
            return 1;
    }

    const vsdxtest::Diagram big = bigDiagram();
    // Holds the bytes of the last export run, which the import timing then reads back.
    QByteArray file;
    out << "export 1000 nodes 1000 edges: "
        << medianMs([&] { file = writeVsdx("big", big.nodes, big.edges); }) << " ms (median of " << kRuns
        << ")\n";
    out << "export size: " << file.size() / 1024 << " KiB\n";
    out << "import 1000 nodes 1000 edges: " << medianMs([&] { readVsdx(file); }) << " ms (median of " << kRuns
        << ")\n";

    QFileInfo largest;
    // Sorting by QDir::Size lists the largest file first, so only the first entry is kept. With no
    // fixtures, largest stays empty, the open below fails and that figure is skipped.
    for (const QFileInfo& fi : QDir(LUMORA_FIXTURES_DIR).entryInfoList({ "*.vsdx" }, QDir::Files, QDir::Size))
        if (!largest.exists())
            largest = fi;
    QFile sample(largest.filePath());
    if (sample.open(QIODevice::ReadOnly)) {
        const QByteArray data = sample.readAll();
        out << "import " << largest.fileName() << " (" << data.size() / 1024
            << " KiB): " << medianMs([&] { readVsdx(data); }) << " ms (median of " << kRuns << ")\n";
    }
    return 0;
}
