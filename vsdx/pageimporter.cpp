#include "pageimporter.h"

#include "recordbuilder.h"
#include "shapekeyguess.h"

#include <QSet>
#include <QTransform>

namespace {

constexpr double kPxPerInch = 96.0;
constexpr double kMaxInches = 1e6; // far beyond any page; larger values are corrupt or hostile
const QString kNoPaint = QStringLiteral("transparent");
const QString kVisioLine = QStringLiteral("#000000"); // what Visio draws when no sheet names a colour

QString colourText(const QColor& c, const QString& fallback)
{
    return c.isValid() ? c.name() : fallback;
}

void collectIds(const Sheet& s, int topIndex, QHash<int, int>& topLevelOf)
{
    if (s.id >= 0)
        topLevelOf.insert(s.id, topIndex);
    for (const Sheet& child : s.children)
        collectIds(child, topIndex, topLevelOf);
}

} // namespace

PageImporter::PageImporter(const PageInput& page, const SheetResolver& resolver)
    : m_page(page)
    , m_resolver(resolver)
{
    if (!page.pageSheet)
        return;
    const auto pageNumber = [&](const char* n, double fallback) {
        bool ok = false;
        const double v = page.pageSheet->cells.value(QLatin1String(n)).toDouble(&ok);
        return ok && std::isfinite(v) && std::abs(v) < kMaxInches ? v : fallback;
    };
    m_pageHeight = pageNumber("PageHeight", 11);
    const double pageScale = pageNumber("PageScale", 1), drawingScale = pageNumber("DrawingScale", 1);
    if (pageScale > 0 && drawingScale > 0)
        m_scale = pageScale / drawingScale;
    const auto origin = [&](const char* n) {
        bool ok = false;
        const double v = sectionCell(*page.pageSheet, "User", QLatin1String(n), "Value").toDouble(&ok);
        return ok && std::isfinite(v) && std::abs(v) < kMaxInches ? v : 0.0;
    };
    m_origin = { origin("lumoraOriginX"), origin("lumoraOriginY") };
}

QPointF PageImporter::toCanvas(QPointF p) const
{
    return { p.x() * m_scale * kPxPerInch + m_origin.x(),
        (m_pageHeight - p.y()) * m_scale * kPxPerInch + m_origin.y() };
}

bool PageImporter::isConnector(const ShapeView& v) const
{
    return !m_resolver.cell(v, "BeginX").isNull() && !m_resolver.cell(v, "EndX").isNull();
}

bool PageImporter::run(VsdxPage* out, QString* error)
{
    out->name = m_page.name;
    for (int i = 0; i < int(m_page.shapes.size()); ++i)
        collectIds(m_page.shapes[i], i, m_topLevelOf);
    readGlue();
    QList<int> nodeIndexes;
    for (int i = 0; i < int(m_page.shapes.size()); ++i) {
        const Sheet& shape = m_page.shapes[i];
        if (shape.type == QLatin1String("Guide"))
            continue;
        if (isConnector(m_resolver.view(shape, nullptr)))
            m_connectors.append(i);
        else
            nodeIndexes.append(i);
    }
    // Known before the nodes are made: a group's text leaves out the labels its connectors
    // carry as edges.
    for (const int i : std::as_const(nodeIndexes))
        m_nodes.insert(i, {});
    for (const int i : std::as_const(nodeIndexes))
        findGroupedEdges(m_page.shapes[i], m_resolver.view(m_page.shapes[i], nullptr).masterDoc);
    for (const int i : std::as_const(nodeIndexes)) {
        DiagramNode node;
        if (!importNode(m_page.shapes[i], &node, error))
            return false;
        m_nodes.insert(i, { node.id(), node.box() });
        m_nodeOrder.append(i);
        out->nodes.append(node.json());
    }
    return importEdges(&out->nodes, &out->edges, error);
}

// A connector that is itself a group's member, glued into two different top-level shapes
// (a pipe drawn inside an assembly, say), joins those two shapes.
void PageImporter::findGroupedEdges(const Sheet& group, const VsdxMaster* master)
{
    for (const Sheet& child : group.children) {
        const ShapeView v = m_resolver.view(child, master);
        if (isConnector(v)) {
            const int fromTop = m_topLevelOf.value(glueTarget(child, true), -1);
            const int toTop = m_topLevelOf.value(glueTarget(child, false), -1);
            if (fromTop != toTop && m_nodes.contains(fromTop) && m_nodes.contains(toTop)) {
                m_groupedEdges.append({ &child, master, fromTop, toTop });
                m_groupedEdgeIds.insert(child.id);
                continue;
            }
        }
        findGroupedEdges(child, v.masterDoc);
    }
}

