/*
 * Tests the canvas's sheet, the drawing area that starts at 0,0 with a size of 1600 by 1200 and
 * grows in steps to hold the content, together with zooming, panning and export. Most view tests
 * put a TestCanvas inside ScrolledCanvas, whose viewport is exactly kView. They convert between
 * viewport points and canvas units through the canvas's position and toCanvas. The zoom tests
 * compute their expectations with the same fitZoom that fitZoom checks row by row, so the two must
 * agree. The export tests build a DiagramExport from the loaded diagram and check bounds, raster
 * pixels, SVG structure, PDF page size and cancellation through the progress callback.
 */
#include "canvastesting.h"
#include "diagramexport.h"
#include "sheetbounds.h"

#include <QBuffer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSvgRenderer>
#include <QTest>
#include <QWheelEvent>
#include <QXmlStreamReader>

namespace {

// The viewport size in pixels; the fitted-zoom expectations use it as the view.
const QSize kView(800, 600);

// A canvas in a scroll area whose viewport shows kView pixels of it, as in the window.
struct ScrolledCanvas {
    QScrollArea area;
    // setWidget in the constructor hands this canvas to area, which then owns and deletes it.
    TestCanvas* canvas = new TestCanvas;

    ScrolledCanvas()
    {
        // The canvas keeps the size it gives itself instead of being stretched to fill the
        // viewport.
        area.setWidgetResizable(false);
        area.setFrameShape(QFrame::NoFrame);
        // With the bars always shown, the viewport does not resize when content starts or stops
        // overflowing.
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        area.setWidget(canvas);
        area.show();
        const QSize bars(
            area.verticalScrollBar()->sizeHint().width(), area.horizontalScrollBar()->sizeHint().height());
        // Adding the bars' thickness makes the viewport exactly kView.
        area.resize(kView + bars);
        QVERIFY(QTest::qWaitForWindowExposed(&area));
    }
    QWidget* viewport() { return area.viewport(); }
    QPoint scroll() const
    {
        return QPoint(area.horizontalScrollBar()->value(), area.verticalScrollBar()->value());
    }
    void setScroll(const QPoint& to)
    {
        area.horizontalScrollBar()->setValue(to.x());
        area.verticalScrollBar()->setValue(to.y());
    }
    // The canvas point shown at a point of the viewport.
    QPointF canvasAt(const QPointF& inView) { return canvas->toCanvas(inView - QPointF(canvas->pos())); }
    // Sends a mouse event at a point of the viewport, wherever the canvas has moved to.
    void mouse(QEvent::Type type, const QPointF& inView, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        const QPointF local = inView - QPointF(canvas->pos());
        // The local position is relative to the canvas and the global one comes from the viewport,
        // so both agree with where a real pointer would be.
        QMouseEvent event(type, local, viewport()->mapToGlobal(inView), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas, &event);
    }
};

QJsonObject diagramOf(const QJsonArray& nodes, const QJsonArray& edges = {})
{
    return QJsonObject { { "nodes", nodes }, { "edges", edges } };
}

// Content left of and above the origin and past the starting sheet's far corner.
QJsonObject spreadDiagram()
{
    // Nodes at -500,-400 and 1900,1400, each 100 square, so the content spans -500,-400 to
    // 2000,1500, the rectangle the fit tests expect.
    return diagramOf(array({ node("w", -500, -400, 100, 100), node("e", 1900, 1400, 100, 100) }),
        array({ edge("c", "w", "e") }));
}

// Checks both coordinates against tolerance; callers pass 1/zoom, which is one screen pixel in
// canvas units.
void verifyNear(const QPointF& actual, const QPointF& expected, double tolerance)
{
    QVERIFY2(
        std::abs(actual.x() - expected.x()) <= tolerance && std::abs(actual.y() - expected.y()) <= tolerance,
        qPrintable(QString("(%1, %2) instead of (%3, %4)")
                       .arg(actual.x())
                       .arg(actual.y())
                       .arg(expected.x())
                       .arg(expected.y())));
}

} // namespace

