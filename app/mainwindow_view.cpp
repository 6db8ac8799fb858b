// MainWindow: the view onto the diagram. Zoom commands and the zoom field in the status
// bar, fitting, and the find bar over the canvas.

#include "mainwindow.h"

#include "drawcanvas.h"
#include "findbar.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QScrollArea>
#include <QSpinBox>
#include <QStatusBar>
#include <QVBoxLayout>
#include <cmath>

namespace {

constexpr double kZoomStep = 1.2;

} // namespace

QWidget* MainWindow::buildCanvasPane()
{
    auto* pane = new QWidget;
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    findBar = new FindBar(canvas);
    column->addWidget(findBar);
    column->addWidget(buildCanvasArea(), 1);
    return pane;
}

void MainWindow::addViewActions(QMenu* menu)
{
    auto add = [&](const QString& text, const QKeySequence& keys, auto slot) {
        QAction* action = menu->addAction(text, this, slot);
        action->setShortcut(keys);
        // The menu is only shown on demand; the window carries the shortcuts meanwhile.
        addAction(action);
        return action;
    };
    add("Zoom in", QKeySequence::ZoomIn, [this] { canvas->zoomBy(kZoomStep); });
    add("Zoom out", QKeySequence::ZoomOut, [this] { canvas->zoomBy(1 / kZoomStep); });
    add("Reset zoom", QKeySequence(Qt::CTRL | Qt::Key_0), [this] { canvas->zoomReset(); });
    add("Zoom to fit", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), [this] { canvas->zoomToFit(); });
    add("Zoom to selection", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
        [this] { canvas->zoomToSelection(); });
    menu->addSeparator();
    add("Find…", QKeySequence::Find, [this] { findBar->open(); });
}

void MainWindow::buildZoomField()
{
    zoomField = new QSpinBox;
    zoomField->setAccessibleName("Zoom");
    zoomField->setToolTip("Zoom in percent: type a value and press Enter");
    zoomField->setRange(25, 400);
    zoomField->setSuffix(" %");
    // Typing 150 sets 150 %, not 1 % and 15 % on the way.
    zoomField->setKeyboardTracking(false);
    zoomField->setValue(int(std::lround(canvas->zoom * 100)));
    statusBar()->addPermanentWidget(zoomField, 0);
    connect(zoomField, &QSpinBox::valueChanged, this, [this](int percent) {
        // The field shows a rounded zoom; only a value the user changed moves the canvas.
        if (percent != int(std::lround(canvas->zoom * 100)))
            canvas->setZoom(percent / 100.0);
    });
    connect(canvas, &DrawCanvas::zoomChanged, zoomField, [this](double zoom) {
        const QSignalBlocker quiet(zoomField);
        zoomField->setValue(int(std::lround(zoom * 100)));
    });
}
