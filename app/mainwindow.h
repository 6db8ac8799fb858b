#pragma once

#include "userprompts.h"

#include <QMainWindow>
#include <QString>
#include <memory>

class DrawCanvas;
class QLabel;
class QLineEdit;
class QListWidget;
class QScrollArea;
class QToolBar;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    void exportImage(const QString& format);
    void exportDrawio();
    void printDiagram();

    // Replaces the dialogs the commands ask through (tests answer them).
    void setPrompts(std::unique_ptr<UserPrompts> prompts);

    QListWidget* diagramList = nullptr;
    DrawCanvas* canvas = nullptr;
    QLineEdit* titleEdit = nullptr;
    QString currentId;
    QString currentTitle;
    QLabel* statusLabel = nullptr;

private:
    void buildToolbar();
    QWidget* buildLeftPanel();
    void addPaletteAndStyleControls(class QVBoxLayout* panel);
    QWidget* buildPalette();
    QScrollArea* buildCanvasArea();
    void buildStatusBar();

    // The open diagram's title, or "diagram" when it has none, for proposed file names.
    QString exportName() const;

    std::unique_ptr<UserPrompts> prompts;
};