class SheetTest : public QObject {
    Q_OBJECT

private slots:
    void sheetCoversTheContent_data()
    {
        QTest::addColumn<QJsonArray>("nodes");
        QTest::addColumn<QRect>("sheet");
        // Content inside the starting sheet leaves it unchanged, even where it touches the edges.
        // Past it, for example, a node at -300,-50 minus the margin gives -420 and -170, rounded
        // out to -600 and -200.
        const QRect start(0, 0, 1600, 1200);
        QTest::newRow("empty") << QJsonArray() << start;
        QTest::newRow("inside, touching the origin") << array({ node("a", 0, 0) }) << start;
        QTest::newRow("up to the far corner") << array({ node("a", 1480, 1136) }) << start;
        // Beyond it, the margin of 120 rounded out to the next 200 units.
        QTest::newRow("left and above")
            << array({ node("a", -300, -50) }) << QRect(QPoint(-600, -200), QPoint(1599, 1199));
        // The node's right and bottom edges are 2000 and 1254; adding 120 gives 2120 and 1374,
        // rounded out to 2200 and 1400, so the inclusive QRect ends at 2199 and 1399.
        QTest::newRow("right and below")
            << array({ node("a", 1800, 1190, 200, 64) }) << QRect(QPoint(0, 0), QPoint(2199, 1399));
        // Only the sides the content passes grow: -80 minus 120 is exactly -200 on the left, while
        // the top stays at 0.
        QTest::newRow("both ways") << array({ node("a", -80, 10), node("b", 10, 1300) })
                                   << QRect(QPoint(-200, 0), QPoint(1599, 1599));
    }

    void sheetCoversTheContent()
    {
        QFETCH(QJsonArray, nodes);
        QFETCH(QRect, sheet);
        // The sheet is in canvas units, so it is the same at each zoom; the widget's size is the
        // sheet scaled by the zoom and truncated to whole pixels.
        for (double zoom : { 1.0, 0.5, 2.0 }) {
            TestCanvas canvas;
            canvas.setZoom(zoom);
            canvas.loadDocument(diagramOf(nodes));
            QCOMPARE(canvas.sheet(), sheet);
            QCOMPARE(canvas.size(), QSize(int(sheet.width() * zoom), int(sheet.height() * zoom)));
            // The sheet's top left is the widget's.
            QCOMPARE(canvas.toWidget(QPointF(sheet.topLeft())), QPointF(0, 0));
            QCOMPARE(canvas.toCanvas(QPointF(0, 0)), QPointF(sheet.topLeft()));
        }
    }

    // Content off the starting sheet is painted, hit and found by assistive technology
    // where the canvas maps it.
    void contentOffTheStartingSheetIsShown()
    {
        TestCanvas canvas;
        QJsonObject far = node("e", 1900, 1400, 100, 100);
        QJsonObject west = node("w", -500, -400, 100, 100);
        west["fill"] = "#2f6fed";
        far["fill"] = "#2f6fed";
        canvas.loadDocument(diagramOf(array({ west, far })));
        // Paints the whole widget, so both nodes must fall inside the image even though they lie
        // outside the starting sheet.
        const QImage image = canvasImage(canvas);
        for (const QPointF& centre : { QPointF(-450, -350), QPointF(1950, 1450) }) {
            const QPoint pixel = canvas.toWidget(centre).toPoint();
            QVERIFY(image.rect().contains(pixel));
            QVERIFY2(
                near(image.pixel(pixel), QColor("#2f6fed")), qPrintable(QColor(image.pixel(pixel)).name()));
            // Hit testing the pixel's canvas point must find the west node, index 0, or the east
            // node, index 1.
            QCOMPARE(canvas.hitTest(canvas.toCanvas(QPointF(pixel))), centre.x() < 0 ? 0 : 1);
        }
        // A real click at the west node's centre selects it through the same mapping.
        QTest::mouseClick(&canvas, Qt::LeftButton, {}, canvas.toWidget(QPointF(-450, -350)).toPoint());
        QCOMPARE(canvas.selNode, 0);
    }

