/*
 * Builds the window's left panel: a new-diagram button, the list of diagrams, a connect-mode
 * toggle, a palette of shape buttons grouped by stencil category, and controls that restyle the
 * canvas's selected shape or connector. Controls act only by calling the canvas, and a palette
 * button arms a pending shape that the canvas places later. The static tables pair each visible
 * value with a name for screen readers, and the routing and arrow-head tables are indexed in step
 * with their text tables. The three connector lists follow the canvas's selection and changes, so
 * they show the selected connector's current settings.
 */
#include "mainwindow.h"

#include "drawcanvas.h"
#include "shapesvg.h"
#include "stencilcatalogue.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QSvgRenderer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <iterator>

namespace {

// A swatch shows only its colour, so a screen reader gets the colour's name instead.
struct NamedColour {
    // Colour as written into stylesheets and passed to the canvas, for example "#dbeafe".
    const char* value;
    // Read aloud in place of the colour value.
    const char* name;
};

const NamedColour kFills[] = {
    { "#ffffff", "white" },
    { "#fde7d3", "light orange" },
    { "#fef3c7", "light yellow" },
    { "#dcfce7", "light green" },
    { "#dbeafe", "light blue" },
    { "#ede9fe", "light purple" },
    { "#111827", "black" },
};

struct ConnectorOption {
    const char* text;
    // Builds the edit from value, so several options share one function with different values, for
    // example arrow with "end", "both" or "none".
    EdgeEdit (*edit)(const QString& value);
    const char* value;
    // The arrows are pictures as much as text; read aloud they would be "rightwards arrow".
    const char* name;
};

const ConnectorOption kConnectorOptions[] = {
    { "→", &EdgeEdit::arrow, "end", "Connector: arrow at end" },
    { "↔", &EdgeEdit::arrow, "both", "Connector: arrows at both ends" },
    { "—", &EdgeEdit::arrow, "none", "Connector: no arrow" },
    { "Solid", &EdgeEdit::dash, "solid", "Connector: solid line" },
    { "Dash", &EdgeEdit::dash, "dashed", "Connector: dashed line" },
    { "Dot", &EdgeEdit::dash, "dotted", "Connector: dotted line" },
};

// kRoutings and kRoutingTexts must keep the same length and order, because combo index i picks
// kRoutings[i] and shows kRoutingTexts[i].
const Routing kRoutings[] = { Routing::Straight, Routing::Orthogonal, Routing::Curved };
const char* const kRoutingTexts[] = { "Straight", "Orthogonal", "Curved" };
// kHeads and kHeadTexts must likewise stay in step, index for index.
const ArrowHead kHeads[]
    = { ArrowHead::None, ArrowHead::Arrow, ArrowHead::Open, ArrowHead::Diamond, ArrowHead::Circle };
const char* const kHeadTexts[] = { "No head", "Arrow", "Open arrow", "Diamond", "Circle" };

const NamedColour kConnectorColours[] = {
    { "#334155", "slate" },
    { "#ea6b22", "orange" },
    { "#2f6fed", "blue" },
    { "#1a8f4c", "green" },
    { "#c62f22", "red" },
    { "#7c3aed", "purple" },
};

// Renders the shape's SVG at 80×52 inside a white 88×60 pixmap, leaving a 4-pixel border on every
// side.
QIcon shapeIcon(const QString& key)
{
    QPixmap pixmap(88, 60);
    pixmap.fill(Qt::white);
    // Always drawn with a white fill and a slate outline, whatever colours the shape later gets on
    // the canvas.
    QSvgRenderer renderer(shapeSvgDoc(key, 80, 52, "#ffffff", "#334155").toUtf8());
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(4, 4, 80, 52));
    painter.end();
    return QIcon(pixmap);
}

} // namespace

QWidget* MainWindow::buildLeftPanel()
{
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(8, 8, 8, 8);

    auto* create = new QPushButton("+ New diagram");
    create->setAccessibleName("New diagram");
    create->setStyleSheet("background:#EA6B22;color:white;padding:8px;font-weight:600;border-radius:6px;");
    QObject::connect(create, &QPushButton::clicked, this, [this] { newDiagram(); });
    layout->addWidget(create);

    diagramList = new QListWidget;
    diagramList->setAccessibleName("Diagrams");
    diagramList->setAccessibleDescription("Choosing a diagram opens it");
    // Any change of current row opens that diagram, including a change made by code; a null row,
    // as when the list is cleared, opens nothing.
    QObject::connect(diagramList, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* row) {
        if (row)
            openDiagram(row->data(Qt::UserRole).toString());
    });
    layout->addWidget(diagramList, 1);
    addPaletteAndStyleControls(layout);
    return panel;
}

