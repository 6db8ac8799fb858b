/*
 * Tests the canvas's accessibility interface: one child per node and connector, their names,
 * selection and focus states, screen rectangles, and the events sent to assistive technology.
 * recordEvent, installed as the update handler in initTestCase, turns each event into a short
 * string in g_told, and the tests compare those strings with what they expect. childrenFollowEdits
 * runs each table row's action on a fresh ScriptedCanvas loaded with a start node, a decision and
 * one connector, then checks both the events and the children. The handler and the platform's
 * accessibility must be switched on before any test runs and are switched off again in
 * cleanupTestCase.
 */
#include "canvastesting.h"

#include <QAccessible>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <functional>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

using CanvasAction = std::function<void(ScriptedCanvas&)>;
// Registered so that lambdas can be stored in a QTest data column.
Q_DECLARE_METATYPE(CanvasAction)

namespace {

// What assistive technology was told, as "<event> <name of its element>".
QStringList g_told;

void recordEvent(QAccessibleEvent* event)
{
    // Events of any other type are dropped; SelectionWithin is recorded as "selection cleared".
    static const QHash<QAccessible::Event, QString> kTold {
        { QAccessible::ObjectCreated, "created" },
        { QAccessible::ObjectDestroyed, "destroyed" },
        { QAccessible::ObjectReorder, "reorder" },
        { QAccessible::NameChanged, "name" },
        { QAccessible::LocationChanged, "location" },
        { QAccessible::Selection, "selected" },
        { QAccessible::SelectionWithin, "selection cleared" },
        { QAccessible::Focus, "focus" },
    };
    QAccessibleInterface* face = event->accessibleInterface();
    // The widget's own focus events are Qt's, not the canvas's.
    const bool widgetFocus = event->type() == QAccessible::Focus && face && face->object();
    if (!kTold.contains(event->type()) || widgetFocus)
        return;
    // A missing or invalid interface, as with a destroyed child, records the event word alone,
    // such as "destroyed".
    const QString name = face && face->isValid() ? face->text(QAccessible::Name) : QString();
    g_told << (name.isEmpty() ? kTold.value(event->type()) : kTold.value(event->type()) + " " + name);
}

// Every child of the canvas's interface: its name, "*" when selected, "!" when focused.
QStringList accessibleChildren(DrawCanvas& canvas)
{
    QAccessibleInterface* sheet = QAccessible::queryAccessibleInterface(&canvas);
    QStringList seen;
    // Children are listed in index order; the tests expect nodes first, then connectors.
    for (int i = 0; i < sheet->childCount(); ++i) {
        QAccessibleInterface* child = sheet->child(i);
        const QAccessible::State state = child->state();
        seen << child->text(QAccessible::Name) + (state.selected ? "*" : "") + (state.focused ? "!" : "");
    }
    return seen;
}

void loadStartAndDecision(TestCanvas& canvas)
{
    // Start sits at (100, 100) with the default 120 by 64 size; the decision has no text, and the
    // tests expect it to be named "Decision" after its shape.
    QJsonObject start = node("a", 100, 100);
    start.insert("text", "Start");
    QJsonObject decision = node("b", 400, 100);
    decision.insert("shape", "diamond");
    canvas.diagram().load(array({ start, decision }), array({ edge("e", "a", "b") }));
}

} // namespace

class AccessibleTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Events reach the handler only while the platform's accessibility is on, as it is
        // once a screen reader listens; the offscreen platform has it off.
        QAccessible::installUpdateHandler(recordEvent);
        QPlatformAccessibility* platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
        QVERIFY(platform);
        platform->setActive(true);
    }

    void cleanupTestCase()
    {
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(false);
        QAccessible::installUpdateHandler(nullptr);
    }

    void childrenFollowEdits_data()
    {
        QTest::addColumn<CanvasAction>("action");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QStringList>("told");
        const QStringList before { "Start", "Decision", "Connector from Start to Decision" };
        // The baseline row: doing nothing must send no events and leave the children as loaded.
        QTest::newRow("nothing") << CanvasAction([](ScriptedCanvas&) {}) << before << QStringList();
        QTest::newRow("place a shape") << CanvasAction([](ScriptedCanvas& c) {
            c.pendingShape = "ellipse";
            // The new ellipse becomes the third child, after the nodes and before the connector,
            // and is both created and selected.
            QTest::mouseClick(&c, Qt::LeftButton, {}, QPoint(300, 400));
        }) << QStringList { "Start", "Decision", "Ellipse*", "Connector from Start to Decision" }
                                       << QStringList { "created Ellipse", "selected Ellipse" };
        QTest::newRow("delete a node with its connector") << CanvasAction([](ScriptedCanvas& c) {
            c.selNode = 0;
            c.deleteSelected();
        }) << QStringList { "Decision" } << QStringList { "destroyed", "destroyed", "selection cleared" };
        QTest::newRow("undo the delete") << CanvasAction([](ScriptedCanvas& c) {
            c.selNode = 0;
            c.deleteSelected();
            // Cleared so that only the undo's events are compared.
            g_told.clear();
            c.undo();
        }) << before << QStringList { "created Start", "created Connector from Start to Decision" };
        QTest::newRow("connect") << CanvasAction([](ScriptedCanvas& c) {
            c.connectMode = true;
            // In connect mode the first click lands inside the decision (400 to 520 across) and
            // the second inside Start, giving a connector from Decision to Start.
            QTest::mouseClick(&c, Qt::LeftButton, {}, QPoint(450, 130));
            QTest::mouseClick(&c, Qt::LeftButton, {}, QPoint(150, 130));
        }) << before + QStringList { "Connector from Decision to Start" }
                                 << QStringList { "created Connector from Decision to Start" };
        QTest::newRow("rename") << CanvasAction([](ScriptedCanvas& c) {
            c.selNode = 0;
            c.answer = "Begin";
            // Return on a selected node opens the text editor, which ScriptedCanvas answers with
            // "Begin"; the renamed node also reports a new location, and the connector reports its
            // new name.
            QTest::keyClick(&c, Qt::Key_Return);
        }) << QStringList { "Begin*", "Decision", "Connector from Begin to Decision" }
                                << QStringList { "name Begin", "location Begin",
                                       "name Connector from Begin to Decision" };
        QTest::newRow("another document") << CanvasAction([](ScriptedCanvas& c) {
            // Loading another document replaces every child with a single reorder event; the
            // untitled node is expected to be named "Process".
            c.loadDocument(QJsonObject { { "nodes", array({ node("x", 0, 0) }) } });
        }) << QStringList { "Process" } << QStringList { "reorder" };
    }

    void childrenFollowEdits()
    {
        QFETCH(CanvasAction, action);
        QFETCH(QStringList, after);
        QFETCH(QStringList, told);
        ScriptedCanvas canvas;
        loadStartAndDecision(canvas);
        accessibleChildren(canvas); // a screen reader has read the canvas once
        // Drops the events from that first read so that only the action's events are compared.
        g_told.clear();
        action(canvas);
        QCOMPARE(g_told, told);
        QCOMPARE(accessibleChildren(canvas), after);
    }

    void statesAndPlaces()
    {
        QScrollArea area;
        // The scroll area owns the canvas once setWidget is called.
        auto* canvas = new TestCanvas;
        area.setWidget(canvas);
        area.resize(500, 400);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        loadStartAndDecision(*canvas);
        QAccessibleInterface* sheet = QAccessible::queryAccessibleInterface(canvas);
        QCOMPARE(sheet->role(), QAccessible::Canvas);
        QCOMPARE(sheet->childCount(), 3);
        QCOMPARE(sheet->child(0)->role(), QAccessible::Graphic);
        QCOMPARE(sheet->child(2)->role(), QAccessible::Graphic);
        QCOMPARE(sheet->indexOfChild(sheet->child(2)), 2);
        QCOMPARE(sheet->child(1)->parent(), sheet);
        QVERIFY(sheet->child(0)->state().selectable);

        canvas->zoomBy(2);
        area.horizontalScrollBar()->setValue(100);
        // At zoom 2, Start at (100, 100), 120 by 64 becomes (200, 200), 240 by 128 in the canvas's
        // own coordinates; mapToGlobal follows the canvas as the scroll bar moves it.
        const QRect startOnScreen(canvas->mapToGlobal(QPoint(200, 200)), QSize(240, 128));
        QCOMPARE(sheet->child(0)->rect(), startOnScreen);
        QCOMPARE(sheet->childAt(startOnScreen.center().x(), startOnScreen.center().y()), sheet->child(0));

        canvas->setFocus();
        // Waits until the focus event has been delivered.
        QTRY_VERIFY(canvas->hasFocus());
        g_told.clear();
        // Tab selects and focuses the first node, which shows as "Start*!".
        QTest::keyClick(canvas, Qt::Key_Tab);
        QCOMPARE(accessibleChildren(*canvas),
            QStringList({ "Start*!", "Decision", "Connector from Start to Decision" }));
        QCOMPARE(sheet->focusChild(), sheet->child(0));
        QTest::keyClick(canvas, Qt::Key_Tab);
        // A second Tab moves selection and focus to Decision, and Escape clears the selection,
        // giving the five events compared below.
        QTest::keyClick(canvas, Qt::Key_Escape);
        QCOMPARE(g_told,
            QStringList({ "selected Start", "focus Start", "selected Decision", "focus Decision",
                "selection cleared" }));
        QCOMPARE(sheet->focusChild(), nullptr);
    }

    void childrenGoWithTheirCanvas()
    {
        // Left without a parent so that deleting it by hand can be tested.
        auto* canvas = new TestCanvas;
        loadStartAndDecision(*canvas);
        const QAccessible::Id id
            = QAccessible::uniqueId(QAccessible::queryAccessibleInterface(canvas)->child(0));
        QVERIFY(QAccessible::accessibleInterface(id));
        delete canvas;
        // Once the canvas is gone, its child's id no longer resolves to an interface.
        QCOMPARE(QAccessible::accessibleInterface(id), nullptr);
    }
};

int runAccessibleTests(int argc, char** argv)
{
    AccessibleTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_accessible.moc"
