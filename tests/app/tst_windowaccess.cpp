/*
 * Checks the main window's accessibility against a signed-in user: the contrast of tool bar
 * buttons in each interaction state, the Tab order as a screen reader would name it, keyboard
 * activation of buttons, the announcement of status changes, readability under a dark palette, and
 * visible focus frames. Each test builds a fresh MainWindow, lets settle() bring it to rest, shows
 * it and waits for it before touching controls. Colour checks grab the window's pixels with
 * onScreen() and pass them to measure(), which finds background and text colours and their
 * contrast ratio through luminance() and contrast().
 */
#include "appfixture.h"
#include "drawcanvas.h"
#include "mainwindow.h"
#include "session.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtGui/private/qguiapplication_p.h>
#include <QtMath>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

namespace {

double luminance(const QColor& c)
{
    // Undoes the sRGB transfer curve so the channels add up linearly; 0.04045 is where the
    // straight segment meets the power curve.
    const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : qPow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    // The ratio runs from 1 (same colour) to 21; black on white gives (1 + 0.05) / (0 + 0.05) =
    // 21.
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// Text against its background as rendered: the background is the commonest colour inside the
// button (frames at the edge left out), the text the pixel that stands out most from it. Glyph
// edges are blended, so this never reads more contrast than the text really has.
struct Measured {
    QColor text;
    QColor background;
    double ratio;
};

Measured measure(const QImage& image)
{
    // Four pixels are cut from every side so borders and frames do not compete for the commonest
    // colour; an image 8 pixels or less across leaves nothing to count.
    const QRect inner = image.rect().adjusted(4, 4, -4, -4);
    QHash<QRgb, int> counts;
    for (int y = inner.top(); y <= inner.bottom(); ++y)
        for (int x = inner.left(); x <= inner.right(); ++x)
            ++counts[image.pixel(x, y)];
    // counts.value() of an absent key is 0, so the first colour with any pixels replaces the
    // start; on ties the one met first in hash order stays.
    QRgb commonest = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(commonest))
            commonest = it.key();
    // Starting text at the background colour with ratio 1 means a uniform area reports 1:1 rather
    // than failing to find text.
    Measured m { QColor(commonest), QColor(commonest), 1.0 };
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double ratio = contrast(QColor(it.key()), m.background);
        if (ratio > m.ratio)
            m = { QColor(it.key()), m.background, ratio };
    }
    return m;
}

// A menu button of the tool bar by its label, or the account button ("account").
QToolButton* barButton(MainWindow& w, const QString& text)
{
    auto* bar = w.findChild<QToolBar*>();
    if (text == "account")
        return qobject_cast<QToolButton*>(bar->widgetForAction(bar->actions().last()));
    for (QToolButton* b : bar->findChildren<QToolButton*>())
        if (b->text() == text)
            return b;
    // Callers that need a button check for this null before using it.
    return nullptr;
}

// What the window shows where the button is: the bar's colour behind it included.
QImage onScreen(MainWindow& w, QWidget* control)
{
    // Grabbing the window region rather than the button itself keeps the bar's painted background
    // behind a transparent button.
    return w.grab(QRect(control->mapTo(&w, QPoint()), control->size())).toImage();
}

} // namespace

