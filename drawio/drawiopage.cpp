#include "drawiopage.h"

#include "drawiolabel.h"
#include "drawioshapes.h"
#include "recordbuilder.h"

#include <QColor>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

namespace {

constexpr double kDrawioFontSize = 12; // what draw.io draws a label without fontSize at
const QString kNoPaint = QStringLiteral("transparent");

// A draw.io colour as the canvas stores it: #rrggbb, "transparent" for none, the fallback
// for "default" and anything else neither draws.
QString colourOf(const DrawioStyle& style, const QString& key, const QString& fallback)
{
    const QString v = style.value(key);
    const QColor c = QColor::fromString(v);
    if (v == QLatin1String("none") || (c.isValid() && c.alpha() == 0))
        return kNoPaint;
    return c.isValid() ? c.name() : fallback;
}

class PageBuilder {
public:
    PageBuilder(const QList<DrawioCell>& cells, const DrawioPageOptions& options)
        : m_cells(cells)
        , m_options(options)
    { }

    bool run(DrawioPage* page, QString* error);

private:
    bool index(QString* error);
    bool measureDepths(QString* error);
    void place();
    void findContainers();
    void markBackdrops();
    bool drawsSomething(int i) const;
    QString textOf(int i) const;
    int nodeFor(const QString& id) const;
    QPointF loosePoint(int edge, bool source) const;
    QPointF originOf(int edge) const;
    DiagramNode nodeRecord(int i) const;
    DiagramEdge edgeRecord(int i, const QString& label, int labelCell, int from, int to) const;
    void addEdge(int i, DrawioPage* page);
    QString where(int i) const
    {
        return QStringLiteral("Cell \"%1\" on page \"%2\"").arg(m_cells[i].id.left(60), m_options.name);
    }

    const QList<DrawioCell>& m_cells;
    const DrawioPageOptions& m_options;
    QHash<QString, int> m_byId;
    QList<int> m_parent; // index of the parent cell, -1 for none
    QList<int> m_depth;
    QList<QList<int>> m_children;
    QList<DrawioStyle> m_styles;
    QList<QRectF> m_box; // vertices: absolute box
    QList<bool> m_isNode;
    QList<bool> m_isContainer;
};

bool PageBuilder::index(QString* error)
{
    const int n = int(m_cells.size());
    m_parent.fill(-1, n);
    m_children.resize(n);
    for (int i = 0; i < n; ++i) {
        const DrawioCell& c = m_cells[i];
        if (!c.hasId || c.id.isEmpty()) {
            *error = QStringLiteral("A cell on page \"%1\" has no id.").arg(m_options.name);
            return false;
        }
        if (m_byId.contains(c.id)) {
            *error = QStringLiteral("%1 appears twice.").arg(where(i));
            return false;
        }
        m_byId.insert(c.id, i);
        m_styles.append(parseDrawioStyle(c.style));
    }
    for (int i = 0; i < n; ++i) {
        const DrawioCell& c = m_cells[i];
        if (!c.hasParent)
            continue;
        const auto p = m_byId.constFind(c.parent);
        if (p == m_byId.cend()) {
            *error = QStringLiteral("%1 names the parent \"%2\", which is not on the page.")
                         .arg(where(i), c.parent.left(60));
            return false;
        }
        m_parent[i] = *p;
        m_children[*p].append(i);
    }
    return measureDepths(error);
}

// Walks each parent chain once; a chain that comes back to itself is a cycle.
bool PageBuilder::measureDepths(QString* error)
{
    const int n = int(m_cells.size());
    constexpr int kUnknown = -1, kOnChain = -2;
    m_depth.fill(kUnknown, n);
    for (int i = 0; i < n; ++i) {
        QList<int> chain;
        int j = i;
        while (j >= 0 && m_depth[j] == kUnknown) {
            m_depth[j] = kOnChain;
            chain.append(j);
            j = m_parent[j];
        }
        if (j >= 0 && m_depth[j] == kOnChain) {
            *error = QStringLiteral("%1 is its own ancestor: the parents form a cycle.").arg(where(j));
            return false;
        }
        int depth = j < 0 ? -1 : m_depth[j];
        for (auto it = chain.crbegin(); it != chain.crend(); ++it) {
            m_depth[*it] = ++depth;
            if (depth > m_options.maxNesting) {
                *error = QStringLiteral("%1 lies more than %2 cells deep.")
                             .arg(where(*it))
                             .arg(m_options.maxNesting);
                return false;
            }
        }
    }
    return true;
}

// Absolute boxes, parents first: a vertex inside a vertex (group, container, table row)
// is placed relative to it.
void PageBuilder::place()
{
    const int n = int(m_cells.size());
    QList<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return m_depth[a] < m_depth[b]; });
    m_box.resize(n);
    for (const int i : std::as_const(order)) {
        const DrawioCell& c = m_cells[i];
        const int p = m_parent[i];
        const bool inVertex = p >= 0 && m_cells[p].vertex;
        const QRectF parent = inVertex ? m_box[p] : QRectF();
        QPointF at = c.geometry.topLeft();
        if (c.relative && inVertex)
            at = QPointF(at.x() * parent.width(), at.y() * parent.height()) + c.offset;
        m_box[i] = QRectF(parent.topLeft() + at, c.geometry.size());
    }
}

