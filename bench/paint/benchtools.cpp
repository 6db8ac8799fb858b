/*
 * Shared helpers for the paint benchmarks: a median timer, line output, millisecond formatting,
 * memory read from the Linux process status file, and synthetic left-button mouse events.
 */
#include "benchtools.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTextStream>
#include <QWidget>
#include <algorithm>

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
    // Picks index size / 2: the middle of an odd count, or the upper of the two middle values of
    // an even count.
    return times.at(times.size() / 2);
}

void print(const QString& line)
{
    QTextStream(stdout) << line << Qt::endl;
}

QString ms(double value)
{
    // For example, 3.456 prints as "3.46" and 12.34 as "12.3".
    return QString::number(value, 'f', value < 10 ? 2 : 1);
}

std::pair<double, double> memoryMiB()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return { 0, 0 };
    const QString text = QString::fromLatin1(status.readAll());
    auto kib = [&](const QString& name) {
        // A missing field captures an empty string, which converts to 0.
        return QRegularExpression(name + ":\\s+(\\d+) kB").match(text).captured(1).toDouble();
    };
    // VmRSS is the current resident size and VmHWM the peak, both in kB, so dividing by 1024 gives
    // MiB.
    return { kib("VmRSS") / 1024, kib("VmHWM") / 1024 };
}

void sendMouse(QWidget& widget, QEvent::Type type, const QPointF& at)
{
    // A release reports no buttons held, while a press or move reports the left button held, as a
    // real drag does.
    QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton,
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}
