#pragma once

#include "drawcanvas.h"

#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

// The diagram a test canvas shows, made before the canvas that is given it.
struct TestDiagram {
    Diagram model;
};

// A canvas with a diagram of its own, as the window pairs its document with its canvas.
class TestCanvas : private TestDiagram, public DrawCanvas {
public:
    explicit TestCanvas(QWidget* parent = nullptr)
        : DrawCanvas(model, parent)
    { }

    // The test edits the diagram itself, as the window's document does.
    Diagram& diagram() { return model; }
    const Diagram& diagram() const { return model; }
    // Shows the "nodes" and "edges" of a diagram as the window opens one: no edit.
    void loadDocument(const QJsonObject& diagram);
};

// A canvas whose text editor and text dialog are answered by the test instead of a person.
class ScriptedCanvas : public TestCanvas {
public:
    QString answer;
    bool accept = true;
    QStringList asked; // the current text shown in each editor or dialog

protected:
    QString askText(const QString& current, bool* ok) override
    {
        asked.append(current);
        *ok = accept;
        return answer;
    }
    void openTextEditor(const QString& current, const QRect&, const QFont&) override
    {
        asked.append(current);
        finishTextEdit(accept, answer);
    }
};

// Records the canvas's signals in the order they arrive.
class SignalLog {
public:
    explicit SignalLog(DrawCanvas& canvas);
    QStringList take();

private:
    QStringList seen;
};

QJsonObject node(const QString& id, double x, double y, double w = 120, double h = 64);
QJsonObject edge(const QString& id, const QString& from, const QString& to);
QJsonArray array(const QList<QJsonObject>& records);

// The canvas as the image export sees it.
QImage canvasImage(DrawCanvas& canvas);

// Whether every channel of a pixel lies within tolerance of the colour.
bool near(QRgb pixel, const QColor& colour, int tolerance = 8);

// The smallest rectangle holding every pixel that is not white.
QRect inkBounds(const QImage& image);

// Every canvas test class, run one after another by main().
int runGeometryTests(int argc, char** argv);
int runPointerTests(int argc, char** argv);
int runCommandTests(int argc, char** argv);
int runPaintingTests(int argc, char** argv);
int runSamePictureTests(int argc, char** argv);
int runKeyTests(int argc, char** argv);
int runAccessibleTests(int argc, char** argv);
int runKeyboardReachTests(int argc, char** argv);
int runSceneIndexTests(int argc, char** argv);
int runSheetTests(int argc, char** argv);
int runTextEditingTests(int argc, char** argv);
