/*
 * Keeps one registered accessible interface for each node or connector that assistive technology
 * has asked for, in two hashes from list position to QAccessible id, and keeps them in step with
 * the diagram's signals. An insertion or removal renumbers the kept items after that position; a
 * removal also announces the item's destruction and then deletes its interface. A change announces
 * the item's new name and place, and a reset deletes everything. Nodes come first among the
 * canvas's children, so a connector's child position is offset by the node count. Every event is
 * sent only while accessibility is active.
 */
#include "canvasaccessibility.h"

#include "canvasaccessible.h"
#include "drawcanvas.h"

namespace {

// Valid only for ids this class registered, all of which belong to CanvasItemAccessible objects.
CanvasItemAccessible* itemOf(QAccessible::Id id)
{
    return static_cast<CanvasItemAccessible*>(QAccessible::accessibleInterface(id));
}

} // namespace

// Parented to the canvas, so it is destroyed together with it.
CanvasAccessibility::CanvasAccessibility(DrawCanvas* canvas)
    : QObject(canvas)
    , m_canvas(canvas)
{
    const Diagram* diagram = &canvas->diagram();
    connect(diagram, &Diagram::reset, this, &CanvasAccessibility::dropAll);
    connect(diagram, &Diagram::nodeInserted, this, [this](int i) { inserted(m_nodes, i, nodeChild(i)); });
    connect(diagram, &Diagram::edgeInserted, this,
        [this](int i) { inserted(m_connectors, i, connectorChild(i)); });
    connect(diagram, &Diagram::nodeRemoved, this, [this](int i) { removed(m_nodes, i); });
    connect(diagram, &Diagram::edgeRemoved, this, [this](int i) { removed(m_connectors, i); });
    // Renaming a node also renames the connectors that take their names from it.
    connect(diagram, &Diagram::nodeChanged, this, [this](int i) {
        changed(m_nodes, i);
        renameConnectorsOf(i);
    });
    connect(diagram, &Diagram::edgeChanged, this, [this](int i) { changed(m_connectors, i); });
    connect(canvas, &DrawCanvas::selectionChanged, this, &CanvasAccessibility::announceSelection);
}

// Deletes each interface still registered, since QAccessible holds them by id.
CanvasAccessibility::~CanvasAccessibility()
{
    for (const QAccessible::Id id : std::as_const(m_nodes))
        QAccessible::deleteAccessibleInterface(id);
    for (const QAccessible::Id id : std::as_const(m_connectors))
        QAccessible::deleteAccessibleInterface(id);
}

QAccessibleInterface* CanvasAccessibility::node(int index)
{
    // An index that is not a node, such as -1 when nothing is selected, gives nullptr instead of
    // creating an item.
    return m_canvas->diagram().isNode(index) ? item(m_nodes, index, true) : nullptr;
}

QAccessibleInterface* CanvasAccessibility::connector(int index)
{
    return m_canvas->diagram().isEdge(index) ? item(m_connectors, index, false) : nullptr;
}

QAccessibleInterface* CanvasAccessibility::selected()
{
    // A selected node wins, even when selEdge also names a connector.
    if (QAccessibleInterface* selectedNode = node(m_canvas->selNode))
        return selectedNode;
    return connector(m_canvas->selEdge);
}

int CanvasAccessibility::connectorChild(int edge) const
{
    // Connectors follow all the nodes: with 10 nodes, connector 3 is child 13.
    return int(m_canvas->diagram().nodes().size()) + edge;
}

QAccessibleInterface* CanvasAccessibility::item(Items& items, int index, bool node)
{
    // A missing key reads as id 0, which is taken to mean no interface has been made yet.
    // Otherwise the child is created, registered and remembered by its position.
    if (const QAccessible::Id known = items.value(index))
        return QAccessible::accessibleInterface(known);
    using Kind = CanvasItemAccessible::Kind;
    auto* made = new CanvasItemAccessible(m_canvas, node ? Kind::Node : Kind::Connector, index);
    items.insert(index, QAccessible::registerAccessibleInterface(made));
    return made;
}

