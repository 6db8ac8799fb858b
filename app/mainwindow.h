#pragma once

#include "apiclient.h"
#include "editjournal.h"
#include "saveworker.h"
#include "userprompts.h"

#include <QMainWindow>
#include <QString>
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
    void refresh(const QString& selectId);
    void openDiagram(const QString& id);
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
    QListWidget* diagramList = nullptr;
    DrawCanvas* canvas = nullptr;
    QLineEdit* titleEdit = nullptr;
    QString currentId;
    QString currentTitle;
    // The service's revision of the open diagram that the canvas builds on; every save names
    // it (If-Match), so a save never silently replaces one made elsewhere. 0 when unknown.
    qint64 currentRevision = 0;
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
    struct SaveOutcome {
        bool stored;
        QString status;
    };
    // Sends one snapshot; on a conflict asks the user and acts on the answer.
    SaveOutcome sendSnapshot(const SaveSnapshot& snapshot);
    // Saves mine as "<title> (my changes)", then shows the diagram as the service has it.
    SaveOutcome openOtherVersion(const SaveSnapshot& mine);
    // Makes a fetched diagram the open one.
    void showDiagram(const QString& id, const ApiResult<QJsonObject>& fetched);
    // Offers back the edits a previous run left unsaved.
    void offerRecovery();
    void selectRowQuietly(const QString& id);
    static QString rowText(const QString& title, qsizetype shapes, bool pluralAlways);
    void showDriveDialog(const QJsonArray& files);

    // Saves run one at a time: edits made while one is under way are sent when it is done,
    // only the newest of them, so the service always ends with the newest content.
    bool saveInFlight = false;
    bool saveQueued = false;
    // The newest content not handed to a save yet; empty otherwise, so that the canvas's records
    // are not shared longer than needed (an edit would copy them).
    SaveSnapshot queuedSave;
    // The open diagram holds changes the service has not stored (the last save failed).
    bool unsavedChanges = false;
    // Copies of those changes on disk until the service has them.
    EditJournal journal;
    SaveWorker saveWorker { journal };

    std::unique_ptr<UserPrompts> prompts;
};
