#pragma once

#include "diagram.h"
#include "nodeartcache.h"
#include "sceneindex.h"
#include "sheetbounds.h"
#include "texteditor.h"
#include "tilecache.h"

#include <QJsonObject>
#include <QLineF>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class CanvasAccessibility;
class CanvasOverlay;
class QScrollArea;

// The diagram sheet: a view and controller of a Diagram its owner gives it and keeps. It
// paints the diagram and turns the mouse, the keyboard and the owner's commands into edits
// of it; every completed edit, and every undo and redo, is announced by changed() once. A
// drag is one step of the diagram's history, closed when the button is released, so
// whoever follows the history sees the drag once it has ended.
class DrawCanvas : public QWidget {
    Q_OBJECT

public:
    // `diagram` must outlive the canvas.
    explicit DrawCanvas(Diagram& diagram, QWidget* parent = nullptr);
    ~DrawCanvas() override;

    const Diagram& diagram() const { return m_diagram; }

    QString pendingShape;
    bool connectMode = false;
    int connectFrom = -1;
    double zoom = 1.0;
    int selNode = -1;
    int selEdge = -1;
    bool dragging = false;
    bool resizing = false;
    QPointF lastPos;

    // Turns connect mode on or off, dropping a first pick; the canvas also leaves the mode
    // itself once a connector is made. Either way connectModeChanged() tells.
    void setConnectMode(bool on);

    void deleteSelected();
    void setFillOfSelected(const QString& colour);
    void editSelectedNode(const NodeEdit& edit);
    void editSelectedEdge(const EdgeEdit& edit);
    // Zoom commands keep the middle of the view where it is; the wheel keeps the point
    // under the pointer.
    void zoomBy(double factor);
    void zoomReset();
    void setZoom(double zoom);
    // Shows everything the diagram holds, or the selected shape or connector, as large
    // as the view allows; false when there is nothing to show.
    bool zoomToFit();
    bool zoomToSelection();
    // The zoom at which an area fills the view, and the view's size.
    double fitZoomFor(const QRectF& area) const;
    QSize viewSize() const;

    // The sheet in canvas units: what the diagram holds plus a margin, at least
    // 1,600 x 1,200. Its top left is the widget's top left.
    QRect sheet() const { return m_sheet; }
    // What the diagram's elements cover, in canvas units; empty for an empty diagram.
    QRectF contentBounds() const;
    QPointF toCanvas(const QPointF& widgetPixel) const;
    QPointF toWidget(const QPointF& canvasPoint) const;
    QRectF toWidget(const QRectF& canvasArea) const;
    // Scrolls the view so that a canvas point lies at a point of the view (viewport pixels).
    void scrollTo(const QPointF& canvasPoint, const QPointF& viewPoint);
    // The canvas point in the middle of the view.
    QPointF viewCentre() const;
    int hitTest(const QPointF& p) const;
    // Whether a paint would now show more than the last one did without any change:
    // worker threads are still painting parts of the picture.
    bool refining() const { return m_tiles.refining(); }
    // Whether worker threads are painting the parts around the view ahead of a scroll.
    bool paintingAhead() const { return m_tiles.paintingAhead(); }
    int edgeAt(const QPointF& p) const;

    // Selects a node or a connector and scrolls it into view, as a search stepping
    // through the diagram does.
    void revealNode(int node);
    void revealEdge(int edge);

    // Whether the pointer pans the view instead of editing: while Space is held, or a
    // middle-button drag is under way.
    bool panning() const { return m_panning; }

    // Steps through the diagram's history; each step is an edit like any other and is
    // announced by changed().
    void undo();
    void redo();
    // The selected node to the system clipboard; pasting or duplicating adds a copy 20
    // units down and right under a new id, and selects it.
    void copySelected();
    void paste();
    void duplicateSelected();
    // Backs out of what is under way, one thing a call: an armed shape, then a connector
    // whose first end is picked (from the keyboard or the mouse), then the selection.
    void escape();

    // Opens the editor over the selected shape's text, or over the selected connector's
    // label; nothing when neither is selected.
    void editSelectedText();
    // Asks for the same text in the "Edit text" dialog.
    void askSelectedText();
    // The editor open over a text, null when none is.
    TextEditor* textEditor() const { return m_textEditor; }

    // The node a connector made from the keyboard starts at, -1 when none is under way.
    int keyboardConnectFrom() const { return m_keyConnectFrom; }
    // The shape whose connection points show: the one under the pointer, or the one a
    // dragged connector end is over; -1 for none.
    int hoveredNode() const { return m_hoverNode; }
    // While a connector or one of its ends is dragged: from the end staying put to the
    // pointer; null otherwise.
    QLineF connectorDragLine() const;
    // The canvas's elements as assistive technology sees them.
    CanvasAccessibility& accessibility() { return *m_accessibility; }

signals:
    void changed();
    void selectionChanged();
    // The zoom changed, by a command, the wheel or a fit.
    void zoomChanged(double zoom);
    void connectModeChanged(bool on);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent* event) override;

    // Asks the user for a node's new text; the modal "Edit text" dialog.
    virtual QString askText(const QString& current, bool* ok);
    // Opens the editor over the text being edited, `area` in the canvas's pixels; its
    // outcome comes back through finishTextEdit().
    virtual void openTextEditor(const QString& current, const QRect& area, const QFont& font);
    // Writes the edited text, one step of history, unless the edit was cancelled or
    // left the text as it was.
    void finishTextEdit(bool kept, const QString& text);