void MainWindow::addPaletteAndStyleControls(QVBoxLayout* panel)
{
    auto* connect = new QPushButton("↔ Connect mode");
    connect->setCheckable(true);
    connect->setAccessibleName("Connect mode");
    connect->setAccessibleDescription("While on, choosing one shape and then another connects them");
    // The button turns the mode on and off, and the connection below unchecks it when the mode
    // changes elsewhere.
    QObject::connect(connect, &QPushButton::toggled, canvas, &DrawCanvas::setConnectMode);
    // setChecked emits toggled only on a real change, so these two connections do not loop.
    QObject::connect(canvas, &DrawCanvas::connectModeChanged, connect, &QPushButton::setChecked);
    // So Escape reaches the canvas.
    QObject::connect(connect, &QPushButton::clicked, canvas, [this] { canvas->setFocus(); });
    panel->addWidget(connect);

    panel->addWidget(new QLabel("Shapes"));
    auto* paletteArea = new QScrollArea;
    paletteArea->setWidgetResizable(true);
    paletteArea->setAccessibleName("Shapes");
    paletteArea->setFocusPolicy(Qt::NoFocus); // Tab goes to its buttons, which scroll into view
    paletteArea->setMinimumHeight(280);
    paletteArea->setWidget(buildPalette());
    panel->addWidget(paletteArea, 1);

    panel->addWidget(new QLabel("Fill selected"));
    auto* fills = new QHBoxLayout;
    // colour points to static table storage, so capturing the pointer by value keeps it valid for
    // the button's lifetime.
    for (const auto& [colour, name] : kFills) {
        auto* swatch = new QToolButton;
        swatch->setAccessibleName(QString("Fill: %1").arg(name));
        swatch->setAccessibleDescription("Fills the selected shape");
        swatch->setFixedSize(22, 22);
        swatch->setStyleSheet(
            QString("QToolButton{background:%1;border:1px solid #ccc;border-radius:4px;}").arg(colour));
        QObject::connect(
            swatch, &QToolButton::clicked, this, [this, colour] { canvas->setFillOfSelected(colour); });
        fills->addWidget(swatch);
    }
    fills->addStretch();
    panel->addLayout(fills);

    panel->addWidget(new QLabel("Connector (selected)"));
    auto* options = new QHBoxLayout;
    for (const ConnectorOption& option : kConnectorOptions) {
        auto* button = new QToolButton;
        button->setText(option.text);
        button->setAccessibleName(option.name);
        button->setAccessibleDescription("Applies to the selected connector");
        // option is copied into the lambda, so each button keeps its own function and value.
        QObject::connect(button, &QToolButton::clicked, this,
            [this, option] { canvas->editSelectedEdge(option.edit(option.value)); });
        options->addWidget(button);
    }
    options->addStretch();
    panel->addLayout(options);
    addConnectorChoices(panel);

    auto* colours = new QHBoxLayout;
    for (const auto& [colour, name] : kConnectorColours) {
        auto* swatch = new QToolButton;
        swatch->setAccessibleName(QString("Connector colour: %1").arg(name));
        swatch->setAccessibleDescription("Applies to the selected connector");
        swatch->setFixedSize(20, 20);
        swatch->setStyleSheet(QString("QToolButton{background:%1;border-radius:10px;}").arg(colour));
        QObject::connect(swatch, &QToolButton::clicked, this,
            [this, colour] { canvas->editSelectedEdge(EdgeEdit::colour(colour)); });
        colours->addWidget(swatch);
    }
    colours->addStretch();
    panel->addLayout(colours);

    auto* remove = new QPushButton("Delete selected");
    // The red is chosen for light buttons; on a dark palette's buttons a lighter red keeps 4.5:1.
    const bool darkButtons = palette().color(QPalette::Button).lightness() < 128;
    remove->setStyleSheet(darkButtons ? "color:#ffa39a;" : "color:#c0362c;");
    QObject::connect(remove, &QPushButton::clicked, this, [this] { canvas->deleteSelected(); });
    panel->addWidget(remove);
}

