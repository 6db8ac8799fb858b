#pragma once

#include "diagramindex.h"
#include "nodeartcache.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointF>
#include <QString>
#include <QWidget>

// The diagram sheet: holds the node and edge records of the open diagram, paints them
// and edits them with the mouse and through the owner's commands. The owner (the main
// window) reads and writes the public members directly.
class DrawCanvas : public QWidget {
    Q_OBJECT

public:
    explicit DrawCanvas(QWidget* parent = nullptr);

    QJsonArray nodes;
    QJsonArray edges;
    QString pendingShape;
    bool connectMode = false;
    int connectFrom = -1;
    double zoom = 1.0;
    int selNode = -1;
    int selEdge = -1;
    bool dragging = false;
    bool resizing = false;
    QPointF lastPos;

    void deleteSelected();
    void setFillOfSelected(const QString& colour);
    void setNodeProp(const QString& key, const QJsonValue& value);
    void setEdgeProp(const QString& key, const QJsonValue& value);
    void zoomBy(double factor);
    void zoomReset();
    int hitTest(const QPointF& p) const;
    int edgeAt(const QPointF& p) const;

    // Shows another diagram: takes its "nodes" and "edges", clears the selection and
    // announces nothing (opening a diagram is no edit).
    void replaceDocument(const QJsonObject& diagram);

signals:
    void changed();
    void selectionChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    // Asks the user for a node's new text; the modal "Edit text" dialog.
    virtual QString askText(const QString& current, bool* ok);

private:
    bool isNode(int i) const { return i >= 0 && i < nodes.size(); }
    bool isEdge(int i) const { return i >= 0 && i < edges.size(); }
    const DiagramIndex& synced() const;
    void writeNode(int i, const QJsonObject& node);
    void placePendingShape(const QPointF& p);
    void pickForConnector(int i);

    mutable DiagramIndex diagramIndex;
    NodeArtCache artCache;
};
