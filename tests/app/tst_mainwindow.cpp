/*
 * Qt Test suite that builds a fresh MainWindow in each test and checks its layout, toolbar and
 * menus, the shape palette against stencilCategories(), canvas editing through the side panel,
 * image, vector, draw.io and print output, the find bar, the zoom field and the accessible names
 * and roles of its controls. Tests that open file or print dialogs first call installPrompts, then
 * script its ScriptedPrompts object. They read back what was asked through prompts->asked and what
 * happened through the status label. Data-driven tests pair a *_data function with the test of the
 * same name, whose QFETCH calls must match the columns added there. runMainWindowTests runs the
 * whole suite through QTest::qExec.
 */
#include "appfixture.h"
#include "drawcanvas.h"
#include "logindialog.h"
#include "mainwindow.h"
#include "session.h"
#include "stencilcatalogue.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QFile>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QXmlStreamReader>

// Finds one control of a window (and of the sign-in dialog the test opens over it).
using FindControl = std::function<QWidget*(MainWindow&)>;
// Registers the std::function alias with the meta-type system, so accessibleNames_data can use it
// as a QTest column type and accessibleNames can QFETCH it.
Q_DECLARE_METATYPE(FindControl)

namespace {

// Reads the Name text that a screen reader gets for the control, or an empty string when Qt
// returns no accessible interface for it.
QString accessibleName(QWidget* control)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
    return face ? face->text(QAccessible::Name) : QString();
}

