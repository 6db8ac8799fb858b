#include "appfixture.h"
#include "drawcanvas.h"
#include "logindialog.h"
#include "mainwindow.h"
#include "session.h"
#include "stencilcatalogue.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QFile>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QXmlStreamReader>

// Finds one control of a window (and of the sign-in dialog the test opens over it).
using FindControl = std::function<QWidget*(MainWindow&)>;
Q_DECLARE_METATYPE(FindControl)

namespace {

QString accessibleName(QWidget* control)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
    return face ? face->text(QAccessible::Name) : QString();
}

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

    QList<QToolButton*> paletteButtons(MainWindow& w)
    {
        QList<QToolButton*> buttons;
        for (QToolButton* b : w.findChildren<QToolButton*>())
            if (!b->toolTip().isEmpty() && b->iconSize() == QSize(44, 30))
                buttons << b;
        return buttons;
    }

private slots:
    void initTestCase() { signInFreshUser(); }

    void frame()
    {
        MainWindow w;
        QCOMPARE(w.windowTitle(), QString("LumoraDraw"));
        QCOMPARE(w.size(), QSize(1220, 780));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* splitter = qobject_cast<QSplitter*>(w.centralWidget());
        QVERIFY(splitter);
        // 240 | 960; the panel keeps the width its palette needs.
        const QList<int> sizes = splitter->sizes();
        QCOMPARE(sizes.size(), 2);
        QVERIFY2(sizes[0] >= 240 && qAbs(sizes[1] - 960) <= 10,
            qPrintable(QString("%1 | %2").arg(sizes[0]).arg(sizes[1])));
        auto* area = qobject_cast<QScrollArea*>(splitter->widget(1));
        QVERIFY(area);
        QCOMPARE(area->widget(), w.canvas);
        QVERIFY(!area->widgetResizable());
        QCOMPARE(w.canvas->size(), QSize(1600, 1200));
        QCOMPARE(w.titleEdit->placeholderText(), QString("Diagram title"));
        QCOMPARE(w.titleEdit->width(), 240);
        // A light translucent field on the orange bar, not an opaque yellow one.
        const QPoint inField = w.titleEdit->mapTo(w.window(), QPoint(w.titleEdit->width() - 5, 5));
        const QColor field = w.grab().toImage().pixelColor(inField);
        QVERIFY2(field.red() > field.green() && field.green() > field.blue() && field.blue() > 40,
            qPrintable(field.name()));
        QVERIFY(w.statusLabel->text().isEmpty());
        QVERIFY(w.currentId.isEmpty());
        auto* bar = w.findChild<QToolBar*>();
        QCOMPARE(bar->windowTitle(), QString("top"));
        QVERIFY(!bar->isMovable());
    }

    void toolbarAndMenus()
    {
        MainWindow w;
        auto* bar = w.findChild<QToolBar*>();
        auto* account = qobject_cast<QToolButton*>(bar->widgetForAction(bar->actions().last()));
        QTRY_COMPARE(account->text(), QString("AL")); // the signed-in user's initials arrive
        // The name in the account menu stays dark: the bar's white label colour must not reach it.
        QLabel* name = nullptr;
        for (QLabel* l : account->findChildren<QLabel*>())
            if (l->text() == "Ada Lovelace")
                name = l;
        QVERIFY(name);
        name->ensurePolished();
        QVERIFY(name->palette().color(QPalette::WindowText).lightness() < 128);
        QStringList items;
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
                "Reset zoom", "-", "Undo", "Redo", "Version history…" }));
        QCOMPARE(entries("Export / Print ▾"),
            QStringList({ "Export PNG", "Export JPEG", "Export .drawio (Draw.io)", "Export .vsdx (Visio)",
                "-", "Import .vsdx (Visio)", "-", "Print…", "-", "Import draw.io…" }));

        // The zoom entries step the canvas and stop at its bounds, with no diagram open.
        QMenu* file = nullptr;
        for (QToolButton* b : bar->findChildren<QToolButton*>())
            if (b->text() == "File ▾")
                file = b->menu();
        auto trigger = [&](const QString& name) {
            for (QAction* a : file->actions())
                if (a->text() == name)
                    a->trigger();
        };
        for (int i = 0; i < 10; ++i)
            trigger("Zoom in");
        QCOMPARE(w.canvas->zoom, 4.0);
        trigger("Zoom out");
        QCOMPARE(w.canvas->size(), QSize(5333, 4000));
        trigger("Reset zoom");
        QCOMPARE(w.canvas->size(), QSize(1600, 1200));
        trigger("Rename…");
        trigger("Save a copy");
        trigger("LumoraDrive…");
        trigger("Version history…");
        QVERIFY(w.statusLabel->text().isEmpty());
    }

    void paletteFollowsCatalogue()
    {
        MainWindow w;
        QStringList headers;
        for (QLabel* l : w.findChildren<QLabel*>())
            if (l->styleSheet().startsWith("color:#94a3b8"))
                headers << l->text();
        QStringList expectedHeaders, expectedTips;
        for (const StencilCategory& c : stencilCategories()) {
            expectedHeaders << c.name.toUpper();
            for (const auto& item : c.items)
                expectedTips << item.second;
        }
        QCOMPARE(headers, expectedHeaders);
        QCOMPARE(headers.size(), 11);
        QVERIFY(headers.contains("CLOUD / AWS"));

        const QList<QToolButton*> buttons = paletteButtons(w);
        QStringList tips;
        QSet<QString> names;
        for (QToolButton* b : buttons) {
            tips << b->toolTip();
            names << accessibleName(b);
            QCOMPARE(b->size(), QSize(50, 38));
            QVERIFY(b->text().isEmpty());
        }
        QCOMPARE(tips, expectedTips);
        QCOMPARE(buttons.size(), 104);
        QCOMPARE(names.size(), 104); // a screen reader can tell every button apart
    }

    void paletteArmsCanvas()
    {
        MainWindow w;
        const QList<QToolButton*> buttons = paletteButtons(w);
        QSignalSpy changed(w.canvas, &DrawCanvas::changed);
        buttons[3]->click(); // Decision
        buttons[1]->click(); // Rounded: the last click wins
        QCOMPARE(w.canvas->pendingShape, QString("round"));
        QCOMPARE(w.canvas->cursor().shape(), Qt::CrossCursor);
        QCOMPARE(changed.count(), 0);
    }

    void connectToggle()
    {
        MainWindow w;
        QPushButton* toggle = nullptr;
        for (QPushButton* b : w.findChildren<QPushButton*>())
            if (b->text() == "↔ Connect mode")
                toggle = b;
        QVERIFY(toggle && toggle->isCheckable());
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
    }

    void styleButtons_data()
    {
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
        QToolButton* button = nullptr;
        for (QToolButton* b : w.findChildren<QToolButton*>())
            if (b->text() == styleOrText || b->styleSheet() == styleOrText)
                button = b;
        QVERIFY(button);
        w.canvas->diagram().load({ testNode("a", 0, 0), testNode("b", 300, 0) },
            { QJsonObject { { "id", "e" }, { "from", "a" }, { "to", "b" }, { "label", "" } } });
        QSignalSpy changed(w.canvas, &DrawCanvas::changed);

        button->click(); // nothing selected: nothing happens
        QCOMPARE(changed.count(), 0);
        QVERIFY(!w.canvas->diagram().edges().at(0).record().contains(key));

        w.canvas->selEdge = 0;
        button->click();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(w.canvas->diagram().edges().at(0).record().value(key).toString(), value);
    }

    void fillAndDelete()
    {
        MainWindow w;
        QToolButton* swatch = nullptr;
        for (QToolButton* b : w.findChildren<QToolButton*>())
            if (b->styleSheet().startsWith("QToolButton{background:#dcfce7;"))
                swatch = b;
        QVERIFY(swatch);
        QCOMPARE(swatch->size(), QSize(22, 22));
        QPushButton* remove = nullptr;
        for (QPushButton* b : w.findChildren<QPushButton*>())
            if (b->text() == "Delete selected")
                remove = b;
        QVERIFY(remove);

        w.canvas->diagram().load({ testNode("a", 0, 0) }, {});
        QSignalSpy changed(w.canvas, &DrawCanvas::changed);
        swatch->click();
        remove->click();
        QCOMPARE(changed.count(), 0);
        QCOMPARE(w.canvas->diagram().nodes().size(), 1);

        w.canvas->selNode = 0;
        swatch->click();
        QCOMPARE(w.canvas->diagram().nodes().at(0).record().value("fill").toString(), QString("#dcfce7"));
        remove->click();
        QCOMPARE(w.canvas->diagram().nodes().size(), 0);
        QCOMPARE(changed.count(), 2);
    }

    void commandsNeedAnOpenDiagram()
    {
        MainWindow w;
        ScriptedPrompts* prompts = installPrompts(w);
        prompts->fileAnswer = dir.filePath("never.png");
        w.exportImage("png");
        w.exportDrawio();
        w.printDiagram();
        QVERIFY(prompts->asked.isEmpty());
        QVERIFY(!QFile::exists(prompts->fileAnswer));
    }

    void exportImage_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("zoomSteps");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("expectedFormat");
        QTest::addColumn<QSize>("expectedSize");
        QTest::newRow("png at zoom 1") << "png" << 0 << "a.png" << QByteArray("png") << QSize(1600, 1200);
        QTest::newRow("jpeg under a png name")
            << "jpg" << 0 << "b.png" << QByteArray("jpeg") << QSize(1600, 1200);
        QTest::newRow("png at zoom 2") << "png" << 1 << "c.png" << QByteArray("png") << QSize(3200, 2400);
    }

    void exportImage()
    {
        QFETCH(QString, format);
        QFETCH(int, zoomSteps);
        QFETCH(QString, fileName);
        QFETCH(QByteArray, expectedFormat);
        QFETCH(QSize, expectedSize);
        MainWindow w;
        ScriptedPrompts* prompts = installPrompts(w);
        w.currentId = "d1";
        w.currentTitle = "";
        if (zoomSteps)
            w.canvas->zoomBy(2.0);
        w.canvas->diagram().load({ testNode("a", 100, 100) }, {});
        w.canvas->selNode = 0;
        prompts->fileAnswer = dir.filePath(fileName);
        w.exportImage(format);

        const QString ext = format == "jpg" ? "jpg" : "png";
        QCOMPARE(prompts->asked,
            QStringList { "Export|diagram." + ext + "|" + (ext == "jpg" ? "JPEG (*.jpg)" : "PNG (*.png)") });
        QCOMPARE(w.statusLabel->text(), "Exported " + ext);
        QImageReader reader(prompts->fileAnswer);
        reader.setDecideFormatFromContent(true);
        QCOMPARE(reader.format(), expectedFormat);
        const QImage image = reader.read();
        QCOMPARE(image.size(), expectedSize);
        // The dashed selection frame runs in the brand orange 3 units left of the node's box.
        if (expectedFormat == "jpeg")
            return; // lossy: the thin dashes blur
        const int z = expectedSize.width() / 1600;
        int orange = 0;
        for (int y = 100 * z; y < 160 * z; ++y) {
            const QColor c = image.pixelColor(97 * z, y);
            orange += c.red() > 180 && c.green() < 160 && c.blue() < 120;
        }
        QVERIFY2(orange > 10 * z, qPrintable(QString::number(orange)));
    }

    void exportImageFailureIsReported()
    {
        MainWindow w;
        ScriptedPrompts* prompts = installPrompts(w);
        w.currentId = "d1";
        prompts->fileAnswer = dir.filePath("missing-folder/a.png");
        w.exportImage("png");
        QCOMPARE(w.statusLabel->text(), QString("Export failed"));
    }

    void exportDrawio()
    {
        MainWindow w;
        ScriptedPrompts* prompts = installPrompts(w);
        w.currentId = "d1";
        w.currentTitle = "Flow";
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
        w.canvas->diagram().load(nodes, edges);
        prompts->fileAnswer = dir.filePath("flow.drawio");
        w.exportDrawio();
        QCOMPARE(prompts->asked, QStringList { "Export .drawio|Flow.drawio|Draw.io (*.drawio)" });
        QCOMPARE(w.statusLabel->text(), QString("Exported .drawio"));

        QFile file(prompts->fileAnswer);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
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
                edgeCells << a.value("id").toString() + " " + a.value("source").toString() + "->"
                        + a.value("target").toString() + " " + style.section(';', 0, 0)
                        + (style.contains("startArrow=classic") ? " start" : "") + " "
                        + style.mid(style.indexOf("dashed=")).section(';', 0, 0);
            }
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(vertices, QStringList({ "a", "b", "c" }));
        QCOMPARE(edgeCells, expected);

        prompts->fileAnswer = dir.filePath("no-such-folder/x.drawio");
        w.exportDrawio();
        QCOMPARE(w.statusLabel->text(), QString("Export failed"));
    }

    void accessibleNames_data()
    {
        QTest::addColumn<FindControl>("control");
        QTest::addColumn<int>("child"); // -1: the control itself; else its accessible child
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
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
        const auto loginField = [](const QString& objectName) {
            return FindControl([objectName](MainWindow& w) -> QWidget* {
                return w.findChild<LoginDialog*>()->findChild<QLineEdit*>(objectName);
            });
        };
        const auto withText = [](const QString& text) {
            return FindControl([text](MainWindow& w) -> QWidget* {
                for (QAbstractButton* b : w.findChildren<QAbstractButton*>())
                    if (b->text() == text)
                        return b;
                return nullptr;
            });
        };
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
        new LoginDialog(&w);
        QWidget* found = control(w);
        QVERIFY(found);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(found);
        if (child >= 0)
            face = face->child(child);
        QVERIFY(face);
        name.replace("%email", Session::accountEmail);
        QTRY_COMPARE(face->text(QAccessible::Name), name); // the account's details arrive from the service
        QCOMPARE(int(face->role()), role);
        QCOMPARE(face->text(QAccessible::Description), description);
    }

    void printToPdf()
    {
        MainWindow w;
        ScriptedPrompts* prompts = installPrompts(w);
        w.currentId = "d1";
        w.canvas->diagram().load({ testNode("a", 10, 10) }, {});
        prompts->printTo = dir.filePath("out.pdf");
        prompts->accept = false;
        w.printDiagram();
        QVERIFY(!QFile::exists(prompts->printTo));
        QVERIFY(w.statusLabel->text().isEmpty());

        prompts->accept = true;
        w.printDiagram();
        QCOMPARE(w.statusLabel->text(), QString("Sent to printer"));
        QFile pdf(prompts->printTo);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        const QByteArray bytes = pdf.readAll();
        QVERIFY(bytes.startsWith("%PDF"));
        QCOMPARE(
            bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "), 1);
    }
};

int runMainWindowTests(int argc, char** argv)
{
    TestMainWindow suite;
    return QTest::qExec(&suite, argc, argv);
}

#include "tst_mainwindow.moc"
