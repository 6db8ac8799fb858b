#pragma once

#include "apiclient.h"
#include "document.h"
#include "userprompts.h"

#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>

class DrawCanvas;
class FindBar;
class QSpinBox;
class QCloseEvent;
class QJsonArray;
class QLabel;
class QLineEdit;
class QPrinter;
class QListWidget;
class QMenu;
class QScrollArea;
class QToolBar;
class QVBoxLayout;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The diagram list and the open diagram.
    // Both return at once; `then` runs once the list (and the diagram selected in it) is shown
    // or has failed.
    void refresh(const QString& selectId, std::function<void()> then = {});
    void openDiagram(const QString& id, std::function<void()> then = {});
    void save();
    void renameDiagram();
    void saveCopy();
    void newDiagram();

    // Exchange with files, the printer and the drive.
    void exportImage(const QString& format);
    void exportDrawio();
    void exportVsdx();
    void importVsdx();
    void importDrawio();
    void printDiagram();
    void printPreview();
    // Vector files of the whole diagram, drawn from its records.
    void exportSvg();
    void exportPdf();
    void openDrive();

    // The open diagram's kept revisions, one shown read-only, and restoring one.
    void showVersionHistory();

    // Replaces the dialogs the commands ask through (tests answer them).
    void setPrompts(std::unique_ptr<UserPrompts> prompts);

    ApiClient api;
    // The open diagram; the canvas shows and edits its records.
    Document document;
    QListWidget* diagramList = nullptr;
    DrawCanvas* canvas = nullptr;
    QLineEdit* titleEdit = nullptr;
    QLabel* statusLabel = nullptr;
    // The zoom in percent, shown and set in the status bar.
    QSpinBox* zoomField = nullptr;
    FindBar* findBar = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildToolbar();
    void buildMenus(QToolBar* bar);
    void addHistoryActions(QMenu* menu);
    QWidget* buildLeftPanel();
    void addPaletteAndStyleControls(QVBoxLayout* panel);
    // The selected connector's routing and the head at each end, as lists showing what it has.
    void addConnectorChoices(QVBoxLayout* panel);
    QWidget* buildPalette();
    QScrollArea* buildCanvasArea();
    // The canvas's scroll area with the find bar over it.
    QWidget* buildCanvasPane();
    void buildStatusBar();
    void buildZoomField();
    void addViewActions(QMenu* menu);

    // The whole diagram, drawn from its records, fitted to the printer's page.
    void printOnto(QPrinter& printer);
    // The open diagram's title, or "diagram" when it has none, for proposed file names.
    QString exportName() const;
    enum class VectorFormat { Svg, Pdf };
    // Writes the diagram's picture as SVG or PDF to a file the user names.
    void exportVector(VectorFormat format);
    void fetchAndOpen(const QString& id, std::function<void()> then);
    void storeCopy(const QString& title, const QJsonArray& nodes, const QJsonArray& edges);
    // Offers back the edits a previous run left unsaved, one after another.
    void offerRecovery();
    void recoverNext(QList<JournalEntry> left);
    void recover(const JournalEntry& entry, const ApiResult<QJsonObject>& fetched, QList<JournalEntry> left);
    // Closing waits for a last save of edits the service has not taken; then it asks.
    bool m_closeSaveDone = false;
    void selectRowQuietly(const QString& id);
    static QString rowText(const QString& title, qsizetype shapes, bool pluralAlways);
    void showDriveDialog(const QJsonArray& files);
    // Lists and opens a diagram the service made from an imported file.
    void showImported(const QJsonObject& imported);

    std::unique_ptr<UserPrompts> prompts;
};
