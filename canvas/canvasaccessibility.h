#pragma once

#include <QAccessible>
#include <QHash>
#include <QObject>

class CanvasItemAccessible;
class DrawCanvas;

// Keeps the accessible children of one canvas: makes each on first use, moves their
// positions as the diagram's lists change, deletes them with their element (and all of
// them when another document is loaded or the canvas goes), and tells assistive
// technology what changed: elements added, removed and renamed, and the selection.
class CanvasAccessibility : public QObject {
    Q_OBJECT

public:
    explicit CanvasAccessibility(DrawCanvas* canvas);
    ~CanvasAccessibility() override;

    QAccessibleInterface* node(int index);
    QAccessibleInterface* connector(int index);
    // The child made for the selected node or connector, nullptr when nothing is selected.
    QAccessibleInterface* selected();

    // The child position of a node or connector under the canvas's interface.
    int nodeChild(int node) const { return node; }
    int connectorChild(int edge) const;

private:
    using Items = QHash<int, QAccessible::Id>;

    QAccessibleInterface* item(Items& items, int index, bool node);
    void inserted(Items& items, int at, int child);
    void removed(Items& items, int at);
    void changed(const Items& items, int index);
    void renameConnectorsOf(int node);
    void dropAll();
    void announceSelection();
    void send(QAccessibleInterface* item, QAccessible::Event type);
    void sendAtChild(int child, QAccessible::Event type);

    DrawCanvas* m_canvas;
    Items m_nodes;
    Items m_connectors;
};