void MainWindow::addConnectorChoices(QVBoxLayout* panel)
{
    // One list a row under its visible label, which also names the list to screen readers on
    // Linux (they read a combo box's current text as its name and take the name from its label).
    auto* rows = new QFormLayout;
    // One updater per list, collected as the lists are built and run together by follow.
    QList<std::function<void(const DiagramEdge&)>> shows;
    auto addChoice = [&](const char* name, const QStringList& texts, std::function<EdgeEdit(int)> edit,
                         std::function<int(const DiagramEdge&)> current) {
        auto* list = new QComboBox;
        list->addItems(texts);
        list->setAccessibleName(name);
        list->setAccessibleDescription("Applies to the selected connector");
        // The tooltip and label drop the "Connector: " prefix, so "Connector: routing" becomes
        // "routing".
        list->setToolTip(QString(name).section(": ", 1));
        // activated fires only on a user's choice, not when follow calls setCurrentIndex, so
        // showing a connector's settings never edits it.
        QObject::connect(
            list, &QComboBox::activated, this, [this, edit](int i) { canvas->editSelectedEdge(edit(i)); });
        // current maps an edge to a list index, for example an edge with Routing::Curved to 2.
        shows.append([list, current](const DiagramEdge& edge) { list->setCurrentIndex(current(edge)); });
        auto* label = new QLabel(QString(name).section(": ", 1));
        // The buddy ties the label to the list, which gives the list its spoken name.
        label->setBuddy(list);
        rows->addRow(label, list);
    };
    QStringList routings;
    for (const char* text : kRoutingTexts)
        routings << text;
    QStringList heads;
    for (const char* text : kHeadTexts)
        heads << text;
    auto headIndex = [](ArrowHead head) {
        // Position of head in kHeads, for example ArrowHead::Diamond gives 3.
        return int(std::find(std::begin(kHeads), std::end(kHeads), head) - std::begin(kHeads));
    };
    addChoice(
        "Connector: routing", routings, [](int i) { return EdgeEdit::routing(kRoutings[i]); },
        [](const DiagramEdge& edge) {
            return int(std::find(std::begin(kRoutings), std::end(kRoutings), edge.routing())
                - std::begin(kRoutings));
        });
    addChoice(
        "Connector: start head", heads, [](int i) { return EdgeEdit::startArrow(kHeads[i]); },
        [headIndex](const DiagramEdge& edge) { return headIndex(edge.startArrow()); });
    addChoice(
        "Connector: end head", heads, [](int i) { return EdgeEdit::endArrow(kHeads[i]); },
        [headIndex](const DiagramEdge& edge) { return headIndex(edge.endArrow()); });
    panel->addLayout(rows);
    // The lists show the selected connector's choices.
    auto follow = [this, shows] {
        // The lists change only when a connector is selected; otherwise they keep their last
        // values.
        if (!canvas->diagram().isEdge(canvas->selEdge))
            return;
        for (const auto& show : shows)
            show(canvas->diagram().edges().at(canvas->selEdge));
    };
    // Both a new selection and any change to the diagram refresh the lists.
    QObject::connect(canvas, &DrawCanvas::selectionChanged, this, follow);
    QObject::connect(canvas, &DrawCanvas::changed, this, follow);
}

QWidget* MainWindow::buildPalette()
{
    auto* palette = new QWidget;
    auto* layout = new QVBoxLayout(palette);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // Buttons show only a picture; where two categories share a label, a screen reader needs
    // the category to tell them apart.
    QHash<QString, int> labelUses;
    // Counts how often each label is used across all categories before any button is made.
    for (const StencilCategory& category : stencilCategories())
        for (const auto& item : category.items)
            ++labelUses[item.second];
    for (const StencilCategory& category : stencilCategories()) {
        auto* header = new QLabel(category.name.toUpper());
        header->setStyleSheet("color:#94a3b8;font-size:10px;font-weight:bold;margin-top:6px;");
        layout->addWidget(header);

        auto* cell = new QWidget;
        cell->setAccessibleName(category.name); // the buttons' group, as the heading above shows
        auto* grid = new QGridLayout(cell);
        grid->setSpacing(3);
        int index = 0;
        for (const auto& [key, label] : category.items) {
            auto* button = new QToolButton;
            button->setToolTip(label);
            // A label used in more than one category gets its category appended, as in "label
            // (category)".
            button->setAccessibleName(
                labelUses.value(label) > 1 ? QString("%1 (%2)").arg(label, category.name) : label);
            button->setAccessibleDescription("Places this shape on the canvas");
            button->setFixedSize(50, 38);
            button->setIconSize(QSize(44, 30));
            button->setIcon(shapeIcon(key));
            // key = key copies the key into the lambda, because the structured binding itself is
            // not captured.
            QObject::connect(button, &QToolButton::clicked, this, [this, key = key] {
                // Only arms the shape and shows a crosshair; the canvas places it on a later
                // click.
                canvas->pendingShape = key;
                canvas->setCursor(Qt::CrossCursor);
                canvas->setFocus(); // so Escape reaches it
            });
            // Three columns: index 4 goes to row 1, column 1.
            grid->addWidget(button, index / 3, index % 3);
            ++index;
        }
        layout->addWidget(cell);
    }
    layout->addStretch();
    return palette;
}