private:
    void followDiagram();
    // Closes the history step of a drag under way, if any.
    void endGesture();
    void placePendingShape(const QPointF& p);
    void editText(int node);
    void editLabel(int edge);
    // The font a node's text or a connector's label is drawn in, at the zoom.
    QFont zoomedFont(int pixelSize) const;
    void pressEnter();
    // Selects the next or previous node in reading order; false past the last or first.
    bool stepSelection(bool forward);
    void selectNode(int node);
    void scrollToNode(int node);
    void scrollToArea(const QRectF& area);
    QScrollArea* scrollArea() const;
    // Zooms keeping a canvas point at a point of the view.
    void zoomAround(double zoom, const QPointF& canvasPoint, const QPointF& viewPoint);
    void fitArea(const QRectF& area, double maxZoom);
    // The sheet follows what the diagram holds; the view stays on the same content when
    // the sheet grows to the left or up.
    void measureSheet();
    void followSheet();
    void applySheet(const QRect& sheet);
    void resizeToSheet();
    void startPan(const QPointF& globalPos);
    // The pointer's shape for the mode the canvas is in: placing, connecting or neither.
    Qt::CursorShape modeCursor() const;
    void pickForConnector(int i);
    // Dragging connectors by their ends: out of a shape's connection point to make one,
    // or by an end of the selected one to move that end. A drop on a connection point
    // fixes the end there, elsewhere on a shape lets it float, on empty space leaves it
    // loose; each drop is one step of history.
    struct ConnectorDrag {
        // The connector whose end moves; -1 while a new one is drawn out of fromNode.
        int edge = -1;
        bool movingStart = false;
        QString fromNode;
        std::optional<QPointF> fromPort;
        // The point of the end staying put, and where the pointer pressed and is now.
        QPointF anchor;
        QPointF pressed;
        QPointF pointer;
    };
    struct EndTarget {
        int node = -1;
        std::optional<QPointF> port;
        QPointF point;
    };
    EndTarget endTargetAt(const QPointF& p) const;
    bool startConnectorDrag(const QPointF& p);
    void dragConnectorEnd(const QPointF& p);
    void dropConnectorEnd(const QPointF& p);
    void makeConnector(const ConnectorDrag& drag, const EndTarget& to);
    void moveConnectorEnd(const ConnectorDrag& drag, const EndTarget& to);
    void hover(const QPointF& p);
    // How near, in pixels, the pointer must come to a connection point or an end to take it.
    double grabReach() const;
    void stepHistory(bool back);
    void nudgeSelected(const QPointF& step);
    void addCopy(const QJsonObject& record);
    // Paint state: the index brought up to date, and the areas an edit, a new selection
    // or another font changed marked for repainting.
    void ensureIndex() const;
    void invalidate(const QList<QRectF>& areas);
    void followSelection();
    ScenePart partOf(const QRect& area) const;
    QRectF sheetAreaOf(const QRect& widgetArea) const;

    Diagram& m_diagram;
    NodeArtCache artCache;
    mutable SceneIndex m_index;
    mutable bool m_indexCurrent = false;
    TileCache m_tiles;
    // What the tiles show selected: a node's area, the id of the connectors drawn
    // selected and their areas.
    int m_paintedNode = -1;
    QRectF m_paintedNodeArea;
    QString m_paintedEdgeId;
    QList<QRectF> m_paintedEdgeAreas;
    // Numbers the drags, so the steps of one drag merge into one step of history.
    int m_gesture = 0;
    // A drag has moved something: its steps are gathered in one step of history.
    bool m_gestureOpen = false;
    int m_keyConnectFrom = -1;
    SheetBounds m_bounds;
    QRect m_sheet { 0, 0, SheetBounds::kMinimumWidth, SheetBounds::kMinimumHeight };
    // A diagram opened while the canvas was hidden is fitted once it shows.
    bool m_fitWhenShown = false;
    bool m_spaceHeld = false;
    bool m_panning = false;
    QPointF m_panFrom;
    std::optional<ConnectorDrag> m_connectorDrag;
    int m_hoverNode = -1;
    CanvasAccessibility* m_accessibility;
    QPointer<CanvasOverlay> m_overlay;
    // What the text editor edits: a node's text or a connector's label.
    int m_textNode = -1;
    int m_textEdge = -1;
    QPointer<TextEditor> m_textEditor;
};