    void fitZoom_data()
    {
        QTest::addColumn<QRectF>("area");
        QTest::addColumn<QSizeF>("view");
        QTest::addColumn<double>("zoom");
        // The view keeps 24 pixels free on each side.
        QTest::newRow("fits at 100 %") << QRectF(0, 0, 1000, 500) << QSizeF(1048, 548) << 1.0;
        // The usable view is 1000 by 500. The width gives 1000/4000 = 0.25 and the height 500/1000
        // = 0.5; the smaller one wins.
        QTest::newRow("width decides") << QRectF(-2000, 0, 4000, 1000) << QSizeF(1048, 548) << 0.25;
        // The usable view is 1000 by 400, so the height gives 400/400 = 1.0, below the width's 10.
        QTest::newRow("height decides") << QRectF(10, 10, 100, 400) << QSizeF(1048, 448) << 1.0;
        QTest::newRow("small area clamps to 400 %") << QRectF(5, 5, 10, 10) << QSizeF(1048, 548) << 4.0;
        QTest::newRow("large area clamps to 25 %") << QRectF(0, 0, 100000, 100) << QSizeF(1048, 548) << 0.25;
        // An area with no size is clamped to the upper bound, 4.
        QTest::newRow("a point") << QRectF(5, 5, 0, 0) << QSizeF(1048, 548) << 4.0;
        // 40 minus 48 leaves no usable room, and the result is the lower bound.
        QTest::newRow("view smaller than its margins") << QRectF(0, 0, 100, 100) << QSizeF(40, 40) << 0.25;
        // 1000/2000 and 500/1000 both give 0.5, which lies inside the bounds, so no clamp applies.
        QTest::newRow("between the bounds") << QRectF(0, 0, 2000, 1000) << QSizeF(1048, 548) << 0.5;
    }

    void fitZoom()
    {
        QFETCH(QRectF, area);
        QFETCH(QSizeF, view);
        QFETCH(double, zoom);
        // The leading :: picks the free function over this slot of the same name; bounds 0.25 and
        // 4 are used for every expectation in this file.
        QCOMPARE(::fitZoom(area, view, 0.25, 4), zoom);
    }

    void zoomToFitAndSelection_data()
    {
        QTest::addColumn<int>("selNode");
        QTest::addColumn<QRectF>("shown");
        // Fit all shows the spread's whole content; a selected node shows only that node's box.
        QTest::newRow("fit all") << -1 << QRectF(QPointF(-500, -400), QPointF(2000, 1500));
        QTest::newRow("selected node") << 0 << QRectF(-500, -400, 100, 100);
        QTest::newRow("other selected node") << 1 << QRectF(1900, 1400, 100, 100);
    }

    void zoomToFitAndSelection()
    {
        QFETCH(int, selNode);
        QFETCH(QRectF, shown);
        ScrolledCanvas view;
        view.canvas->loadDocument(spreadDiagram());
        QSignalSpy zoomed(view.canvas, &DrawCanvas::zoomChanged);
        view.canvas->selNode = selNode;
        // Calls zoomToFit with nothing selected and zoomToSelection otherwise; each must report
        // true because there is something to show.
        QVERIFY(selNode < 0 ? view.canvas->zoomToFit() : view.canvas->zoomToSelection());
        // For the whole spread, 2500 by 1900 in 752 by 552 usable pixels, 752/2500 = 0.3008 and
        // 552/1900 ≈ 0.2905, so the expected zoom is about 0.2905.
        const double expected = ::fitZoom(shown, QSizeF(kView), 0.25, 4);
        QCOMPARE(view.canvas->zoom, expected);
        // Exactly one zoomChanged signal, carrying the new zoom.
        QCOMPARE(zoomed.count(), 1);
        QCOMPARE(zoomed.last().at(0).toDouble(), expected);
        // The area's middle sits in the middle of the view, within a pixel.
        verifyNear(
            view.canvasAt(QPointF(kView.width() / 2.0, kView.height() / 2.0)), shown.center(), 1 / expected);
        // All of it shows.
        const QRectF inView = view.canvas->toWidget(shown).translated(view.canvas->pos());
        QVERIFY(QRectF(QPointF(), QSizeF(kView)).contains(inView));
    }

    void nothingToFit()
    {
        ScrolledCanvas view;
        view.canvas->loadDocument(diagramOf({}));
        // An empty diagram gives nothing to fit, and with no selection nothing to zoom to, so the
        // zoom keeps its 1.0.
        QVERIFY(!view.canvas->zoomToFit());
        QVERIFY(!view.canvas->zoomToSelection());
        QCOMPARE(view.canvas->zoom, 1.0);
    }