// A node that other shapes or connectors sit in (a swimlane, a pool, a container), or that
// says it is one. The canvas draws these under the connectors, as draw.io draws the lines
// between the shapes inside them over their fill.
void PageBuilder::findContainers()
{
    const int n = int(m_cells.size());
    m_isContainer.fill(false, n);
    for (int i = 0; i < n; ++i) {
        // A label or port hung on a shape (relative geometry) is part of it, not its content.
        const bool content = m_cells[i].edge || (m_isNode[i] && !m_cells[i].relative);
        for (int j = content ? m_parent[i] : -1; j >= 0 && !m_isContainer[j]; j = m_parent[j])
            m_isContainer[j] = true;
    }
    markBackdrops();
    for (int i = 0; i < n; ++i) {
        const DrawioStyle& s = m_styles[i];
        m_isContainer[i] = m_isNode[i]
            && (m_isContainer[i] || s.isOn("container") || s.names.contains("swimlane")
                || s.value("shape") == QLatin1String("swimlane"));
    }
}

// A shape drawn before a sibling it wholly encloses is a backdrop for it (a region, a
// panel): draw.io draws the connectors that come after it over its fill. Siblings are swept
// by their left edge, and each looks at a bounded number of others, so a page of many
// overlapping shapes costs no more than a page of few.
void PageBuilder::markBackdrops()
{
    constexpr int kLookahead = 256;
    QHash<int, QList<int>> siblings;
    for (int i = 0; i < int(m_cells.size()); ++i)
        if (m_isNode[i] && !m_cells[i].relative)
            siblings[m_parent[i]].append(i);
    for (QList<int>& group : siblings) {
        std::sort(group.begin(), group.end(), [&](int a, int b) {
            const QRectF &ra = m_box[a], &rb = m_box[b];
            return ra.left() != rb.left() ? ra.left() < rb.left() : ra.width() > rb.width();
        });
        for (qsizetype k = 0; k < group.size(); ++k) {
            const int a = group[k];
            const QRectF& outer = m_box[a];
            for (qsizetype j = k + 1; j < group.size() && j <= k + kLookahead; ++j) {
                const int b = group[j];
                if (m_box[b].left() > outer.right())
                    break;
                if (a < b && outer != m_box[b] && outer.contains(m_box[b])) {
                    m_isContainer[a] = true;
                    break;
                }
            }
        }
    }
}

QString PageBuilder::textOf(int i) const
{
    const QString& value = m_cells[i].value;
    if (m_options.plainLabels || !m_styles[i].isOn("html"))
        return value;
    return plainTextOfHtmlLabel(value);
}

bool PageBuilder::drawsSomething(int i) const
{
    const DrawioStyle& s = m_styles[i];
    if (!textOf(i).trimmed().isEmpty() || !s.value("image").isEmpty() || s.names.contains("image"))
        return true;
    const bool textStyle = s.names.contains("text") || s.names.contains("edgeLabel");
    const bool fill = s.value("fillColor", textStyle ? "none" : "") != QLatin1String("none");
    const bool line = s.value("strokeColor", textStyle ? "none" : "") != QLatin1String("none");
    return fill || line;
}

