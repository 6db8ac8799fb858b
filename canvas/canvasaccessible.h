#pragma once

#include <QAccessibleWidget>
#include <QPointer>

class DrawCanvas;

// What assistive technology sees of the canvas: the sheet itself, whose children are its
// nodes (in list order) followed by its connectors. Children are made only when asked
// for and kept by CanvasAccessibility, so a diagram of 100,000 nodes costs nothing until
// a screen reader walks it.
class CanvasAccessible : public QAccessibleWidget {
public:
    explicit CanvasAccessible(DrawCanvas* canvas);

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

    // Hands out the canvas's interface to QAccessible; installed once per process.
    static QAccessibleInterface* factory(const QString& className, QObject* object);

private:
    DrawCanvas* canvas() const;
};

// One node or connector of the canvas, named by its position in the diagram's lists.
// The position follows insertions and removals before it (CanvasAccessibility moves it);
// once its element is gone the interface is deleted.
class CanvasItemAccessible : public QAccessibleInterface {
public:
    enum class Kind { Node, Connector };

    CanvasItemAccessible(DrawCanvas* canvas, Kind kind, int index);

    Kind kind() const { return m_kind; }
    int index() const { return m_index; }
    void setIndex(int index) { m_index = index; }

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override { }
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;

private:
    QPointer<DrawCanvas> m_canvas;
    Kind m_kind;
    int m_index;
};