class TestWindowAccess : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { signInFreshUser(); }

    void toolbarContrast_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("state");
        QTest::addColumn<double>("minimum");
        // Three buttons by five states give fifteen rows: "normal" needs 3:1, every other state
        // 4.5:1.
        for (const char* button : { "File ▾", "Export / Print ▾", "account" }) {
            // At rest the label is the bar's own white on orange, kept as the product draws it.
            QTest::newRow(qPrintable(QString("%1, normal").arg(button))) << button << "normal" << 3.0;
            for (const char* state : { "hovered", "pressed", "menu open", "after the menu" })
                QTest::newRow(qPrintable(QString("%1, %2").arg(button, state))) << button << state << 4.5;
        }
    }

    void toolbarContrast()
    {
        QFETCH(QString, button);
        QFETCH(QString, state);
        QFETCH(double, minimum);
        MainWindow w;
        settle(w);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QToolButton* b = barButton(w, button);
        QVERIFY(b);
        QImage shot;
        if (state == "hovered")
            b->setAttribute(Qt::WA_UnderMouse, true);
        if (state == "pressed")
            b->setDown(true);
        if (state == "menu open" || state == "after the menu") {
            // The menu runs its own loop; the button is looked at while it is up. Its closing
            // leaves the button believing the pointer is still over it.
            QTimer::singleShot(0, b, [&] {
                if (state == "menu open")
                    shot = onScreen(w, b);
                b->menu()->close();
            });
            // Set before the menu opens so that, for "after the menu", the button still counts as
            // under the pointer once it closes.
            b->setAttribute(Qt::WA_UnderMouse, true);
            b->showMenu();
        }
        // Only "menu open" fills the shot inside the loop; every other state grabs here.
        if (shot.isNull())
            shot = onScreen(w, b);
        const Measured m = measure(shot);
        qInfo("%s on %s, %.2f:1", qPrintable(m.text.name()), qPrintable(m.background.name()), m.ratio);
        QVERIFY2(m.ratio >= minimum, qPrintable(QString::number(m.ratio)));
    }

    void tabWalksTheWindow()
    {
        MainWindow w;
        settle(w);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.titleEdit->setFocus(Qt::TabFocusReason);
        // What a screen reader says at each stop, runs of alike buttons counted.
        QStringList stops;
        int run = 0;
        // 200 steps bound the walk if focus cycles without reaching the canvas; the comparison
        // then fails.
        for (int step = 0; step < 200; ++step) {
            QWidget* focused = QApplication::focusWidget();
            QString name = QAccessible::queryAccessibleInterface(focused)->text(QAccessible::Name);
            // Shape palette buttons are recognised by their 44 × 30 icon size and collapsed into
            // one name, whatever each is called.
            if (auto* b = qobject_cast<QToolButton*>(focused); b && b->iconSize() == QSize(44, 30))
                name = "shape";
            // Keeps only the text before the first colon, so names differing after it count as
            // one.
            name = name.section(':', 0, 0);
            if (!stops.isEmpty() && stops.last() == name)
                ++run;
            else {
                // A run is written only when a different name follows: three "Fill" stops then
                // "Connector" turn the last entry into "Fill ×3".
                if (run)
                    stops.last() += QString(" ×%1").arg(run + 1);
                run = 0;
                stops << name;
            }
            // Checked after recording so the canvas is the last stop.
            if (focused == w.canvas)
                break;
            QTest::keyClick(focused, Qt::Key_Tab);
        }
        QCOMPARE(stops,
            QStringList({ "Diagram title", "File", "Export / Print", "Account", "New diagram", "Diagrams",
                "Connect mode", "shape ×104", "Fill ×7", "Connector ×6", "Straight", "No head ×2", "Connector colour ×6",
                "Delete selected", "Diagram canvas" }));
    }

    void keyboardPressesButtons_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("key");
        QTest::newRow("File, Space") << "File ▾" << int(Qt::Key_Space);
        QTest::newRow("File, Return") << "File ▾" << int(Qt::Key_Return);
        QTest::newRow("Export / Print, Enter") << "Export / Print ▾" << int(Qt::Key_Enter);
        QTest::newRow("Export / Print, Down") << "Export / Print ▾" << int(Qt::Key_Down);
        QTest::newRow("account, Down") << "account" << int(Qt::Key_Down);
        QTest::newRow("account, Return") << "account" << int(Qt::Key_Return);
        QTest::newRow("connect mode, Return") << "Connect mode" << int(Qt::Key_Return);
        QTest::newRow("shape, Enter") << "Process" << int(Qt::Key_Enter);
    }

    void keyboardPressesButtons()
    {
        QFETCH(QString, control);
        QFETCH(int, key);
        MainWindow w;
        settle(w);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QAbstractButton* button = barButton(w, control);
        // Only when barButton() found nothing, the first button whose accessible name matches is
        // used, as for "Connect mode" and "Process".
        for (QAbstractButton* b : w.findChildren<QAbstractButton*>())
            if (!button && b->accessibleName() == control)
                button = b;
        QVERIFY(button);
        button->setFocus(Qt::TabFocusReason);
        QWidget* popup = nullptr;
        // A menu runs its own loop: it is noted and closed from inside it.
        QTimer::singleShot(0, &w, [&popup] {
            popup = QApplication::activePopupWidget();
            if (popup)
                popup->close();
        });
        QTest::keyClick(button, Qt::Key(key));
        QCoreApplication::processEvents();
        if (auto* tool = qobject_cast<QToolButton*>(button); tool && tool->menu())
            QCOMPARE(popup, tool->menu());
        else if (control == "Connect mode")
            QVERIFY(w.canvas->connectMode);
        else
            QCOMPARE(w.canvas->pendingShape, QString("rect"));
    }

    void statusChangesAreAnnounced()
    {
        MainWindow w;
        ScriptedPrompts* prompts = installPrompts(w);
        settle(w);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Static because installUpdateHandler() takes a plain function pointer, so the handler
        // lambda cannot capture.
        static QStringList heard;
        heard.clear();
        // What the platform's accessibility bridge would be told: the status label's new name.
        // As when a screen reader listens: Qt tells nobody of changes otherwise.
        QPlatformAccessibility* bridge = QGuiApplicationPrivate::platformIntegration()->accessibility();
        QVERIFY(bridge);
        bridge->setActive(true);
        QAccessible::installUpdateHandler([](QAccessibleEvent* event) {
            if (event->type() == QAccessible::NameChanged)
                heard << event->accessibleInterface()->text(QAccessible::Name) + " | "
                        + event->accessibleInterface()->parent()->text(QAccessible::Name);
        });
        w.document.open("d1", fetchedDiagram(""));
        // A folder that does not exist makes the export fail.
        prompts->fileAnswer = QDir(QDir::tempPath()).filePath("no-such-folder-here/a.png");
        w.exportImage("png");
        // Uninstalled before QCOMPARE, which returns early on failure and would otherwise leave
        // the handler and active bridge for later tests.
        QAccessible::installUpdateHandler(nullptr);
        bridge->setActive(false);
        // Exactly one name change is expected: the label becoming "Export failed" under a parent
        // named "Status".
        QCOMPARE(heard, QStringList({ "Export failed | Status" }));
    }

    void readableOnADarkPalette_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("delete button") << "Delete selected";
        QTest::newRow("account e-mail") << "e-mail";
        QTest::newRow("theme caption") << "Theme";
    }

    void readableOnADarkPalette()
    {
        QFETCH(QString, control);
        const QPalette light = QApplication::palette();
        QPalette dark;
        for (auto [role, colour] :
            { std::pair { QPalette::Window, "#353535" }, { QPalette::WindowText, "#ffffff" },
                { QPalette::Base, "#2a2a2a" }, { QPalette::Text, "#ffffff" }, { QPalette::Button, "#353535" },
                { QPalette::ButtonText, "#ffffff" } })
            dark.setColor(role, QColor(colour));
        // Set before the window is built so every widget is created under the dark palette.
        QApplication::setPalette(dark);
        MainWindow w;
        settle(w);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Initials "AL" on the account button mark that the account's details have arrived.
        QTRY_COMPARE(barButton(w, "account")->text(), QString("AL")); // the account's details have arrived
        QWidget* found = nullptr;
        for (QAbstractButton* b : w.findChildren<QAbstractButton*>())
            if (b->text() == control)
                found = b;
        // Labels are searched among the account button's children; "e-mail" matches whatever
        // Session::accountEmail holds.
        for (QLabel* label : barButton(w, "account")->findChildren<QLabel*>())
            if (label->text() == control || (control == "e-mail" && label->text() == Session::accountEmail))
                found = label;
        QVERIFY(found);
        // A label in a separate top-level window cannot be grabbed through the main window, so it
        // is grabbed on its own.
        const QImage shot = found->window() == &w ? onScreen(w, found) : found->grab().toImage();
        // Restored before any check so a failing assertion leaves the light palette for later
        // tests.
        QApplication::setPalette(light);
        const Measured m = measure(shot);
        qInfo("%s on %s, %.2f:1", qPrintable(m.text.name()), qPrintable(m.background.name()), m.ratio);
        QVERIFY2(m.ratio >= 4.5, qPrintable(QString::number(m.ratio)));
    }

    void focusFrameOnTheBar_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("File") << "File ▾";
        QTest::newRow("Export") << "Export / Print ▾";
        QTest::newRow("account") << "account";
    }

    void focusFrameOnTheBar()
    {
        QFETCH(QString, button);
        MainWindow w;
        settle(w);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QToolButton* b = barButton(w, button);
        // One pixel in from the left, halfway down, where a focus frame would be drawn.
        const QPoint leftEdge(1, b->height() / 2);
        const QColor unfocused = onScreen(w, b).pixelColor(leftEdge);
        b->setFocus(Qt::TabFocusReason);
        QVERIFY(b->hasFocus());
        const QColor focused = onScreen(w, b).pixelColor(leftEdge);
        // A frame stands out from what was there before by at least 3:1, as controls' outlines must.
        QTRY_VERIFY2(
            contrast(focused, unfocused) >= 3.0, qPrintable(focused.name() + " / " + unfocused.name()));
    }
};

int runWindowAccessTests(int argc, char** argv)
{
    TestWindowAccess suite;
    return QTest::qExec(&suite, argc, argv);
}

#include "tst_windowaccess.moc"