// Visio reads a missing cell as 0, so a shape without position or size sits at the page's
// corner; a value that is there but is no usable number means the file is broken.
bool PageImporter::positionNumber(const ShapeView& v, const char* cell, double* out, QString* error) const
{
    const QString raw = m_resolver.cell(v, QLatin1String(cell));
    if (raw.isNull()) {
        *out = 0;
        return true;
    }
    bool ok = false;
    const double d = raw.toDouble(&ok);
    if (!ok || !std::isfinite(d) || std::abs(d) > kMaxInches) {
        *error = QStringLiteral("Shape %1 on page \"%2\" has an unusable %3 value (%4).")
                     .arg(v.local->id)
                     .arg(m_page.name, QLatin1String(cell), raw.left(40));
        return false;
    }
    *out = d;
    return true;
}

bool PageImporter::localToPage(const ShapeView& v, QTransform* t, QSizeF* size, QString* error) const
{
    double pinX = 0, pinY = 0, w = 0, h = 0;
    if (!positionNumber(v, "PinX", &pinX, error) || !positionNumber(v, "PinY", &pinY, error)
        || !positionNumber(v, "Width", &w, error) || !positionNumber(v, "Height", &h, error))
        return false;
    const auto optional = [&](const char* n, double fallback) {
        const double d = m_resolver.number(v, QLatin1String(n), fallback);
        return std::abs(d) > kMaxInches ? fallback : d;
    };
    const double locX = optional("LocPinX", w / 2), locY = optional("LocPinY", h / 2);
    const double angle = optional("Angle", 0);
    const bool flipX = optional("FlipX", 0) != 0, flipY = optional("FlipY", 0) != 0;
    // Move the local pin to the origin, flip, rotate, move to the pin.
    t->reset();
    t->translate(pinX, pinY);
    t->rotateRadians(angle);
    t->scale(flipX ? -1 : 1, flipY ? -1 : 1);
    t->translate(-locX, -locY);
    *size = QSizeF(w, h);
    return true;
}

bool PageImporter::shapeBox(const ShapeView& v, QRectF* box, QString* error) const
{
    QTransform t;
    QSizeF size;
    if (!localToPage(v, &t, &size, error))
        return false;
    const double w = size.width(), h = size.height();
    double left = qInf(), top = qInf(), right = -qInf(), bottom = -qInf();
    for (const QPointF corner : { QPointF(0, 0), QPointF(w, 0), QPointF(w, h), QPointF(0, h) }) {
        const QPointF c = toCanvas(t.map(corner));
        left = std::min(left, c.x());
        right = std::max(right, c.x());
        top = std::min(top, c.y());
        bottom = std::max(bottom, c.y());
    }
    *box = QRectF(left, top, right - left, bottom - top);
    return true;
}

double PageImporter::fontSize(const ShapeView& v) const
{
    bool ok = false;
    const double size = m_resolver.rowCell(v, "Character", "0", "Size").toDouble(&ok) * kPxPerInch;
    return ok && std::isfinite(size) && size > 0 && size <= 10000 ? size : 14;
}

QString PageImporter::userValue(const ShapeView& v, const QString& name) const
{
    QString value = sectionCell(*v.local, "User", name, "Value");
    if (value.isNull() && v.master)
        value = sectionCell(*v.master, "User", name, "Value");
    return value;
}

QString PageImporter::nodeKey(const ShapeView& v, double w, double h) const
{
    // Our own key, even one the catalogue does not know (it draws as a box either way).
    const QString own = userValue(v, "lumoraShape");
    if (!own.isNull())
        return own;
    if (v.masterDoc && v.local->masterId >= 0) {
        const QString byName = shapeKeyForMasterName(v.masterDoc->name);
        if (!byName.isEmpty())
            return byName;
    }
    const QList<MergedGeometry> geometry = m_resolver.geometry(v);
    const bool drawn = std::any_of(geometry.cbegin(), geometry.cend(),
        [](const MergedGeometry& g) { return !g.noShow && !g.rows.isEmpty(); });
    if (!drawn && v.local->children.empty())
        return m_resolver.hasText(v) ? QStringLiteral("text") : QStringLiteral("rect");
    return shapeKeyForGeometry(geometry, w, h);
}

