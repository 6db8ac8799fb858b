/*
 * Implements the accessible canvas. Its interface reports nodes and then connectors as children,
 * and leaves the creating and caching of each child to the canvas's CanvasAccessibility. Each
 * child reads its name, bounds and state live from the diagram through its current index. Before
 * any read, a child checks its canvas, held through a QPointer, and its index against the diagram.
 * A removed or stale child therefore gives empty text, an empty rectangle and the invalid state
 * instead of reading out of range.
 */
#include "canvasaccessible.h"

#include "canvasaccessibility.h"
#include "diagramgeometry.h"
#include "drawcanvas.h"
#include "stencilcatalogue.h"

#include <QHash>

namespace {

// A node reads as its text; one without text as the palette's name for its shape.
QString nodeName(const DiagramNode& node)
{
    // Text made only of whitespace counts as none, but text that counts is returned untrimmed.
    if (!node.text().trimmed().isEmpty())
        return node.text();
    // Built once on first use from the stencil catalogue, mapping each shape key to its label.
    static const QHash<QString, QString> shapeNames = [] {
        QHash<QString, QString> names;
        for (const StencilCategory& category : stencilCategories())
            for (const auto& [key, label] : category.items)
                names.insert(key, label);
        return names;
    }();
    // A shape key with no label reads as the key itself.
    return shapeNames.value(node.shape(), node.shape());
}

QString endName(const Diagram& diagram, int node, const QString& id)
{
    // An end that does not resolve to a node is named by the id stored on the edge.
    return diagram.isNode(node) ? nodeName(diagram.nodes().at(node)) : id;
}

// Canvas units to screen pixels, following zoom and scrolling.
QRect onScreen(const DrawCanvas* canvas, const QRectF& area)
{
    // Only the top-left corner is mapped to the screen; the size in widget pixels is kept as it
    // is.
    const QRectF zoomed = canvas->toWidget(area);
    return QRect(canvas->mapToGlobal(zoomed.topLeft().toPoint()), zoomed.size().toSize());
}

} // namespace

CanvasAccessible::CanvasAccessible(DrawCanvas* canvas)
    : QAccessibleWidget(canvas, QAccessible::Canvas)
{ }

DrawCanvas* CanvasAccessible::canvas() const
{
    return static_cast<DrawCanvas*>(widget());
}

int CanvasAccessible::childCount() const
{
    const Diagram& diagram = canvas()->diagram();
    return int(diagram.nodes().size() + diagram.edges().size());
}

QAccessibleInterface* CanvasAccessible::child(int index) const
{
    const int nodes = int(canvas()->diagram().nodes().size());
    CanvasAccessibility& children = canvas()->accessibility();
    // Positions below the node count are nodes; the rest are connectors offset by that count.
    // Out-of-range positions yield nullptr through node() and connector().
    return index < nodes ? children.node(index) : children.connector(index - nodes);
}

int CanvasAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    const auto* item = dynamic_cast<const CanvasItemAccessible*>(child);
    // Rejects interfaces of another type, stale ones and those belonging to another canvas.
    if (!item || !item->isValid() || item->parent() != this)
        return -1;
    const CanvasAccessibility& children = canvas()->accessibility();
    return item->kind() == CanvasItemAccessible::Kind::Node ? children.nodeChild(item->index())
                                                            : children.connectorChild(item->index());
}

QAccessibleInterface* CanvasAccessible::childAt(int x, int y) const
{
    DrawCanvas* sheet = canvas();
    // Converts screen coordinates to the canvas widget, then to canvas units. Nodes are hit-tested
    // before connectors, and an edgeAt result that is not an edge gives nullptr.
    const QPointF p = sheet->toCanvas(QPointF(sheet->mapFromGlobal(QPoint(x, y))));
    if (const int node = sheet->hitTest(p); node >= 0)
        return sheet->accessibility().node(node);
    return sheet->accessibility().connector(sheet->edgeAt(p));
}

QAccessibleInterface* CanvasAccessible::focusChild() const
{
    // A focused child exists only while the canvas itself has the keyboard.
    if (!canvas()->hasFocus())
        return nullptr;
    return canvas()->accessibility().selected();
}

QAccessibleInterface* CanvasAccessible::factory(const QString& className, QObject* object)
{
    // Answers only for widgets whose class is DrawCanvas and returns nullptr for everything else.
    if (className == QLatin1String("DrawCanvas") && object && object->isWidgetType())
        return new CanvasAccessible(static_cast<DrawCanvas*>(object));
    return nullptr;
}

CanvasItemAccessible::CanvasItemAccessible(DrawCanvas* canvas, Kind kind, int index)
    : m_canvas(canvas)
    , m_kind(kind)
    , m_index(index)
{ }

bool CanvasItemAccessible::isValid() const
{
    // Becomes invalid when the canvas is destroyed or the index leaves its list, including the -1
    // set on removal.
    if (!m_canvas)
        return false;
    const Diagram& diagram = m_canvas->diagram();
    return m_kind == Kind::Node ? diagram.isNode(m_index) : diagram.isEdge(m_index);
}

QWindow* CanvasItemAccessible::window() const
{
    QAccessibleInterface* sheet = parent();
    return sheet ? sheet->window() : nullptr;
}

QAccessibleInterface* CanvasItemAccessible::parent() const
{
    // The parent is whatever interface QAccessible gives for the canvas widget.
    return m_canvas ? QAccessible::queryAccessibleInterface(m_canvas.data()) : nullptr;
}

QString CanvasItemAccessible::text(QAccessible::Text t) const
{
    if (!isValid())
        return QString();
    const Diagram& diagram = m_canvas->diagram();
    // Nodes offer only a name. Connectors offer their label as the description and a name built
    // from the names of both ends.
    if (m_kind == Kind::Node)
        return t == QAccessible::Name ? nodeName(diagram.nodes().at(m_index)) : QString();
    const DiagramEdge& edge = diagram.edges().at(m_index);
    if (t == QAccessible::Description)
        return edge.label();
    if (t != QAccessible::Name)
        return QString();
    const EdgeEnds ends = diagram.ends(m_index);
    return QStringLiteral("Connector from %1 to %2")
        .arg(endName(diagram, ends.from, edge.from()), endName(diagram, ends.to, edge.to()));
}

QRect CanvasItemAccessible::rect() const
{
    if (!isValid())
        return QRect();
    const Diagram& diagram = m_canvas->diagram();
    if (m_kind == Kind::Node)
        return onScreen(m_canvas, diagram.nodes().at(m_index).box().normalized());
    const EdgeEnds ends = diagram.ends(m_index);
    // A connector without two resolved ends has no line, so no rectangle.
    if (!ends.resolved())
        return QRect();
    const QLineF line = connectorLine(diagram.nodes().at(ends.from).box(), diagram.nodes().at(ends.to).box());
    // The connector occupies the rectangle spanned by its line between the two end boxes.
    return onScreen(m_canvas, QRectF(line.p1(), line.p2()).normalized());
}

QAccessible::Role CanvasItemAccessible::role() const
{
    return QAccessible::Graphic;
}

QAccessible::State CanvasItemAccessible::state() const
{
    QAccessible::State state;
    if (!isValid()) {
        state.invalid = true;
        return state;
    }
    state.selectable = true;
    state.focusable = true;
    // Selected when the index matches the canvas's selected node or edge for this kind. Focused
    // only while also selected and the canvas has focus, which matches what announceSelection
    // sends.
    state.selected = m_index == (m_kind == Kind::Node ? m_canvas->selNode : m_canvas->selEdge);
    state.focused = state.selected && m_canvas->hasFocus();
    return state;
}
