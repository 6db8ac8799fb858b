#pragma once

#include <QEvent>
#include <QPointF>
#include <QString>
#include <functional>
#include <utility>

class QWidget;

// Median wall time of runs of the action, in milliseconds.
double medianMs(int runs, const std::function<void()>& action);

// One figure line on standard output.
void print(const QString& line);

// Milliseconds with two decimals below 10, one above.
QString ms(double value);

// Resident and peak resident memory of this process, in MiB.
std::pair<double, double> memoryMiB();

// A left-button mouse event at a widget position, delivered at once.
void sendMouse(QWidget& widget, QEvent::Type type, const QPointF& at);