// The node an edge end lands on: the cell itself, else its nearest ancestor that is a node
// (a table row, a port), else for a group the first node inside it.
int PageBuilder::nodeFor(const QString& id) const
{
    const auto it = m_byId.constFind(id);
    if (id.isEmpty() || it == m_byId.cend() || m_cells[*it].edge)
        return -1;
    for (int j = *it; j >= 0 && m_cells[j].vertex; j = m_parent[j])
        if (m_isNode[j])
            return j;
    QList<int> queue { *it };
    for (int k = 0; k < queue.size(); ++k) {
        for (const int child : m_children[queue[k]]) {
            if (m_isNode[child])
                return child;
            if (m_cells[child].vertex)
                queue.append(child);
        }
    }
    return -1;
}

DiagramNode PageBuilder::nodeRecord(int i) const
{
    const DrawioStyle& s = m_styles[i];
    QString key = shapeKeyForDrawioStyle(s);
    const bool bare
        = s.value("fillColor") == QLatin1String("none") && s.value("strokeColor") == QLatin1String("none");
    if (key == QLatin1String("rect") && bare && !textOf(i).isEmpty())
        key = QStringLiteral("text"); // a box that draws nothing but its label
    const bool text = key == QLatin1String("text");
    NodeBuilder n(m_cells[i].id, key, m_box[i]);
    n.text(textOf(i));
    // draw.io's "strokeColor" as a fill paints the shape in its line colour (UML start
    // states, fork bars).
    const bool fillIsStroke = s.value("fillColor") == QLatin1String("strokeColor");
    n.fill(fillIsStroke ? colourOf(s, "strokeColor", "#000000")
                        : (text ? colourOf(s, "fillColor", kNoPaint) : colourOf(s, "fillColor", "#ffffff")));
    // A text's colour is its font colour; our own files carry it as the stroke.
    const bool strokeIsText
        = text && !s.values.contains("fontColor") && s.value("strokeColor", "none") != "none";
    n.stroke(
        text && !strokeIsText ? colourOf(s, "fontColor", "#000000") : colourOf(s, "strokeColor", "#000000"));
    bool ok = false;
    const double size = s.value("fontSize").toDouble(&ok);
    if (ok && size > 0 && size < 10000)
        n.fontSize(size);
    else if (!m_options.plainLabels)
        n.fontSize(kDrawioFontSize);
    if (m_isContainer[i])
        n.container();
    return n.node();
}

// A fixed end as draw.io gives it ("exitX"/"exitY" at the source, "entryX"/"entryY" at the
// target), when both fractions lie in the shape's box.
std::optional<QPointF> portOf(const DrawioStyle& s, const char* xKey, const char* yKey)
{
    bool xOk = false;
    bool yOk = false;
    const QPointF port(
        s.value(QLatin1String(xKey)).toDouble(&xOk), s.value(QLatin1String(yKey)).toDouble(&yOk));
    if (!xOk || !yOk || port.x() < 0 || port.x() > 1 || port.y() < 0 || port.y() > 1)
        return std::nullopt;
    return port;
}

