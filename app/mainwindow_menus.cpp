#include "mainwindow.h"

#include "drawcanvas.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

void MainWindow::buildMenus(QToolBar* bar)
{
    auto* file = new QToolButton;
    file->setText("File ▾");
    file->setPopupMode(QToolButton::InstantPopup);
    auto* fileMenu = new QMenu(file);
    fileMenu->addAction("Rename…", this, [this] { renameDiagram(); });
    fileMenu->addAction("Save a copy", this, [this] { saveCopy(); });
    fileMenu->addSeparator();
    fileMenu->addAction("LumoraDrive…", this, [this] { openDrive(); });
    fileMenu->addSeparator();
    fileMenu->addAction("Zoom in", this, [this] { canvas->zoomBy(1.2); });
    fileMenu->addAction("Zoom out", this, [this] { canvas->zoomBy(1 / 1.2); });
    fileMenu->addAction("Reset zoom", this, [this] { canvas->zoomReset(); });
    fileMenu->addSeparator();
    addHistoryActions(fileMenu);
    fileMenu->addAction("Version history…", this, [this] { showVersionHistory(); });
    file->setMenu(fileMenu);
    bar->addWidget(file);

    auto* exchange = new QToolButton;
    exchange->setText("Export / Print ▾");
    exchange->setPopupMode(QToolButton::InstantPopup);
    auto* exchangeMenu = new QMenu(exchange);
    exchangeMenu->addAction("Export PNG", this, [this] { exportImage("png"); });
    exchangeMenu->addAction("Export JPEG", this, [this] { exportImage("jpg"); });
    exchangeMenu->addAction("Export .drawio (Draw.io)", this, [this] { exportDrawio(); });
    exchangeMenu->addAction("Export .vsdx (Visio)", this, [this] { exportVsdx(); });
    exchangeMenu->addSeparator();
    exchangeMenu->addAction("Import .vsdx (Visio)", this, [this] { importVsdx(); });
    exchangeMenu->addSeparator();
    exchangeMenu->addAction("Print…", this, [this] { printDiagram(); });
    exchangeMenu->addSeparator();
    exchangeMenu->addAction("Import draw.io…", this, [this] { importDrawio(); });
    exchange->setMenu(exchangeMenu);
    bar->addWidget(exchange);
}

void MainWindow::addHistoryActions(QMenu* menu)
{
    const QUndoStack& history = canvas->diagram().history();
    QAction* undo = menu->addAction("Undo", this, [this] { canvas->undo(); });
    undo->setShortcut(QKeySequence::Undo);
    undo->setEnabled(history.canUndo());
    connect(&history, &QUndoStack::canUndoChanged, undo, &QAction::setEnabled);
    QAction* redo = menu->addAction("Redo", this, [this] { canvas->redo(); });
    redo->setShortcut(QKeySequence::Redo);
    redo->setEnabled(history.canRedo());
    connect(&history, &QUndoStack::canRedoChanged, redo, &QAction::setEnabled);
    // The menu is only shown on demand; the window carries the shortcuts meanwhile.
    addActions({ undo, redo });
}
