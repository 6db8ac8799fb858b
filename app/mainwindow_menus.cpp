#include "mainwindow.h"

#include "drawcanvas.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace {

// The menu buttons draw every state themselves: left to the platform style, hover and press paint
// a near-white panel under the bar's white label. The darker oranges keep the label at 4.9:1
// (hovered, also while the pointer is thought to linger after a menu closed) and 6.5:1 (pressed,
// menu open); a white frame marks keyboard focus on the orange bar.
const char* const kMenuButtonSheet
    = "QToolButton{color:white;background:transparent;border:2px solid transparent;"
      "border-radius:3px;padding:0px 1px 0px 0px;}"
      "QToolButton:hover{background:#B9521A;}"
      "QToolButton:pressed{background:#9C4412;}"
      "QToolButton:focus{border-color:white;}";

} // namespace

void MainWindow::buildMenus(QToolBar* bar)
{
    auto* file = new QToolButton;
    file->setStyleSheet(kMenuButtonSheet);
    file->setText("File ▾");
    file->setAccessibleName("File"); // the triangle is drawn, not said: the role already tells of a menu
    file->setPopupMode(QToolButton::InstantPopup);
    auto* fileMenu = new QMenu(file);
    fileMenu->addAction("Rename…", this, [this] { renameDiagram(); });
    fileMenu->addAction("Save a copy", this, [this] { saveCopy(); });
    fileMenu->addSeparator();
    fileMenu->addAction("LumoraDrive…", this, [this] { openDrive(); });
    fileMenu->addSeparator();
    addViewActions(fileMenu);
    fileMenu->addSeparator();
    addHistoryActions(fileMenu);
    fileMenu->addAction("Version history…", this, [this] { showVersionHistory(); });
    file->setMenu(fileMenu);
    bar->addWidget(file);

    auto* exchange = new QToolButton;
    exchange->setStyleSheet(kMenuButtonSheet);
    exchange->setText("Export / Print ▾");
    exchange->setAccessibleName("Export / Print");
    exchange->setPopupMode(QToolButton::InstantPopup);
    auto* exchangeMenu = new QMenu(exchange);
    exchangeMenu->addAction("Export PNG", this, [this] { exportImage("png"); });
    exchangeMenu->addAction("Export JPEG", this, [this] { exportImage("jpg"); });
    exchangeMenu->addAction("Export SVG…", this, [this] { exportSvg(); });
    exchangeMenu->addAction("Export PDF…", this, [this] { exportPdf(); });
    exchangeMenu->addAction("Export .drawio (Draw.io)", this, [this] { exportDrawio(); });
    exchangeMenu->addAction("Export .vsdx (Visio)", this, [this] { exportVsdx(); });
    exchangeMenu->addSeparator();
    exchangeMenu->addAction("Import .vsdx (Visio)", this, [this] { importVsdx(); });
    exchangeMenu->addSeparator();
    exchangeMenu->addAction("Print…", this, [this] { printDiagram(); });
    exchangeMenu->addAction("Print preview…", this, [this] { printPreview(); });
    exchangeMenu->addSeparator();
    exchangeMenu->addAction("Import draw.io…", this, [this] { importDrawio(); });
    exchange->setMenu(exchangeMenu);
    bar->addWidget(exchange);
}

void MainWindow::addHistoryActions(QMenu* menu)
{
    const QUndoStack& history = document.diagram().history();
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