DiagramEdge PageBuilder::edgeRecord(int i, const QString& label, int labelCell, int from, int to) const
{
    const DrawioStyle& s = m_styles[i];
    const DrawioCell& c = m_cells[i];
    const auto head = [&](const char* key, const char* fallback) {
        const QString v = s.value(QLatin1String(key), QLatin1String(fallback));
        return !v.isEmpty() && v != QLatin1String("none");
    };
    const bool end = head("endArrow", "classic"), start = head("startArrow", "none");
    // The "arrow" member draws a single head at the "to" end: a connector with only a start
    // head is turned round.
    const bool turned = start && !end;
    bool fromSource = true;
    if (turned) {
        std::swap(from, to);
        fromSource = false;
    }
    EdgeBuilder e(c.id, from >= 0 ? m_cells[from].id : QString(), to >= 0 ? m_cells[to].id : QString());
    e.label(label).colour(colourOf(s, "strokeColor", "#000000"));
    QString dash = QStringLiteral("solid");
    if (s.isOn("dashed"))
        dash = s.value("dashPattern").startsWith(QLatin1String("1 ")) ? QStringLiteral("dotted")
                                                                      : QStringLiteral("dashed");
    e.dash(dash);
    e.arrow(start && end ? QStringLiteral("both")
                         : (start || end ? QStringLiteral("end") : QStringLiteral("none")));
    bool ok = false;
    const double width = s.value("strokeWidth").toDouble(&ok);
    if (ok && width > 0 && width < 1000)
        e.width(width);

    const QString edgeStyle = s.value("edgeStyle");
    if (s.isOn("curved"))
        e.routing(Routing::Curved);
    else if (edgeStyle == QLatin1String("orthogonalEdgeStyle")
        || edgeStyle == QLatin1String("elbowEdgeStyle"))
        e.routing(Routing::Orthogonal);
    const std::optional<QPointF> exit = portOf(s, "exitX", "exitY");
    const std::optional<QPointF> entry = portOf(s, "entryX", "entryY");
    const std::optional<QPointF>& fromPort = fromSource ? exit : entry;
    const std::optional<QPointF>& toPort = fromSource ? entry : exit;
    if (from < 0)
        e.fromPoint(loosePoint(i, fromSource));
    else if (fromPort)
        e.fromPort(*fromPort);
    if (to < 0)
        e.toPoint(loosePoint(i, !fromSource));
    else if (toPort)
        e.toPort(*toPort);
    if (!c.points.isEmpty()) {
        QList<QPointF> waypoints;
        for (const QPointF& point : c.points)
            waypoints.append(originOf(i) + point);
        if (turned)
            std::reverse(waypoints.begin(), waypoints.end());
        e.waypoints(waypoints);
    }
    // A label's x runs from -1 at the source to 1 at the target.
    if (labelCell >= 0) {
        const DrawioCell& text = m_cells[labelCell];
        const double along = labelCell == i ? c.geometry.x() : text.geometry.x();
        double position = std::isfinite(along) ? std::clamp((along + 1) / 2, 0.0, 1.0) : 0.5;
        if (turned)
            position = 1 - position;
        if (position != 0.5)
            e.labelPosition(position);
        if (!text.offset.isNull())
            e.labelOffset(text.offset);
    }
    return e.edge();
}

// The point an edge's coordinates start from: its parent's top left when it sits in a shape.
QPointF PageBuilder::originOf(int edge) const
{
    const int p = m_parent[edge];
    return p >= 0 && m_cells[p].vertex ? m_box[p].topLeft() : QPointF();
}

// Where an edge end on no shape is drawn: its own point, else the nearest bend, else the
// other end's point (in page coordinates).
QPointF PageBuilder::loosePoint(int edge, bool source) const
{
    const DrawioCell& c = m_cells[edge];
    const QPointF origin = originOf(edge);
    if (source ? c.hasSourcePoint : c.hasTargetPoint)
        return origin + (source ? c.sourcePoint : c.targetPoint);
    if (!c.points.isEmpty())
        return origin + (source ? c.points.first() : c.points.last());
    return origin + (source ? c.targetPoint : c.sourcePoint);
}

// An edge with its value and the label cells draw.io hangs on it as its label; an end on
// no shape becomes a loose end at the point draw.io draws it.
void PageBuilder::addEdge(int i, DrawioPage* page)
{
    const DrawioCell& c = m_cells[i];
    QStringList texts;
    int labelCell = -1;
    if (!textOf(i).trimmed().isEmpty()) {
        texts.append(textOf(i));
        labelCell = i;
    }
    for (const int child : m_children[i]) {
        if (m_cells[child].vertex && !textOf(child).trimmed().isEmpty()) {
            texts.append(textOf(child));
            if (labelCell < 0)
                labelCell = child;
        }
    }
    page->edges.append(
        edgeRecord(i, texts.join('\n'), labelCell, nodeFor(c.source), nodeFor(c.target)).json());
}

bool PageBuilder::run(DrawioPage* page, QString* error)
{
    page->name = m_options.name;
    if (!index(error))
        return false;
    place();
    const int n = int(m_cells.size());
    m_isNode.fill(false, n);
    for (int i = 0; i < n; ++i) {
        const DrawioCell& c = m_cells[i];
        const int p = m_parent[i];
        m_isNode[i] = c.vertex && c.visible && !(p >= 0 && m_cells[p].edge)
            && !m_styles[i].names.contains("group") && drawsSomething(i);
    }
    findContainers();
    for (int i = 0; i < n; ++i)
        if (m_isNode[i])
            page->nodes.append(nodeRecord(i).json());
    for (int i = 0; i < n; ++i)
        if (m_cells[i].edge)
            addEdge(i, page);
    return true;
}

} // namespace

bool buildDrawioPage(
    const QList<DrawioCell>& cells, const DrawioPageOptions& options, DrawioPage* page, QString* error)
{
    return PageBuilder(cells, options).run(page, error);
}
