#include "mainwindow.h"

#include "drawcanvas.h"
#include "keyboardactivation.h"
#include "signinrenewal.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
    , prompts(std::make_unique<UserPrompts>())
{
    setWindowTitle("LumoraDraw");
    resize(1220, 780);

    // The menus follow the document's history, and the canvas shows the document; its scroll
    // area takes it over below.
    canvas = new DrawCanvas(document.diagram(), nullptr);
    canvas->setAccessibleName("Diagram canvas");
    buildToolbar();

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(buildLeftPanel());
    splitter->addWidget(buildCanvasPane());
    splitter->setSizes({ 240, 960 });
    setCentralWidget(splitter);

    buildStatusBar();
    KeyboardActivation::install(this);

    connect(&document, &Document::statusChanged, statusLabel, &QLabel::setText);
    connect(&document, &Document::opened, this, [this] { titleEdit->setText(document.title()); });
    connect(&document, &Document::stored, this,
        [this](const QString& id, const QString& title, qsizetype shapes) {
            for (int i = 0; i < diagramList->count(); ++i) {
                QListWidgetItem* row = diagramList->item(i);
                if (row->data(Qt::UserRole).toString() == id)
                    row->setText(rowText(title, shapes, true));
            }
        });
    connect(&document, &Document::otherVersionOpened, this,
        [this](const QString& id) { refresh(QString(), [this, id] { selectRowQuietly(id); }); });
    document.setConflictQuestion([this](const QString& title) { return prompts->conflict(this, title); });
    // The sign-in dialog opens over this window when the sign-in ends; once the user is back,
    // the edits it kept from the service go.
    SignInRenewal::instance()->setWindow(
        this, [this](QDialog& dialog) { return prompts->runDialog(&dialog); });
    connect(SignInRenewal::instance(), &SignInRenewal::signedInAgain, this, [this] {
        if (document.hasUnsavedChanges() && !document.isSaving())
            save();
    });
    // Asked once the list (and with it the account) has loaded, so the question appears over the
    // window and finds the account's journal.
    refresh(QString(), [this] { offerRecovery(); });
}

MainWindow::~MainWindow() = default;

void MainWindow::save()
{
    document.save();
}

void MainWindow::setPrompts(std::unique_ptr<UserPrompts> replacement)
{
    prompts = std::move(replacement);
}

QScrollArea* MainWindow::buildCanvasArea()
{
    auto* area = new QScrollArea;
    area->setWidgetResizable(false);
    area->setStyleSheet("background:#eef1f5;");
    area->setFocusPolicy(Qt::NoFocus); // Tab goes straight to the canvas inside
    area->setWidget(canvas);
    return area;
}

void MainWindow::buildStatusBar()
{
    statusLabel = new QLabel;
    // Status texts quote titles from the service (an imported page name, say): text, never markup.
    statusLabel->setTextFormat(Qt::PlainText);
    statusBar()->addPermanentWidget(statusLabel, 0);
    buildZoomField();
    // The label keeps no name of its own: its text is its name, so every new status text is
    // announced as a name change.
    statusBar()->setAccessibleName("Status");
}

QString MainWindow::exportName() const
{
    return document.title().isEmpty() ? QStringLiteral("diagram") : document.title();
}
