#include "appfixture.h"
#include "mainwindow.h"

#include <QImage>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtMath>

namespace {

double luminance(const QColor& c)
{
    const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : qPow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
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
    const QRect inner = image.rect().adjusted(4, 4, -4, -4);
    QHash<QRgb, int> counts;
    for (int y = inner.top(); y <= inner.bottom(); ++y)
        for (int x = inner.left(); x <= inner.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb commonest = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(commonest))
            commonest = it.key();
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
    return nullptr;
}

// What the window shows where the button is: the bar's colour behind it included.
QImage onScreen(MainWindow& w, QWidget* control)
{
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
            b->setAttribute(Qt::WA_UnderMouse, true);
            b->showMenu();
        }
        if (shot.isNull())
            shot = onScreen(w, b);
        const Measured m = measure(shot);
        qInfo("%s on %s, %.2f:1", qPrintable(m.text.name()), qPrintable(m.background.name()), m.ratio);
        QVERIFY2(m.ratio >= minimum, qPrintable(QString::number(m.ratio)));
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
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QToolButton* b = barButton(w, button);
        const QPoint leftEdge(1, b->height() / 2);
        const QColor unfocused = onScreen(w, b).pixelColor(leftEdge);
        b->setFocus(Qt::TabFocusReason);
        QVERIFY(b->hasFocus());
        const QColor focused = onScreen(w, b).pixelColor(leftEdge);
        // A frame stands out from what was there before by at least 3:1, as controls' outlines must.
        QVERIFY2(contrast(focused, unfocused) >= 3.0, qPrintable(focused.name() + " / " + unfocused.name()));
    }
};

int runWindowAccessTests(int argc, char** argv)
{
    TestWindowAccess suite;
    return QTest::qExec(&suite, argc, argv);
}

#include "tst_windowaccess.moc"