void CanvasAccessibility::inserted(Items& items, int at, int child)
{
    // Every kept item at or after the insertion point moves up one place. The moved items go into
    // a fresh hash, so a shifted key never overwrites one not yet visited. For example, items at 2
    // and 3 with an insertion at 2 become 3 and 4.
    if (!items.isEmpty()) {
        Items moved;
        for (auto it = items.cbegin(); it != items.cend(); ++it) {
            const int index = it.key() >= at ? it.key() + 1 : it.key();
            itemOf(it.value())->setIndex(index);
            moved.insert(index, it.value());
        }
        items.swap(moved);
    }
    sendAtChild(child, QAccessible::ObjectCreated);
}

void CanvasAccessibility::removed(Items& items, int at)
{
    // take removes the entry and yields 0 when no interface was ever made for that position.
    if (const QAccessible::Id gone = items.take(at)) {
        // Told while it still exists, so the listener can find the object it had.
        itemOf(gone)->setIndex(-1);
        send(itemOf(gone), QAccessible::ObjectDestroyed);
        QAccessible::deleteAccessibleInterface(gone);
    } else {
        // Nobody had asked for that child: only the count of children changed.
        sendAtChild(-1, QAccessible::ObjectReorder);
    }
    if (items.isEmpty())
        return;
    // Each kept item after the removed one moves down one place: with a removal at 2, item 5
    // becomes 4 while item 1 stays.
    Items moved;
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        const int index = it.key() > at ? it.key() - 1 : it.key();
        itemOf(it.value())->setIndex(index);
        moved.insert(index, it.value());
    }
    items.swap(moved);
}

void CanvasAccessibility::changed(const Items& items, int index)
{
    // A child nobody has asked for has no name anybody remembers.
    if (const QAccessible::Id id = items.value(index)) {
        send(itemOf(id), QAccessible::NameChanged);
        send(itemOf(id), QAccessible::LocationChanged);
    }
}

void CanvasAccessibility::renameConnectorsOf(int node)
{
    // A connector is named after the nodes it joins.
    for (auto it = m_connectors.cbegin(); it != m_connectors.cend(); ++it) {
        // Only connectors that already have an interface are checked, each by looking up the ends
        // of its edge.
        const EdgeEnds ends = m_canvas->diagram().ends(it.key());
        if (ends.from == node || ends.to == node)
            send(itemOf(it.value()), QAccessible::NameChanged);
    }
}

// After a reset none of the old positions mean anything, so every interface is deleted and a
// single reorder tells listeners to read the children again.
void CanvasAccessibility::dropAll()
{
    for (const QAccessible::Id id : std::as_const(m_nodes))
        QAccessible::deleteAccessibleInterface(id);
    for (const QAccessible::Id id : std::as_const(m_connectors))
        QAccessible::deleteAccessibleInterface(id);
    m_nodes.clear();
    m_connectors.clear();
    sendAtChild(-1, QAccessible::ObjectReorder);
}

void CanvasAccessibility::announceSelection()
{
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface* now = selected();
    // With nothing selected there is no child to name, so the event goes to the canvas as a whole.
    if (!now) {
        sendAtChild(-1, QAccessible::SelectionWithin);
        return;
    }
    send(now, QAccessible::Selection);
    // The selected element is where the keyboard acts: a screen reader follows it.
    if (m_canvas->hasFocus())
        send(now, QAccessible::Focus);
}

void CanvasAccessibility::send(QAccessibleInterface* item, QAccessible::Event type)
{
    // Returns before building an event when no assistive client is listening.
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(item, type);
    QAccessible::updateAccessibility(&event);
}

void CanvasAccessibility::sendAtChild(int child, QAccessible::Event type)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(m_canvas, type);
    // A child of -1 makes the event about the canvas itself rather than one of its children.
    event.setChild(child);
    QAccessible::updateAccessibility(&event);
}