    // Each diagram opens on its own content: fitted, at 100 % at most, whatever the
    // diagram before was zoomed or scrolled to.
    void diagramsOpenFitted()
    {
        ScrolledCanvas view;
        view.canvas->loadDocument(spreadDiagram());
        const QRectF spread(QPointF(-500, -400), QPointF(2000, 1500));
        // Loading fits the content as zoomToFit would, here below 100 %.
        QCOMPARE(view.canvas->zoom, ::fitZoom(spread, QSizeF(kView), 0.25, 4));
        verifyNear(view.canvasAt(QPointF(400, 300)), spread.center(), 1 / view.canvas->zoom);

        // Disturbs the zoom and scroll so that the next load cannot simply inherit them.
        view.canvas->setZoom(3);
        view.setScroll(QPoint(2000, 1500));
        view.canvas->loadDocument(diagramOf(array({ node("a", 1000, 700, 200, 100) })));
        // A 200 by 100 node would fit at 4, but opening caps the zoom at 100 %. The node lies
        // inside the starting sheet, so the sheet falls back to it, and the view centres on the
        // node's middle, 1100,750.
        QCOMPARE(view.canvas->zoom, 1.0);
        QCOMPARE(view.canvas->sheet(), QRect(0, 0, 1600, 1200));
        verifyNear(view.canvasAt(QPointF(400, 300)), QPointF(1100, 750), 1);
    }

    void wheelZoomsAroundThePointer_data()
    {
        QTest::addColumn<int>("delta");
        QTest::addColumn<QPointF>("pointer");
        QTest::newRow("in, near the top left") << 120 << QPointF(100, 80);
        QTest::newRow("in, bottom right") << 120 << QPointF(700, 500);
        QTest::newRow("out, middle") << -120 << QPointF(400, 300);
    }

    void wheelZoomsAroundThePointer()
    {
        QFETCH(int, delta);
        QFETCH(QPointF, pointer);
        ScrolledCanvas view;
        view.canvas->loadDocument(spreadDiagram());
        // Zoom 1 and scroll 900,700 leave room to scroll in both directions, so keeping the
        // pointer's point in place never runs into a scroll limit.
        view.canvas->setZoom(1);
        view.setScroll(QPoint(900, 700));
        // The canvas point under the pointer before the wheel, which must still be under it
        // afterwards.
        const QPointF under = view.canvasAt(pointer);
        const double before = view.canvas->zoom;
        const QPointF local = pointer - QPointF(view.canvas->pos());
        // Control with a vertical angle delta of ±120, one notch; the pixel delta is empty.
        QWheelEvent wheel(local, view.viewport()->mapToGlobal(pointer), QPoint(), QPoint(0, delta),
            Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view.canvas, &wheel);
        // One notch in multiplies the zoom by 1.1, and one notch out divides it by 1.1.
        QCOMPARE(view.canvas->zoom, delta > 0 ? before * 1.1 : before / 1.1);
        verifyNear(view.canvasAt(pointer), under, 1 / view.canvas->zoom);
    }