// Returns the first tool button whose style sheet contains "background:<colour>;". For example,
// "#dbeafe" matches "QToolButton{background:#dbeafe;…}". Returns nullptr when no button matches,
// and the calling test then fails at QVERIFY(found).
QWidget* buttonColoured(MainWindow& w, const QString& colour)
{
    for (QToolButton* b : w.findChildren<QToolButton*>())
        if (b->styleSheet().contains("background:" + colour + ";"))
            return b;
    return nullptr;
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // Picks out palette buttons by two traits together: a non-empty tooltip and a 44 x 30 icon.
    // Their order is findChildren order, which paletteFollowsCatalogue compares with the catalogue
    // order and which paletteArmsCanvas relies on when it indexes buttons[1] and buttons[3].
    QList<QToolButton*> paletteButtons(MainWindow& w)
    {
        QList<QToolButton*> buttons;
        for (QToolButton* b : w.findChildren<QToolButton*>())
            if (!b->toolTip().isEmpty() && b->iconSize() == QSize(44, 30))
                buttons << b;
        return buttons;
    }

private slots:
    // Runs once before the first test. toolbarAndMenus and accessibleNames then wait for the
    // signed-in user's name (Ada Lovelace, initials AL) to show up.
    void initTestCase() { signInFreshUser(); }

    // Checks the window's fixed title and size, the splitter layout, the canvas's unzoomed size
    // and how the title field looks on the bar.
    void frame()
    {
        MainWindow w;
        settle(w);
        QCOMPARE(w.windowTitle(), QString("LumoraDraw"));
        QCOMPARE(w.size(), QSize(1220, 780));
        w.show();
        // Splitter sizes and grabbed pixels only become real once the window has been shown and
        // exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* splitter = qobject_cast<QSplitter*>(w.centralWidget());
        QVERIFY(splitter);
        // 240 | 960; the panel keeps the width its palette needs.
        const QList<int> sizes = splitter->sizes();
        QCOMPARE(sizes.size(), 2);
        // The left pane may be wider than 240 px, but the canvas side must stay within 10 px of
        // 960. The message prints both sizes when the check fails.
        QVERIFY2(sizes[0] >= 240 && qAbs(sizes[1] - 960) <= 10,
            qPrintable(QString("%1 | %2").arg(sizes[0]).arg(sizes[1])));
        // The canvas's scroll area, under the find bar, which stays hidden until asked for.
        auto* area = splitter->widget(1)->findChild<QScrollArea*>();
        QVERIFY(area);
        QCOMPARE(area->widget(), w.canvas);
        // Because the scroll area does not resize the canvas, the canvas keeps 1600 x 1200 at zoom
        // 1 and gets scrollbars instead of being squeezed.
        QVERIFY(!area->widgetResizable());
        QCOMPARE(w.canvas->size(), QSize(1600, 1200));
        QCOMPARE(w.titleEdit->placeholderText(), QString("Diagram title"));
        QCOMPARE(w.titleEdit->width(), 240);
        // A light translucent field on the orange bar, not an opaque yellow one.
        const QPoint inField = w.titleEdit->mapTo(w.window(), QPoint(w.titleEdit->width() - 5, 5));
        // Samples one pixel 5 px in from the right edge and 5 px down from the top of the title
        // field. Red above green above blue reads as warm, and blue above 40 rules out a saturated
        // yellow, which has almost no blue.
        const QColor field = w.grab().toImage().pixelColor(inField);
        QVERIFY2(field.red() > field.green() && field.green() > field.blue() && field.blue() > 40,
            qPrintable(field.name()));
        // QTRY_VERIFY polls until its time-out. Both checks assert that no diagram is opened and
        // no status is posted after start-up.
        QTRY_VERIFY(w.statusLabel->text().isEmpty());
        QTRY_VERIFY(w.document.id().isEmpty());
        auto* bar = w.findChild<QToolBar*>();
        QCOMPARE(bar->windowTitle(), QString("top"));
        QVERIFY(!bar->isMovable());
    }

    void toolbarAndMenus()
    {
        MainWindow w;
        settle(w);
        auto* bar = w.findChild<QToolBar*>();
        // The account button is the widget behind the last toolbar action. accessibleNames finds
        // it the same way.
        auto* account = qobject_cast<QToolButton*>(bar->widgetForAction(bar->actions().last()));
        // Polled, because the initials replace the button text only once the account details have
        // arrived.
        QTRY_COMPARE(account->text(), QString("AL")); // the signed-in user's initials arrive
        // The name in the account menu stays dark: the bar's white label colour must not reach it.
        QLabel* name = nullptr;
        // The account menu is a child of the button, so its labels are found among the button's
        // children.
        for (QLabel* l : account->findChildren<QLabel*>())
            if (l->text() == "Ada Lovelace")
                name = l;
        QVERIFY(name);
        // Polishing applies the style sheets first, so the palette read next shows the inherited
        // text colour. Lightness below 128 means dark text.
        name->ensurePolished();
        QVERIFY(name->palette().color(QPalette::WindowText).lightness() < 128);
        QStringList items;
        // Turns the toolbar into a list of strings: labels by their rich text, and tool buttons by
        // their text with "?" appended when they have no menu, so a plain button fails the
        // comparison below. The title field becomes "title" and anything else "spacer".
        for (QAction* action : bar->actions()) {
            QWidget* item = bar->widgetForAction(action);
            if (auto* label = qobject_cast<QLabel*>(item))
                items << label->text();
            else if (auto* button = qobject_cast<QToolButton*>(item))
                items << button->text() + (button->menu() ? "" : "?");
            else if (item == w.titleEdit)
                items << "title";
            else
                items << "spacer";
        }
        QCOMPARE(items,
            QStringList({ "<b style='font-size:15px;'>LumoraDraw</b>", "title", "spacer", "File ▾",
                "Export / Print ▾", "AL" }));

        // Collects the menu entries of the instant-popup buttons with the given text, with "-" for
        // each separator. If two buttons shared the text, their entries would be joined into one
        // list.
        auto entries = [&](const QString& text) {
            QStringList names;
            for (QToolButton* b : bar->findChildren<QToolButton*>())
                if (b->text() == text && b->popupMode() == QToolButton::InstantPopup) {
                    for (QAction* a : b->menu()->actions())
                        names << (a->isSeparator() ? "-" : a->text());
                }
            return names;
        };
        QCOMPARE(entries("File ▾"),
            QStringList({ "Rename…", "Save a copy", "-", "LumoraDrive…", "-", "Zoom in", "Zoom out",
                "Reset zoom", "Zoom to fit", "Zoom to selection", "-", "Find…", "-", "Undo", "Redo",
                "Version history…" }));
        QCOMPARE(entries("Export / Print ▾"),
            QStringList({ "Export PNG", "Export JPEG", "Export SVG…", "Export PDF…",
                "Export .drawio (Draw.io)", "Export .vsdx (Visio)", "-", "Import .vsdx (Visio)", "-",
                "Print…", "Print preview…", "-", "Import draw.io…" }));

        // The zoom entries step the canvas and stop at its bounds, with no diagram open.
        QMenu* file = nullptr;
        for (QToolButton* b : bar->findChildren<QToolButton*>())
            if (b->text() == "File ▾")
                file = b->menu();
        // Triggers every action of the File menu whose text matches. A name that matches nothing
        // silently does nothing.
        auto trigger = [&](const QString& name) {
            for (QAction* a : file->actions())
                if (a->text() == name)
                    a->trigger();
        };
        // Ten steps overshoot the upper bound, so this proves the zoom clamps at 4.0 rather than
        // growing without limit.
        for (int i = 0; i < 10; ++i)
            trigger("Zoom in");
        QCOMPARE(w.canvas->zoom, 4.0);
        trigger("Zoom out");
        // 5333 x 4000 fits one zoom-out step of 1.2 from 4.0. That gives 4.0 / 1.2 ≈ 3.333, and
        // 1600 × 3.333 ≈ 5333, 1200 × 3.333 = 4000.
        QCOMPARE(w.canvas->size(), QSize(5333, 4000));
        trigger("Reset zoom");
        QCOMPARE(w.canvas->size(), QSize(1600, 1200));
        // These commands act on the open diagram. With none open, the status label must stay
        // empty.
        trigger("Rename…");
        trigger("Save a copy");
        trigger("LumoraDrive…");
        trigger("Version history…");
        QTRY_VERIFY(w.statusLabel->text().isEmpty());
    }

    void paletteFollowsCatalogue()
    {
        MainWindow w;
        settle(w);
        QStringList headers;
        // Section headers are recognised by their slate-grey style sheet colour. They are compared
        // in findChildren order against the catalogue order.
        for (QLabel* l : w.findChildren<QLabel*>())
            if (l->styleSheet().startsWith("color:#94a3b8"))
                headers << l->text();
        QStringList expectedHeaders, expectedTips;
        // Each category yields its name in upper case as a header, and the second member of each
        // item pair as the expected tooltip.
        for (const StencilCategory& c : stencilCategories()) {
            expectedHeaders << c.name.toUpper();
            for (const auto& item : c.items)
                expectedTips << item.second;
        }
        QCOMPARE(headers, expectedHeaders);
        // The catalogue itself is pinned as well: 11 categories, one of them the cloud/AWS group.
        QCOMPARE(headers.size(), 11);
        QVERIFY(headers.contains("CLOUD / AWS"));

        const QList<QToolButton*> buttons = paletteButtons(w);
        QStringList tips;
        QSet<QString> names;
        for (QToolButton* b : buttons) {
            tips << b->toolTip();
            names << accessibleName(b);
            // Every palette button has the same fixed 50 x 38 size and shows only an icon, no
            // text.
            QCOMPARE(b->size(), QSize(50, 38));
            QVERIFY(b->text().isEmpty());
        }
        QCOMPARE(tips, expectedTips);
        QCOMPARE(buttons.size(), 104);
        // The set drops duplicates, so 104 names for 104 buttons proves all names differ. Repeated
        // tooltips such as "Data" get a category suffix, as the accessibleNames rows show.
        QCOMPARE(names.size(), 104); // a screen reader can tell every button apart
    }

    void paletteArmsCanvas()
    {
        MainWindow w;
        settle(w);
        const QList<QToolButton*> buttons = paletteButtons(w);
        QSignalSpy changed(w.canvas, &DrawCanvas::changed);
        // Arming a shape from the palette only sets the canvas's pending shape and cursor. It must
        // not emit changed, because the document is untouched until the shape is placed.
        buttons[3]->click(); // Decision
        buttons[1]->click(); // Rounded: the last click wins
        QCOMPARE(w.canvas->pendingShape, QString("round"));
        QCOMPARE(w.canvas->cursor().shape(), Qt::CrossCursor);
        QTRY_COMPARE(changed.count(), 0);
    }

    void connectToggle()
    {
        MainWindow w;
        settle(w);
        QPushButton* toggle = nullptr;
        for (QPushButton* b : w.findChildren<QPushButton*>())
            if (b->text() == "↔ Connect mode")
                toggle = b;
        QVERIFY(toggle && toggle->isCheckable());
        // connectFrom is preset to a non-default index, so the test shows that switching the mode
        // on, and later off, both reset it to -1.
        w.canvas->connectFrom = 3;
        toggle->click();
        QVERIFY(w.canvas->connectMode);
        QCOMPARE(w.canvas->connectFrom, -1);
        QCOMPARE(w.canvas->cursor().shape(), Qt::PointingHandCursor);
        w.canvas->connectFrom = 0;
        toggle->click();
        QVERIFY(!w.canvas->connectMode);
        QCOMPARE(w.canvas->connectFrom, -1);
        QCOMPARE(w.canvas->cursor().shape(), Qt::ArrowCursor);

        // The canvas leaves the mode once it has made a connector: the button follows.
        w.document.diagram().load({ testNode("a", 0, 0), testNode("b", 300, 0) }, {});
        toggle->click();
        QVERIFY(toggle->isChecked());
        for (const QPointF& p : { QPointF(60, 30), QPointF(360, 30) }) {
            const QPoint at = w.canvas->toWidget(p).toPoint();
            QTest::mousePress(w.canvas, Qt::LeftButton, {}, at);
            QTest::mouseRelease(w.canvas, Qt::LeftButton, {}, at);
        }
        // A single press and release on each node makes exactly one connector. The canvas then
        // leaves connect mode by itself, and the button must uncheck to match.
        QCOMPARE(w.document.diagram().edges().size(), 1);
        QVERIFY(!w.canvas->connectMode);
        QVERIFY(!toggle->isChecked());
        // And the owner turning it on shows too.
        w.canvas->setConnectMode(true);
        QVERIFY(toggle->isChecked());
    }

    void styleButtons_data()
    {
        // styleOrText matches either a button's text or its whole style sheet, because the colour
        // buttons have no text. key and value are what the button must write into the selected
        // connector's record.
        QTest::addColumn<QString>("styleOrText");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("both arrows") << "↔"
                                     << "arrow"
                                     << "both";
        QTest::newRow("no arrow") << "—"
                                  << "arrow"
                                  << "none";
        QTest::newRow("end arrow") << "→"
                                   << "arrow"
                                   << "end";
        QTest::newRow("dashed") << "Dash"
                                << "dash"
                                << "dashed";
        QTest::newRow("dotted") << "Dot"
                                << "dash"
                                << "dotted";
        QTest::newRow("solid") << "Solid"
                               << "dash"
                               << "solid";
        QTest::newRow("blue") << "QToolButton{background:#2f6fed;border-radius:10px;}"
                              << "color"
                              << "#2f6fed";
    }

    void styleButtons()
    {
        QFETCH(QString, styleOrText);
        QFETCH(QString, key);
        QFETCH(QString, value);
        MainWindow w;
        settle(w);
        QToolButton* button = nullptr;
        // When several buttons match, the last one found is used.
        for (QToolButton* b : w.findChildren<QToolButton*>())
            if (b->text() == styleOrText || b->styleSheet() == styleOrText)
                button = b;
        QVERIFY(button);
        w.document.diagram().load({ testNode("a", 0, 0), testNode("b", 300, 0) },
            { QJsonObject { { "id", "e" }, { "from", "a" }, { "to", "b" }, { "label", "" } } });
        QSignalSpy changed(w.canvas, &DrawCanvas::changed);

        // With no connector selected, the click must neither emit changed nor add the key to the
        // edge record.
        button->click(); // nothing selected: nothing happens
        QTRY_COMPARE(changed.count(), 0);
        QTRY_VERIFY(!w.document.diagram().edges().at(0).record().contains(key));

        // Selecting edge 0 directly makes the same click write exactly one change.
        w.canvas->selEdge = 0;
        button->click();
        QTRY_COMPARE(changed.count(), 1);
        QTRY_COMPARE(w.document.diagram().edges().at(0).record().value(key).toString(), value);
    }

    void connectorChoices_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // The edge "f" loaded below has routing "curved" and startArrow "circle" but no endArrow.
        // The "end head" row therefore shows index 1 both times, because a missing endArrow maps
        // to the same entry for both edges.
        QTest::addColumn<int>("shownAtFirst"); // a connector with no such member: today's look
        QTest::addColumn<int>("shownForCurved"); // what the list shows for the second connector
        // Key Down moves one entry from the first-shown index. Routing goes from 0 to 1 and gives
        // "orthogonal", the start head goes from 0 to 1 and gives "arrow", and the end head goes
        // from 1 to 2 and gives "open".
        QTest::newRow("routing") << "Connector: routing" << "routing" << "orthogonal" << 0 << 2;
        QTest::newRow("start head") << "Connector: start head" << "startArrow" << "arrow" << 0 << 4;
        QTest::newRow("end head") << "Connector: end head" << "endArrow" << "open" << 1 << 1;
    }

    void connectorChoices()
    {
        QFETCH(QString, name);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(int, shownAtFirst);
        QFETCH(int, shownForCurved);
        MainWindow w;
        settle(w);
        QComboBox* list = nullptr;
        for (QComboBox* c : w.findChildren<QComboBox*>())
            if (c->accessibleName() == name)
                list = c;
        QVERIFY(list);
        // The list must accept Tab focus so keyboard users can reach it.
        QCOMPARE(list->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
        w.document.diagram().load({ testNode("a", 0, 0), testNode("b", 300, 0) },
            { QJsonObject { { "id", "e" }, { "from", "a" }, { "to", "b" }, { "label", "" } },
                QJsonObject { { "id", "f" }, { "from", "b" }, { "to", "a" }, { "label", "" },
                    { "routing", "curved" }, { "startArrow", "circle" } } });
        // Revealing edge 0, which has none of the three keys, makes the list show its default
        // entry.
        w.canvas->revealEdge(0);
        QCOMPARE(list->currentIndex(), shownAtFirst);
        QSignalSpy changed(w.canvas, &DrawCanvas::changed);
        list->setFocus();
        // One arrow key press applies the choice at once, as one changed signal and one history
        // entry, so it undoes as a single step.
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(w.document.diagram().edges().at(0).record().value(key).toString(), value);
        QCOMPARE(w.document.diagram().history().count(), 1);
        // Revealing the second edge re-reads the list from that edge's record.
        w.canvas->revealEdge(1);
        QCOMPARE(list->currentIndex(), shownForCurved);
    }

    void fillAndDelete()
    {
        MainWindow w;
        settle(w);
        QToolButton* swatch = nullptr;
        for (QToolButton* b : w.findChildren<QToolButton*>())
            if (b->styleSheet().startsWith("QToolButton{background:#dcfce7;"))
                swatch = b;
        QVERIFY(swatch);
        // The fill swatches are 22 x 22, and this one is found by the start of its style sheet.
        QCOMPARE(swatch->size(), QSize(22, 22));
        QPushButton* remove = nullptr;
        for (QPushButton* b : w.findChildren<QPushButton*>())
            if (b->text() == "Delete selected")
                remove = b;
        QVERIFY(remove);

        w.document.diagram().load({ testNode("a", 0, 0) }, {});
        QSignalSpy changed(w.canvas, &DrawCanvas::changed);
        // With nothing selected, neither the swatch nor Delete may edit the diagram. The node
        // count stays 1 and no signal fires.
        swatch->click();
        remove->click();
        QTRY_COMPARE(changed.count(), 0);
        QTRY_COMPARE(w.document.diagram().nodes().size(), 1);

        // Once node 0 is selected, the swatch writes its colour as "fill" and Delete removes the
        // node, for two changes in total.
        w.canvas->selNode = 0;
        swatch->click();
        QTRY_COMPARE(
            w.document.diagram().nodes().at(0).record().value("fill").toString(), QString("#dcfce7"));
        remove->click();
        QTRY_COMPARE(w.document.diagram().nodes().size(), 0);
        QTRY_COMPARE(changed.count(), 2);
    }

    void commandsNeedAnOpenDiagram()
    {
        MainWindow w;
        ScriptedPrompts* prompts = installPrompts(w);
        settle(w);
        // A file answer is scripted, so any command that reached its file dialog would write it.
        // An empty asked list plus no file proves that all six commands stop before prompting when
        // no diagram is open.
        prompts->fileAnswer = dir.filePath("never.png");
        w.exportImage("png");
        w.exportDrawio();
        w.exportSvg();
        w.exportPdf();
        w.printDiagram();
        w.printPreview();
        QTRY_VERIFY(prompts->asked.isEmpty());
        QVERIFY(!QFile::exists(prompts->fileAnswer));
    }

    void exportImage_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("scale");
        QTest::addColumn<bool>("transparent");
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("expectedFormat");
        // The node's box (120 x 64) with 20 units around it, at the scale; the canvas's
        // zoom plays no part.
        QTest::newRow("png at 100 %")
            << "png" << 1 << false << QPointF(100, 100) << "a.png" << QByteArray("png");
        // The format argument decides the encoding even under a .png name, so the reader must
        // detect JPEG from the content.
        QTest::newRow("jpeg under a png name")
            << "jpg" << 1 << false << QPointF(100, 100) << "b.png" << QByteArray("jpeg");
        QTest::newRow("png at 200 %, transparent")
            << "png" << 2 << true << QPointF(-300, -200) << "c.png" << QByteArray("png");
        QTest::newRow("jpeg at 300 %, far off the sheet")
            << "jpg" << 3 << false << QPointF(2500, 1900) << "d.jpg" << QByteArray("jpeg");
    }

    void exportImage()
    {
        QFETCH(QString, format);
        QFETCH(int, scale);
        QFETCH(bool, transparent);
        QFETCH(QPointF, at);
        QFETCH(QString, fileName);
        QFETCH(QByteArray, expectedFormat);
        MainWindow w;
        ScriptedPrompts* prompts = installPrompts(w);
        settle(w);
        // A diagram is opened so export is allowed. The canvas is then zoomed to 2 and the node
        // selected, to prove that neither zoom nor the selection frame affects the output.
        w.document.open("d1", fetchedDiagram(""));
        w.canvas->zoomBy(2.0);
        w.document.diagram().load({ testNode("a", at.x(), at.y()) }, {});
        w.canvas->selNode = 0;
        prompts->imageAnswer = { scale, transparent };
        prompts->fileAnswer = dir.filePath(fileName);
        w.exportImage(format);

        // The prompt is recorded as "caption|suggested name|filter". With an empty title the
        // suggested name is "diagram." plus the extension.
        const QString ext = format == "jpg" ? "jpg" : "png";
        QTRY_COMPARE(prompts->asked,
            QStringList { "Export|diagram." + ext + "|" + (ext == "jpg" ? "JPEG (*.jpg)" : "PNG (*.png)") });
        QTRY_COMPARE(w.statusLabel->text(), "Exported " + ext);
        QImageReader reader(prompts->fileAnswer);
        reader.setDecideFormatFromContent(true);
        QCOMPARE(reader.format(), expectedFormat);
        const QImage image = reader.read();
        QCOMPARE(image.size(), QSize(160, 104) * scale);
        // The node's slate outline runs 20 units in from the left; the selection frame
        // (orange, 3 units further out) is no part of an export.
        int slate = 0;
        int orange = 0;
        // Scans rows 30 to 70 (scaled), down two columns: x = 20 is the node's outline and x = 17
        // is where a selection frame would be.
        for (int y = 30 * scale; y < 70 * scale; ++y) {
            const QColor outline = image.pixelColor(20 * scale, y);
            slate += outline.red() < 120 && outline.green() < 130 && outline.blue() < 150
                && outline.alpha() > 200;
            const QColor frame = image.pixelColor(17 * scale, y);
            orange += frame.red() > 180 && frame.green() < 160 && frame.blue() < 120 && frame.alpha() > 200;
        }
        // The outline must cover more than 30 of the 40 scaled rows. For example, at scale 2 that
        // means more than 60 of 80.
        QVERIFY2(slate > 30 * scale, qPrintable(QString::number(slate)));
        QCOMPARE(orange, 0);
        // The corner pixel is fully transparent only for a transparent PNG. JPEG has no alpha, so
        // it always reads 255.
        QCOMPARE(image.pixelColor(2, 2).alpha(), transparent ? 0 : 255);
    }

    void exportVector_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("status");
        // The title "Plan & <Co>" appears unchanged in the suggested file name, so markup
        // characters are kept there rather than escaped.
        QTest::newRow("svg") << "svg"
                             << "Export SVG|Plan & <Co>.svg|SVG (*.svg)"
                             << "Exported SVG";
        QTest::newRow("pdf") << "pdf"
                             << "Export PDF|Plan & <Co>.pdf|PDF (*.pdf)"
                             << "Exported PDF";
    }

    void exportVector()
    {
        QFETCH(QString, kind);
        QFETCH(QString, asked);
        QFETCH(QString, status);
        MainWindow w;
        ScriptedPrompts* prompts = installPrompts(w);
        settle(w);
        w.document.open("d1", fetchedDiagram("Plan & <Co>"));
        // The node text carries the XML special characters < & " >. This tests that the SVG
        // escapes them properly, since the parse below would otherwise fail.
        QJsonObject west = testNode("w", -400, -300);
        west["text"] = "<&\"> west";
        w.document.diagram().load({ west, testNode("e", 2000, 1500) }, {});
        const QString target = dir.filePath("vector." + kind);
        QFile::remove(target);
        // Cancelled at the file dialog: nothing written.
        prompts->fileAnswer.clear();
        kind == "svg" ? w.exportSvg() : w.exportPdf();
        QVERIFY(!QFile::exists(target));
        QTRY_VERIFY(w.statusLabel->text().isEmpty());

        prompts->fileAnswer = target;
        prompts->asked.clear();
        kind == "svg" ? w.exportSvg() : w.exportPdf();
        QTRY_COMPARE(prompts->asked, QStringList { asked });
        QTRY_COMPARE(w.statusLabel->text(), status);
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        if (kind == "pdf") {
            // For PDF only the file header is checked.
            QVERIFY(bytes.startsWith("%PDF-"));
            return;
        }
        QXmlStreamReader xml(bytes);
        QString viewBox;
        QString text;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("svg"))
                viewBox = xml.attributes().value("viewBox").toString();
            if (xml.isStartElement() && xml.name() == QLatin1String("text"))
                text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        // From the west node's top left to the east node's bottom right, 20 units around.
        QCOMPARE(viewBox, QString("-420 -320 2560 1904"));
        // The reader un-escapes entities, so finding the raw characters shows they were escaped in
        // the file and read back intact.
        QVERIFY(text.contains("<&\"> west"));
    }

    void findSteps_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("keys"); // n: Enter, p: Shift+Enter
        QTest::addColumn<QString>("found"); // the count once typed
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QString>("count");
        // Nodes in reading order (top to bottom, then left to right), then connector labels.
        QTest::newRow("forward, round the end")
            << "alpha"
            << "nnnn"
            << "3 matches" << QStringList { "n1", "n3", "e0", "n1" } << "1 of 3";
        QTest::newRow("backward from the start") << "ALPHA"
                                                 << "pp"
                                                 << "3 matches" << QStringList { "e0", "n3" } << "2 of 3";
        QTest::newRow("one match") << "gam"
                                   << "nn"
                                   << "1 match" << QStringList { "n2", "n2" } << "1 of 1";
        // With no match, stepping selects nothing, shown as "-", and the label keeps saying "No
        // matches".
        QTest::newRow("no match") << "zeta"
                                  << "np"
                                  << "No matches" << QStringList { "-", "-" } << "No matches";
    }

    void findSteps()
    {
        QFETCH(QString, text);
        QFETCH(QString, keys);
        QFETCH(QString, found);
        QFETCH(QStringList, selected);
        QFETCH(QString, count);
        MainWindow w;
        installPrompts(w);
        // The window is really shown, so visibility of the find bar and scrolling into view can be
        // checked.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QJsonObject far = testNode("c", 3000, 2600);
        far["text"] = "The alpha, far";
        QJsonObject first = testNode("a", 900, 100);
        first["text"] = "Alpha start";
        QJsonObject other = testNode("g", 100, 900);
        other["text"] = "gamma";
        QJsonObject beta = testNode("b", 100, 100);
        beta["text"] = "beta";
        QJsonObject link { { "id", "l" }, { "from", "a" }, { "to", "g" }, { "label", "an alphabet link" } };
        w.document.diagram().load(QJsonArray { beta, first, other, far }, QJsonArray { link });

        QAction* find = nullptr;
        for (QAction* action : w.actions())
            if (action->text() == "Find…")
                find = action;
        QVERIFY(find);
        // The action sits on the window itself and uses the platform's standard Find shortcut.
        QCOMPARE(find->shortcut(), QKeySequence(QKeySequence::Find));
        find->trigger();
        // Falls back to the first line edit, then prefers the one whose accessible name is "Find".
        QLineEdit* field = w.findChild<QLineEdit*>();
        for (QLineEdit* edit : w.findChildren<QLineEdit*>())
            if (edit->accessibleName() == "Find")
                field = edit;
        QVERIFY(field->isVisible());
        QTest::keyClicks(field, text);
        QLabel* countLabel = nullptr;
        // The count label is a sibling of the field in the find bar, recognised by "match" in its
        // text.
        for (QLabel* label : field->parentWidget()->findChildren<QLabel*>())
            if (label->text().contains("match"))
                countLabel = label;
        QVERIFY(countLabel);
        QCOMPARE(countLabel->text(), found);
        // The canvas sits in the scroll area's viewport, so its grandparent is the area.
        auto* area = qobject_cast<QScrollArea*>(w.canvas->parentWidget()->parentWidget());
        QVERIFY(area);
        for (int i = 0; i < keys.size(); ++i) {
            QTest::keyClick(field, Qt::Key_Return, keys.at(i) == 'p' ? Qt::ShiftModifier : Qt::NoModifier);
            const QString seen = w.canvas->selNode >= 0 ? "n" + QString::number(w.canvas->selNode)
                : w.canvas->selEdge >= 0                ? "e" + QString::number(w.canvas->selEdge)
                                                        : QString("-");
            QCOMPARE(seen, selected.at(i));
            if (w.canvas->selNode >= 0) {
                // Scrolled into view.
                const QRectF box
                    = w.canvas->toWidget(w.canvas->diagram().nodes().at(w.canvas->selNode).box());
                // The canvas's position is negative once it has scrolled. Shifting the node's
                // widget box by it gives viewport coordinates, and these must lie wholly inside
                // the visible rect.
                QVERIFY(QRectF(area->viewport()->rect()).contains(box.translated(w.canvas->pos())));
            }
        }
        QCOMPARE(countLabel->text(), count);
        // Escape in the field closes the find bar.
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(!field->isVisible());
    }

    void zoomField()
    {
        MainWindow w;
        // The zoom field is a spin box in the status bar that shows zoom × 100 as a percentage.
        auto* field = w.statusBar()->findChild<QSpinBox*>();
        QVERIFY(field);
        QCOMPARE(field->accessibleName(), QString("Zoom"));
        QCOMPARE(field->value(), 100);
        w.canvas->zoomBy(2);
        QCOMPARE(field->value(), 200);
        field->setValue(50);
        QCOMPARE(w.canvas->zoom, 0.5);
        // Half zoom halves the sheet: 1600 x 1200 × 0.5 = 800 x 600.
        QCOMPARE(w.canvas->size(), QSize(800, 600));
        // Out of range: the field's own bounds.
        field->setValue(1000);
        QCOMPARE(w.canvas->zoom, 4.0);
    }

    void printPreview()
    {
        MainWindow w;
        ScriptedPrompts* prompts = installPrompts(w);
        settle(w);
        w.document.open("d1", fetchedDiagram(""));
        // A node at x = -300 lies left of the origin, yet the whole diagram must still print on a
        // single page.
        w.document.diagram().load({ testNode("a", -300, 10) }, {});
        int pages = 0;
        // Runs when the window opens its preview dialog. Showing the dialog and forcing
        // updatePreview makes it render, so pageCount is real before the dialog is accepted.
        prompts->onDialog = [&](QDialog* dialog) {
            // The preview paints the diagram onto its printer when it shows.
            dialog->show();
            auto* preview = dialog->findChild<QPrintPreviewWidget*>();
            QVERIFY(preview);
            preview->updatePreview();
            pages = preview->pageCount();
            dialog->accept();
        };
        w.printPreview();
        QTRY_COMPARE(prompts->asked, QStringList { "Print preview" });
        QCOMPARE(pages, 1);
        QTRY_COMPARE(w.statusLabel->text(), QString("Sent to printer"));
    }

    void exportImageFailureIsReported()
    {
        MainWindow w;
        ScriptedPrompts* prompts = installPrompts(w);
        settle(w);
        w.document.open("d1", fetchedDiagram(""));
        // The folder does not exist, so the write fails. The failure must reach the status label
        // rather than pass silently.
        prompts->fileAnswer = dir.filePath("missing-folder/a.png");
        w.exportImage("png");
        QTRY_COMPARE(w.statusLabel->text(), QString("Export failed"));
    }

    void exportDrawio()
    {
        MainWindow w;
        ScriptedPrompts* prompts = installPrompts(w);
        settle(w);
        w.document.open("d1", fetchedDiagram("Flow"));
        // Node "a" is a diamond and the other two use the default shape.
        const QJsonArray nodes { testNode("a", 10, 10, "diamond"), testNode("b", 300, 10),
            testNode("c", 10, 300) };
        QJsonArray edges;
        // Every arrow and dash style, each edge between its own pair of ends.
        const QStringList arrows { "end", "both", "none" };
        const QStringList dashes { "solid", "dashed", "dotted" };
        QStringList expected;
        for (const QString& arrow : arrows)
            for (const QString& dash : dashes) {
                const QString id = arrow + "-" + dash;
                const QString from = dash == "dotted" ? "c" : "a";
                edges.append(QJsonObject {
                    { "id", id }, { "from", from }, { "to", "b" }, { "arrow", arrow }, { "dash", dash } });
                expected << id + " " + from + "->b endArrow=" + (arrow == "none" ? "none" : "classic")
                        + (arrow == "both" ? " start" : "") + " dashed=" + (dash == "solid" ? "0" : "1");
            }
        w.document.diagram().load(nodes, edges);
        prompts->fileAnswer = dir.filePath("flow.drawio");
        w.exportDrawio();
        QTRY_COMPARE(prompts->asked, QStringList { "Export .drawio|Flow.drawio|Draw.io (*.drawio)" });
        QTRY_COMPARE(w.statusLabel->text(), QString("Exported .drawio"));

        QFile file(prompts->fileAnswer);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // Starting straight with "<mxfile" rules out a UTF-8 byte-order mark in front.
        QVERIFY(bytes.startsWith("<mxfile")); // UTF-8 without a byte-order mark
        QXmlStreamReader xml(bytes);
        QStringList vertices, edgeCells;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("mxCell"))
                continue;
            const QXmlStreamAttributes a = xml.attributes();
            if (a.value("vertex") == QLatin1String("1"))
                vertices << a.value("id").toString();
            if (a.value("edge") == QLatin1String("1")) {
                const QString style = a.value("style").toString();
                // Rebuilds the same line from each edge cell. This assumes endArrow is the style's
                // first entry, and cuts the dashed= entry out wherever it appears.
                edgeCells << a.value("id").toString() + " " + a.value("source").toString() + "->"
                        + a.value("target").toString() + " " + style.section(';', 0, 0)
                        + (style.contains("startArrow=classic") ? " start" : "") + " "
                        + style.mid(style.indexOf("dashed=")).section(';', 0, 0);
            }
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(vertices, QStringList({ "a", "b", "c" }));
        QCOMPARE(edgeCells, expected);

        // A missing folder makes the write fail, and the failure is reported.
        prompts->fileAnswer = dir.filePath("no-such-folder/x.drawio");
        w.exportDrawio();
        QTRY_COMPARE(w.statusLabel->text(), QString("Export failed"));
    }

    void accessibleNames_data()
    {
        QTest::addColumn<FindControl>("control");
        // For the account menu row, child 0 is the menu's first accessible item, its header.
        QTest::addColumn<int>("child"); // -1: the control itself; else its accessible child
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        // Finds the nth palette button (counting from 0) with the given tooltip. seen++ counts
        // only matching buttons, so nth = 1 is the second "Switch".
        const auto palette = [this](const QString& tip, int nth) {
            return FindControl([this, tip, nth](MainWindow& w) -> QWidget* {
                int seen = 0;
                for (QToolButton* b : paletteButtons(w))
                    if (b->toolTip() == tip && seen++ == nth)
                        return b;
                return nullptr;
            });
        };
        const auto coloured = [](const QString& colour) {
            return FindControl([colour](MainWindow& w) { return buttonColoured(w, colour); });
        };
        // Looks inside the LoginDialog that accessibleNames creates before it calls the finder.
        // Without that dialog, findChild would return null.
        const auto loginField = [](const QString& objectName) {
            return FindControl([objectName](MainWindow& w) -> QWidget* {
                return w.findChild<LoginDialog*>()->findChild<QLineEdit*>(objectName);
            });
        };
        // The first button of any kind whose text matches exactly.
        const auto withText = [](const QString& text) {
            return FindControl([text](MainWindow& w) -> QWidget* {
                for (QAbstractButton* b : w.findChildren<QAbstractButton*>())
                    if (b->text() == text)
                        return b;
                return nullptr;
            });
        };
        // The first widget whose accessible name matches. The "Theme: Teal", "Shapes" and
        // "Flowchart" rows rely on this.
        const auto named = [](const QString& name) {
            return FindControl([name](MainWindow& w) -> QWidget* {
                for (QWidget* widget : w.findChildren<QWidget*>())
                    if (widget->accessibleName() == name)
                        return widget;
                return nullptr;
            });
        };
        const FindControl account = [](MainWindow& w) {
            auto* bar = w.findChild<QToolBar*>();
            return bar->widgetForAction(bar->actions().last());
        };
        const FindControl accountMenu
            = [account](MainWindow& w) -> QWidget* { return qobject_cast<QToolButton*>(account(w))->menu(); };
        const QString forConnector = "Applies to the selected connector";
        const QString placesShape = "Places this shape on the canvas";
        const int button = QAccessible::Button;
        QTest::newRow("title") << FindControl([](MainWindow& w) { return w.titleEdit; }) << -1
                               << int(QAccessible::EditableText) << "Diagram title"
                               << "Diagram title";
        QTest::newRow("File") << withText("File ▾") << -1 << int(QAccessible::ButtonMenu) << "File"
                              << "";
        QTest::newRow("Export / Print")
            << withText("Export / Print ▾") << -1 << int(QAccessible::ButtonMenu) << "Export / Print"
            << "";
        QTest::newRow("account") << account << -1 << int(QAccessible::ButtonMenu) << "Account: Ada Lovelace"
                                 << "Account";
        QTest::newRow("account menu header")
            << accountMenu << 0 << int(QAccessible::MenuItem) << "Ada Lovelace, %email, Personal"
            << "";
        QTest::newRow("theme colour") << named("Theme: Teal") << -1 << button << "Theme: Teal"
                                      << "Teal";
        QTest::newRow("new diagram") << withText("+ New diagram") << -1 << button << "New diagram"
                                     << "";
        QTest::newRow("diagram list") << FindControl([](MainWindow& w) { return w.diagramList; }) << -1
                                      << int(QAccessible::List) << "Diagrams"
                                      << "Choosing a diagram opens it";
        QTest::newRow("connect mode")
            << withText("↔ Connect mode") << -1 << int(QAccessible::CheckBox) << "Connect mode"
            << "While on, choosing one shape and then another connects them";
        QTest::newRow("shapes") << named("Shapes") << -1 << int(QAccessible::Client) << "Shapes"
                                << "";
        QTest::newRow("shape group") << named("Flowchart") << -1 << int(QAccessible::Client) << "Flowchart"
                                     << "";
        QTest::newRow("palette, unique label")
            << palette("Process", 0) << -1 << button << "Process" << placesShape;
        // Tooltips shared by several palette buttons get the category in brackets, while unique
        // ones such as Process keep the bare name.
        QTest::newRow("palette, label repeated")
            << palette("Data", 0) << -1 << button << "Data (Flowchart)" << placesShape;
        QTest::newRow("palette, second Switch")
            << palette("Switch", 1) << -1 << button << "Switch (Network)" << placesShape;
        QTest::newRow("fill") << coloured("#dbeafe") << -1 << button << "Fill: light blue"
                              << "Fills the selected shape";
        QTest::newRow("end arrow") << withText("→") << -1 << button << "Connector: arrow at end"
                                   << forConnector;
        QTest::newRow("both arrows") << withText("↔") << -1 << button << "Connector: arrows at both ends"
                                     << forConnector;
        QTest::newRow("no arrow") << withText("—") << -1 << button << "Connector: no arrow" << forConnector;
        QTest::newRow("dotted") << withText("Dot") << -1 << button << "Connector: dotted line"
                                << forConnector;
        QTest::newRow("connector colour")
            << coloured("#ea6b22") << -1 << button << "Connector colour: orange" << forConnector;
        QTest::newRow("delete") << withText("Delete selected") << -1 << button << "Delete selected"
                                << "";
        QTest::newRow("canvas")
            << FindControl([](MainWindow& w) { return w.canvas; }) << -1 << int(QAccessible::Canvas)
            << "Diagram canvas"
            << "Tab and Shift+Tab select the next and previous shape, top to bottom and left to "
               "right; past the last or first shape they move on to the next control, and "
               "Ctrl+Tab or Ctrl+Shift+Tab leave the canvas at once. Enter edits the selected "
               "shape's text, or places the shape chosen in the palette at the centre of the "
               "view. C starts a connector at the selected shape: Tab to its end, Enter to "
               "connect, Escape to cancel. Arrow keys move the selected shape, Delete deletes "
               "it.";
        QTest::newRow("status bar") << FindControl([](MainWindow& w) { return w.statusBar(); }) << -1
                                    << int(QAccessible::StatusBar) << "Status"
                                    << "";
        QTest::newRow("sign-in e-mail")
            << loginField("emailEdit") << -1 << int(QAccessible::EditableText) << "Work email"
            << "Work email";
        QTest::newRow("sign-in password")
            << loginField("passwordEdit") << -1 << int(QAccessible::EditableText) << "Password"
            << "Password";
    }

    void accessibleNames()
    {
        QFETCH(FindControl, control);
        QFETCH(int, child);
        QFETCH(int, role);
        QFETCH(QString, name);
        QFETCH(QString, description);
        MainWindow w;
        settle(w);
        // The dialog is parented to the window, so the login-field finders reach it through w and
        // the window deletes it.
        new LoginDialog(&w);
        QWidget* found = control(w);
        QVERIFY(found);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(found);
        // Switches to the requested accessible child when the row asks for one.
        if (child >= 0)
            face = face->child(child);
        QVERIFY(face);
        name.replace("%email", Session::accountEmail);
        // Polled, because names built from account details change once those details arrive.
        QTRY_COMPARE(face->text(QAccessible::Name), name); // the account's details arrive from the service
        QCOMPARE(int(face->role()), role);
        QCOMPARE(face->text(QAccessible::Description), description);
    }

    void printToPdf()
    {
        MainWindow w;
        ScriptedPrompts* prompts = installPrompts(w);
        settle(w);
        w.document.open("d1", fetchedDiagram(""));
        w.document.diagram().load({ testNode("a", 10, 10) }, {});
        // printTo names the PDF the scripted print dialog should print into. With accept false the
        // dialog is cancelled, so no file may appear and no status is posted.
        prompts->printTo = dir.filePath("out.pdf");
        prompts->accept = false;
        w.printDiagram();
        QVERIFY(!QFile::exists(prompts->printTo));
        QTRY_VERIFY(w.statusLabel->text().isEmpty());

        prompts->accept = true;
        w.printDiagram();
        QTRY_COMPARE(w.statusLabel->text(), QString("Sent to printer"));
        QFile pdf(prompts->printTo);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        const QByteArray bytes = pdf.readAll();
        QVERIFY(bytes.startsWith("%PDF"));
        // Counts page objects by "/Type /Page" followed by a newline, carriage return or space.
        // This leaves out "/Type /Pages", the page tree, so exactly one page was printed.
        QCOMPARE(
            bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "), 1);
    }
};

// Gives a shared test main a way to run this suite. QTest::qExec returns 0 when every test passed
// and non-zero otherwise.
int runMainWindowTests(int argc, char** argv)
{
    TestMainWindow suite;
    return QTest::qExec(&suite, argc, argv);
}

#include "tst_mainwindow.moc"