QString PageImporter::groupText(const Sheet& shape, const VsdxMaster* master) const
{
    const ShapeView v = m_resolver.view(shape, master);
    QStringList parts;
    const QString own = m_resolver.text(v);
    if (!own.isEmpty())
        parts.append(own);
    for (const Sheet& child : shape.children) {
        if (m_groupedEdgeIds.contains(child.id))
            continue;
        const QString t = groupText(child, v.masterDoc);
        if (!t.isEmpty())
            parts.append(t);
    }
    return parts.join('\n');
}

// Where a node's colours come from: the shape itself, or for a group that paints
// nothing of its own its first sub-shape that does.
ShapeView PageImporter::paintSource(const ShapeView& v) const
{
    const bool ownPaint = !v.local->cells.value("FillForegnd").isNull()
        || (v.master && !v.master->cells.value("FillForegnd").isNull());
    if (v.local->children.empty() || ownPaint || !m_resolver.geometry(v).isEmpty())
        return v;
    for (const Sheet& child : v.local->children) {
        const ShapeView cv = m_resolver.view(child, v.masterDoc);
        if (!m_resolver.geometry(cv).isEmpty())
            return cv;
    }
    return v;
}

// Our own files keep their ids exactly, duplicates included (edges resolve those as the
// canvas does); shapes from elsewhere get the prefix and their shape ID, made unique.
QString PageImporter::recordId(const QString& own, const QString& prefix, int shapeId)
{
    if (!own.isNull()) {
        m_usedIds.insert(own);
        return own;
    }
    const QString base = prefix + QString::number(shapeId);
    QString id = base;
    for (int n = 2; m_usedIds.contains(id); ++n)
        id = base + QLatin1Char('_') + QString::number(n);
    m_usedIds.insert(id);
    return id;
}

bool PageImporter::importNode(const Sheet& shape, DiagramNode* node, QString* error)
{
    const ShapeView v = m_resolver.view(shape, nullptr);
    QRectF box;
    if (!shapeBox(v, &box, error))
        return false;
    const QString key = nodeKey(v, box.width(), box.height());
    const ShapeView paint = paintSource(v);
    const QList<MergedGeometry> geometry = m_resolver.geometry(paint);
    const bool anyFill = std::any_of(
        geometry.cbegin(), geometry.cend(), [](const MergedGeometry& g) { return !g.noFill && !g.noShow; });
    const bool anyLine = geometry.isEmpty()
        || std::any_of(geometry.cbegin(), geometry.cend(),
            [](const MergedGeometry& g) { return !g.noLine && !g.noShow; });

    const QString fillHex
        = colourText(m_resolver.colour(paint, "FillForegnd", "QuickStyleFillColor"), "#ffffff");
    QString fill = m_resolver.number(paint, "FillPattern", 1.0) == 0 || (!geometry.isEmpty() && !anyFill)
        ? kNoPaint
        : fillHex;
    QString stroke = m_resolver.number(paint, "LinePattern", 1.0) == 0 || !anyLine
        ? kNoPaint
        : colourText(m_resolver.colour(paint, "LineColor", "QuickStyleLineColor"), kVisioLine);
    if (key == QLatin1String("text"))
        stroke = colourText(m_resolver.textColour(v), kVisioLine);
    // Our own files keep the exact colour texts; they count while Visio's cells still
    // show the same colours.
    const QString ownFill = userValue(v, "lumoraFill"), ownStroke = userValue(v, "lumoraStroke");
    const QColor parsedFill = QColor::fromString(ownFill), parsedStroke = QColor::fromString(ownStroke);
    if (!ownFill.isNull()
        && (parsedFill.isValid() ? parsedFill.name() : QStringLiteral("#ffffff")) == fillHex)
        fill = ownFill;
    const QString strokeHex = colourText(m_resolver.colour(v, "LineColor", "QuickStyleLineColor"), "#334155");
    if (!ownStroke.isNull()
        && (parsedStroke.isValid() ? parsedStroke.name() : QStringLiteral("#334155"))
            == (key == QLatin1String("text") ? stroke : strokeHex))
        stroke = ownStroke;

    NodeBuilder made(recordId(userValue(v, "lumoraId"), QStringLiteral("v"), shape.id), key, box);
    // Texts inside our own artwork (a symbol's letters) are drawing, not the node's text.
    made.text(userValue(v, "lumoraShape").isNull() ? groupText(shape, nullptr) : m_resolver.text(v))
        .fill(fill)
        .stroke(stroke)
        .fontSize(fontSize(v));
    // Visio places containers (and the lists of them a cross-functional flowchart's lanes
    // make) behind their members; the canvas draws them under the connectors.
    const QString structure = userValue(v, "msvStructureType");
    if (structure == QLatin1String("Container") || structure == QLatin1String("List"))
        made.container();
    *node = made.node();
    return true;
}