    // What each pointer gesture does to the view and the diagram.
    void panGestures_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<bool>("space");
        QTest::addColumn<QPointF>("from"); // in the viewport
        QTest::addColumn<bool>("pans");
        QTest::addColumn<bool>("movesNode");
        // At zoom 1, scrolled by 700,500, viewport 400,300 is canvas 1100,800, inside the node's
        // 1040 to 1160 by 770 to 830. onSheet is canvas 800,600, where nothing lies.
        const QPointF onNode(400, 300);
        const QPointF onSheet(100, 100);
        QTest::newRow("middle drag on a shape") << Qt::MiddleButton << false << onNode << true << false;
        QTest::newRow("middle drag on the sheet") << Qt::MiddleButton << false << onSheet << true << false;
        QTest::newRow("Space and drag on a shape") << Qt::LeftButton << true << onNode << true << false;
        QTest::newRow("Space and drag on the sheet") << Qt::LeftButton << true << onSheet << true << false;
        // Only a plain left drag on a shape moves it; a plain left drag on empty sheet neither
        // pans nor moves anything.
        QTest::newRow("drag on a shape") << Qt::LeftButton << false << onNode << false << true;
        QTest::newRow("drag on the sheet") << Qt::LeftButton << false << onSheet << false << false;
    }

    void panGestures()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(bool, space);
        QFETCH(QPointF, from);
        QFETCH(bool, pans);
        QFETCH(bool, movesNode);
        ScrolledCanvas view;
        view.canvas->loadDocument(diagramOf(array({ node("n", 1040, 770, 120, 60) })));
        view.canvas->setZoom(1);
        view.setScroll(QPoint(700, 500));
        // Confirms the premise of the onNode rows before any gesture is sent.
        QCOMPARE(view.canvas->hitTest(view.canvasAt(QPointF(400, 300))), 0);
        view.canvas->setFocus();
        QSignalSpy changed(view.canvas, &DrawCanvas::changed);
        // Holding Space makes a left drag pan, and the cursor shows an open hand while it is held.
        if (space) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
            QCoreApplication::sendEvent(view.canvas, &press);
            QVERIFY(view.canvas->cursor().shape() == Qt::OpenHandCursor);
        }
        const QPoint scrolled = view.scroll();
        const QPointF step(-40, -30);
        view.mouse(QEvent::MouseButtonPress, from, button, button);
        // Two moves of half the step each, ending at from + step, where the release follows.
        for (int i = 1; i <= 2; ++i)
            view.mouse(QEvent::MouseMove, from + step * i / 2, Qt::NoButton, button);
        view.mouse(QEvent::MouseButtonRelease, from + step, button, Qt::NoButton);
        if (space) {
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ");
            QCoreApplication::sendEvent(view.canvas, &release);
            QVERIFY(view.canvas->cursor().shape() == Qt::ArrowCursor);
        }
        // Panning scrolls opposite to the drag, so dragging by -40,-30 raises the scroll by 40,30.
        // A moved node shifts by the step in canvas units, which equal pixels at zoom 1.
        QCOMPARE(view.scroll(), pans ? scrolled - step.toPoint() : scrolled);
        const QRectF box = view.canvas->diagram().nodes().at(0).box();
        QCOMPARE(box.topLeft(), movesNode ? QPointF(1000, 740) : QPointF(1040, 770));
        // changed fires once for a node move and never for a pan.
        QCOMPARE(changed.count(), movesNode ? 1 : 0);
        // No gesture may leave the canvas in the panning state after the release.
        QVERIFY(!view.canvas->panning());
    }

    // A shape dragged past the sheet's left edge takes the sheet with it; the shape stays
    // under the pointer while the sheet grows under it.
    void dragPastTheEdgeGrowsTheSheet()
    {
        ScrolledCanvas view;
        // 160,132 is the node's centre in canvas units; the press has to land on the node for the
        // drag to move it.
        view.canvas->loadDocument(diagramOf(array({ node("a", 100, 100, 120, 64) })));
        QCOMPARE(view.canvas->sheet().topLeft(), QPoint(0, 0));
        QPointF pointer(160, 132);
        view.mouse(QEvent::MouseButtonPress, pointer, Qt::LeftButton, Qt::LeftButton);
        // Six steps of 50 units to the left, 300 in all, taking the node's left edge from 100 to
        // -200.
        for (int i = 0; i < 6; ++i) {
            pointer += QPointF(-50, 0);
            view.mouse(QEvent::MouseMove, pointer, Qt::NoButton, Qt::LeftButton);
        }
        view.mouse(QEvent::MouseButtonRelease, pointer, Qt::LeftButton, Qt::NoButton);
        const QRectF box = view.canvas->diagram().nodes().at(0).box();
        QCOMPARE(box.topLeft(), QPointF(-200, 100));
        // -200 minus the 120 margin is -320, rounded out to -400.
        QCOMPARE(view.canvas->sheet().left(), -400);
        // The sheet grew to the left, which shifts the canvas inside the viewport, yet the node's
        // centre must still sit under the pointer to within half a pixel.
        verifyNear(view.canvas->toWidget(box.center()) + QPointF(view.canvas->pos()), pointer, 0.5);
        // Undone, the shape goes back; the sheet keeps its size until the diagram is opened again.
        view.canvas->undo();
        QCOMPARE(view.canvas->diagram().nodes().at(0).box().topLeft(), QPointF(100, 100));
        QCOMPARE(view.canvas->sheet().left(), -400);
    }

    void exportBounds_data()
    {
        QTest::addColumn<QJsonObject>("diagram");
        QTest::addColumn<QRectF>("bounds");
        QTest::newRow("empty: the starting sheet") << diagramOf({}) << QRectF(0, 0, 1600, 1200);
        // 100 - 20 = 80 and 50 - 20 = 30; the size is 120 + 40 by 64 + 40.
        QTest::newRow("one node, with a margin of 20")
            << diagramOf(array({ node("a", 100, 50, 120, 64) })) << QRectF(80, 30, 160, 104);
        // The content spans -500,-400 to 2000,1500; a margin of 20 on each side gives -520,-420 to
        // 2020,1520, which is 2540 by 1940.
        QTest::newRow("negative and past the sheet")
            << diagramOf(array({ node("w", -500, -400, 100, 100), node("e", 1900, 1400, 100, 100) }))
            << QRectF(QPointF(-520, -420), QPointF(2020, 1520));
    }

    void exportBounds()
    {
        QFETCH(QJsonObject, diagram);
        QFETCH(QRectF, bounds);
        TestCanvas canvas;
        canvas.loadDocument(diagram);
        DiagramExport picture(canvas.diagram(), canvas.font());
        QCOMPARE(picture.bounds(), bounds);
    }

    void exportedImage_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("transparent");
        QTest::newRow("100 %") << 1.0 << false;
        QTest::newRow("200 %, transparent") << 2.0 << true;
        QTest::newRow("300 %") << 3.0 << false;
    }

    void exportedImage()
    {
        QFETCH(double, scale);
        QFETCH(bool, transparent);
        TestCanvas canvas;
        QJsonObject west = node("w", -500, -400, 100, 100);
        west["fill"] = "#2f6fed";
        QJsonObject east = node("e", 1900, 1400, 100, 100);
        east["fill"] = "#1a8f4c";
        canvas.loadDocument(diagramOf(array({ west, east })));
        // A node is selected so that the image can show that selection marks are not exported.
        canvas.selNode = 0;
        DiagramExport picture(canvas.diagram(), canvas.font());
        const QImage image = picture.image(scale, transparent);
        // The image size is the bounds, 2540 by 1940, times the scale.
        QCOMPARE(image.size(), (QSizeF(2540, 1940) * scale).toSize());
        // Converts a canvas point to its pixel: the offset from the bounds' top left, then scaled.
        auto at
            = [&](const QPointF& p) { return image.pixel(((p - QPointF(-520, -420)) * scale).toPoint()); };
        QVERIFY(near(at(QPointF(-450, -350)), QColor("#2f6fed")));
        QVERIFY(near(at(QPointF(1950, 1450)), QColor("#1a8f4c")));
        // No selection marks: the frame's place 3 units outside the selected node is background.
        QCOMPARE(qAlpha(at(QPointF(-503, -350))), transparent ? 0 : 255);
        // Canvas 0,0 lies between the two nodes, on background.
        QCOMPARE(qAlpha(at(QPointF(0, 0))), transparent ? 0 : 255);
        if (!transparent)
            QCOMPARE(QColor(at(QPointF(-503, -350))), QColor(Qt::white));
    }

    // Vector output: valid XML that Qt's renderer reopens, the diagram's bounds as its
    // view box, texts written as text and escaped.
    void exportedSvg()
    {
        // Markup characters, a CDATA end, a comment opener, an entity, a closing svg tag and two
        // control characters. The same string serves as the title, the node text and the connector
        // label.
        const QString hostile = QStringLiteral("<&\"> ]]> <!-- &amp; </svg>\u0001\u001f end");
        // What XML can carry of it: the control characters go.
        const QString kept = QStringLiteral("<&\"> ]]> <!-- &amp; </svg> end");
        TestCanvas canvas;
        QJsonObject west = node("w", -500, -400, 600, 100);
        west["text"] = hostile;
        QJsonArray nodes = array({ west, node("e", 1900, 1400, 100, 100) });
        QJsonObject link = edge("c", "w", "e");
        link["label"] = hostile;
        canvas.loadDocument(diagramOf(nodes, array({ link })));
        DiagramExport picture(canvas.diagram(), canvas.font());
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        // The document's title is the same string.
        QVERIFY(picture.writeSvg(&buffer, hostile));
        const QByteArray svg = buffer.data();

        QXmlStreamReader xml(svg);
        QStringList texts;
        QString title;
        QString viewBox;
        // Walks the whole document, collecting the svg element's viewBox, the title's text, and
        // each text element's content, nested elements included, trimmed.
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("svg"))
                viewBox = xml.attributes().value("viewBox").toString();
            else if (xml.isStartElement() && xml.name() == QLatin1String("title"))
                title = xml.readElementText();
            else if (xml.isStartElement() && xml.name() == QLatin1String("text"))
                texts << xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        }
        // A parse error here would mean some of the string reached the output unescaped.
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(title, kept);
        // The view box is the export bounds: -520,-420 at 2540 by 1940.
        QCOMPARE(viewBox, QString("-520 -420 2540 1940"));
        // The node's text and the connector's label, as text.
        QCOMPARE(texts.count(kept), 2);
        QSvgRenderer renderer(svg);
        // Qt's own SVG renderer must accept the output and read the same view box.
        QVERIFY(renderer.isValid());
        QCOMPARE(renderer.viewBoxF(), QRectF(-520, -420, 2540, 1940));
    }

    void exportedPdf()
    {
        TestCanvas canvas;
        QJsonObject west = node("w", -500, -400, 200, 100);
        west["text"] = "West";
        canvas.loadDocument(diagramOf(array({ west, node("e", 1900, 1400, 100, 100) })));
        DiagramExport picture(canvas.diagram(), canvas.font());
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(picture.writePdf(&buffer, "Spread"));
        const QByteArray pdf = buffer.data();
        // Only the header is checked; the page size is found by matching MediaBox entries in the
        // raw bytes.
        QVERIFY(pdf.startsWith("%PDF-"));
        // One page of the bounds (2540 x 1940 units) in points, three quarters of a unit.
        const QRegularExpression box(R"(/MediaBox \[\s*0 0 ([\d.]+) ([\d.]+)\s*\])");
        QList<QSizeF> pages;
        for (auto it = box.globalMatch(QString::fromLatin1(pdf)); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            pages << QSizeF(match.captured(1).toDouble(), match.captured(2).toDouble());
        }
        QCOMPARE(pages.size(), 1);
        // 2540 × 0.75 = 1905 and 1940 × 0.75 = 1455, allowing less than one point for rounding.
        QVERIFY2(std::abs(pages.at(0).width() - 1905) < 1 && std::abs(pages.at(0).height() - 1455) < 1,
            qPrintable(QString("%1 x %2").arg(pages.at(0).width()).arg(pages.at(0).height())));
        // Text goes as text, in an embedded font.
        QVERIFY(pdf.contains("/FontFile"));
    }

    void cancelledExport()
    {
        TestCanvas canvas;
        QJsonArray nodes;
        // 600 nodes, 40 by 40, in 20 rows of 30 spaced 50 apart, so the export has plenty of work
        // to interrupt.
        for (int i = 0; i < 600; ++i)
            nodes.append(node(QString::number(i), (i % 30) * 50, (i / 30) * 50, 40, 40));
        canvas.loadDocument(diagramOf(nodes));
        DiagramExport picture(canvas.diagram(), canvas.font());
        int reports = 0;
        // Counts each progress report and returns false for any non-negative counts; the checks
        // below expect the export to stop at the first report.
        const auto stopAtOnce = [&](qsizetype done, qsizetype total) {
            ++reports;
            return done < 0 || total < 0;
        };
        // A stopped image export returns a null image after exactly one report.
        QVERIFY(picture.image(1, false, stopAtOnce).isNull());
        QCOMPARE(reports, 1);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        // A stopped SVG write returns false, again after one report, for two reports in all.
        QVERIFY(!picture.writeSvg(&buffer, "t", stopAtOnce));
        QCOMPARE(reports, 2);
    }
};

// Runs every slot of SheetTest with the given arguments and returns QTest's result.
int runSheetTests(int argc, char** argv)
{
    SheetTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sheet.moc"
