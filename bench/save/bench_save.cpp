// What one save of a large diagram costs the window: the UI thread's own time per save, the
// longest stretch in which it handled no input while saving, and how long until "Saved".

#include "apiclient.h"
#include "awaitcall.h"
#include "drawcanvas.h"
#include "isolateduserstate.h"
#include "mainwindow.h"
#include "serviceprocess.h"
#include "session.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <cstdio>
#include <time.h>

namespace {

// Nodes and connectors in the stored diagram; the loop below also selects nodes 0 to 2 * kSaves -
// 1, so this must stay above 30.
constexpr int kNodes = 10000;
// Saves per round; each printed figure is the median of this many.
constexpr int kSaves = 15;

// CPU time of the calling thread only, so time spent waiting in the event loop doesn't count.
double threadCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Takes the list by value so sorting leaves the caller's copy alone; for an even count it returns
// the upper middle value.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

QString figure(double ms)
{
    return QString::number(ms, 'f', ms < 10 ? 2 : 1);
}

// Lays nodes out 100 to a row, 150 apart across and 100 down; node 250 sits at x 7500, y 200.
QJsonObject node(int i)
{
    return QJsonObject { { "id", QString("n%1").arg(i) }, { "shape", i % 3 ? "rect" : "ellipse" },
        { "x", (i % 100) * 150 }, { "y", (i / 100) * 100 }, { "w", 120 }, { "h", 64 },
        { "text", QString("Step %1").arg(i) }, { "fill", i % 2 ? "#ffffff" : "#dbeafe" },
        { "stroke", "#334155" }, { "fontSize", 14 } };
}

// Stores the diagram through the API before any window opens, with a ring of connectors from each
// node to the next and from the last back to n0. Failure to store aborts the run.
QString storeLargeDiagram()
{
    QJsonArray nodes;
    QJsonArray edges;
    for (int i = 0; i < kNodes; ++i) {
        nodes.append(node(i));
        edges.append(QJsonObject { { "id", QString("e%1").arg(i) }, { "from", QString("n%1").arg(i) },
            { "to", QString("n%1").arg((i + 1) % kNodes) }, { "label", "" } });
    }
    ApiClient api;
    const QString id = awaited(api.createDiagram("Large")).value.value("id").toString();
    if (!awaited(api.saveDiagram(id, "Large", nodes, edges)).ok)
        qFatal("cannot store the diagram");
    return id;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setApplicationName("LumoraDraw");
    const IsolatedUserState isolated;
    // The variable is set only when it is absent, so a value from the environment takes
    // precedence.
    if (qEnvironmentVariableIsEmpty("LUMORA_SERVER_EXE"))
        qputenv("LUMORA_SERVER_EXE", LUMORA_SERVER_EXE);
    ServiceProcess service;
    if (!service.start())
        qFatal("%s", qPrintable(service.error()));
    // Set before storeLargeDiagram, whose ApiClient uses it to reach the service just started.
    qputenv("LUMORAOFFICE_API", service.url().toUtf8());
    // A random address gives each run a fresh account with no diagrams left from earlier runs.
    const QString email = QUuid::createUuid().toString(QUuid::Id128).left(10) + "@example.com";
    if (!service.addUser(email, "Bench", "correct horse battery"))
        qFatal("%s", qPrintable(service.error()));
    Session::token = service.signIn(email, "correct horse battery");
    Session::accountEmail = email;
    const QString id = storeLargeDiagram();

    MainWindow window;
    // Waits, at most 50 ms per pass, until the window has listed the account's diagrams.
    while (window.diagramList->count() == 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // Selecting the stored diagram's row opens it. If no row matches, the wait below gives up
    // after 60 s and aborts.
    for (int i = 0; i < window.diagramList->count(); ++i)
        if (window.diagramList->item(i)->data(Qt::UserRole).toString() == id)
            window.diagramList->setCurrentRow(i);
    QElapsedTimer opening;
    opening.start();
    while (window.document.id() != id && opening.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (window.document.id() != id)
        qFatal("the diagram did not open");

    // A timer that should tick every millisecond: the longest gap between ticks is the longest
    // time input would have waited.
    QElapsedTimer sinceTick;
    double longestGap = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    // Each tick records the time since the previous one and restarts the clock, so longestGap
    // holds the largest interval the event loop went without serving the timer.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
    });

    // Two rounds: the ticker costs the UI thread time of its own, so the UI thread's time is
    // measured without it.
    QList<double> uiMs;
    QList<double> gapMs;
    QList<double> savedMs;
    // Rounds 0 to kSaves - 1 measure UI thread CPU and time to "Saved" without the ticker. The
    // remaining rounds measure only the longest gap with it running.
    for (int i = 0; i < 2 * kSaves; ++i) {
        const bool ticking = i >= kSaves;
        // Each round edits a different node, so every save carries a real change.
        window.canvas->selNode = i;
        {
            // The edit itself is the canvas's cost, not the save's.
            const QSignalBlocker quiet(window.canvas);
            window.canvas->editSelectedNode(NodeEdit::text(QString("Edited %1").arg(i)));
        }
        // The gap clock starts right before the save, so time spent editing is left out.
        if (ticking) {
            ticker.start(1);
            sinceTick.start();
            longestGap = 0;
        }
        QElapsedTimer wall;
        wall.start();
        const double cpuBefore = threadCpuMs();
        window.save();
        // Any status other than "Saving…" ends the wait, and anything but "Saved" aborts the run.
        while (window.statusLabel->text() == QStringLiteral("Saving…"))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (window.statusLabel->text() != "Saved")
            qFatal("save failed: %s", qPrintable(window.statusLabel->text()));
        if (ticking) {
            ticker.stop();
            // Taking the max with the time since the last tick also catches a stall that runs to
            // the end of the save without a tick in it.
            gapMs << std::max(longestGap, sinceTick.nsecsElapsed() / 1e6);
        } else {
            uiMs << threadCpuMs() - cpuBefore;
            savedMs << wall.nsecsElapsed() / 1e6;
        }
    }
    std::printf("save-ui n=%d ui=%sms\n", kNodes, qPrintable(figure(median(uiMs))));
    std::printf("save-stall n=%d longest=%sms\n", kNodes, qPrintable(figure(median(gapMs))));
    std::printf("save-latency n=%d saved=%sms\n", kNodes, qPrintable(figure(median(savedMs))));
    return 0;
}
