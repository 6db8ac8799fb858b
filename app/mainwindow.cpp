#include "mainwindow.h"

#include "drawcanvas.h"
#include "keyboardactivation.h"
#include "signinrenewal.h"

#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
    , prompts(std::make_unique<UserPrompts>())
{
    setWindowTitle("LumoraDraw");
    resize(1220, 780);

    // The menus follow the canvas's diagram, so the canvas comes first; its scroll area
    // takes it over below.
    canvas = new DrawCanvas(nullptr);
    canvas->setAccessibleName("Diagram canvas");
    buildToolbar();

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(buildLeftPanel());
    splitter->addWidget(buildCanvasPane());
    splitter->setSizes({ 240, 960 });
    setCentralWidget(splitter);

    buildStatusBar();
    KeyboardActivation::install(this);

    connect(canvas, &DrawCanvas::changed, this, &MainWindow::save);
    // The sign-in dialog opens over this window when the sign-in ends; once the user is back,
    // the edits it kept from the service go.
    SignInRenewal::instance()->setWindow(
        this, [this](QDialog& dialog) { return prompts->runDialog(&dialog); });
    connect(SignInRenewal::instance(), &SignInRenewal::signedInAgain, this, [this] {
        if (unsavedChanges && !saveInFlight)
            save();
    });
    refresh(QString());
    // Asked once the window is up, so the question appears over it.
    QTimer::singleShot(0, this, &MainWindow::offerRecovery);
}

MainWindow::~MainWindow() = default;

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
    return currentTitle.isEmpty() ? QStringLiteral("diagram") : currentTitle;
}
