/*
 * Maps a Visio shape to a catalogue key in two ways: by its master's name, and by the outline of
 * its first shown geometry section. The name is checked first against the catalogue's own keys and
 * labels, then against a table of Visio stencil names. For the outline, the geometry is reduced to
 * vertices as fractions of the box plus counts of arcs and curves. Tests run in a fixed order and
 * pick ellipse, circle, rounded box, diamond, triangle, hexagon or parallelogram, falling back to
 * "rect".
 */
#include "shapekeyguess.h"

#include "stencilcatalogue.h"

#include <QHash>
#include <QLineF>
#include <QPointF>
#include <QRegularExpression>

namespace {

// Names Visio's own stencils give shapes that the catalogue labels differently.
const QHash<QString, QString>& visioNames()
{
    // "dynamic connector" maps to an empty key, which callers get just as for an unknown name, so
    // a connector master is given no shape.
    static const QHash<QString, QString> names {
        { "rectangle", "rect" },
        { "square", "rect" },
        { "box", "rect" },
        { "rounded rectangle", "round" },
        { "start/end", "stadium" },
        { "predefined process", "predefined" },
        { "manual input", "manualinput" },
        { "stored data", "tape" },
        { "direct data", "cylinder" },
        { "preparation", "hexagon" },
        { "punched card", "card" },
        { "summing junction", "summing" },
        { "off-page reference", "step" },
        { "on-page reference", "circle" },
        { "comment", "note" },
        { "annotation", "note" },
        { "3-d box", "cube" },
        { "user", "actor" },
        { "person", "actor" },
        { "dynamic connector", "" },
    };
    return names;
}

QString labelKey(const QString& name)
{
    // Categories and their items are searched in catalogue order, and the first label or key equal
    // to the name, ignoring case, wins.
    for (const StencilCategory& c : stencilCategories())
        for (const auto& [key, label] : c.items)
            if (label.compare(name, Qt::CaseInsensitive) == 0 || key.compare(name, Qt::CaseInsensitive) == 0)
                return key;
    return {};
}

struct Outline {
    QList<QPointF> points; // vertices as fractions of the box, y up
    int arcs = 0;
    int curves = 0;
    bool ellipse = false;
};

// A missing, unparsable or non-finite cell reads as 0, so a broken row still yields a point
// instead of failing.
double cellValue(const SheetRow& r, const char* n)
{
    bool ok = false;
    const double v = r.cells.value(QLatin1String(n)).toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0;
}

Outline outlineOf(const MergedGeometry& g, double w, double h)
{
    Outline o;
    for (const SheetRow& r : g.rows) {
        const bool rel = r.type.startsWith(QLatin1String("Rel"));
        const double x = cellValue(r, "X"), y = cellValue(r, "Y");
        // Rel rows already hold fractions; absolute rows are divided by the box, so X 1.5 on a
        // width of 3 becomes 0.5, and a zero width or height gives 0.
        const QPointF p = rel ? QPointF(x, y) : QPointF(w ? x / w : 0, h ? y / h : 0);
        if (r.type == QLatin1String("Ellipse"))
            o.ellipse = true;
        else if (r.type.endsWith(QLatin1String("ArcTo")))
            ++o.arcs;
        else if (r.type.contains(QLatin1String("Bez")) || r.type.contains(QLatin1String("NURBS"))
            || r.type.contains(QLatin1String("Spline")))
            ++o.curves;
        // Only MoveTo and LineTo rows, Rel or not, add vertices; arc and curve rows are counted
        // above but add no point.
        if (r.type.endsWith(QLatin1String("MoveTo")) || r.type.endsWith(QLatin1String("LineTo")))
            o.points.append(p);
    }
    // A closing vertex repeats the first one.
    if (o.points.size() > 1 && QLineF(o.points.first(), o.points.last()).length() < 0.02)
        o.points.removeLast();
    return o;
}

bool near(QPointF a, QPointF b)
{
    // The tolerance is 0.08 of the box's size, since the points are fractions.
    return QLineF(a, b).length() < 0.08;
}

bool hasVertices(const Outline& o, const QList<QPointF>& expected)
{
    // The vertex counts must match exactly, and each expected vertex needs some point within
    // tolerance, in any order.
    if (o.points.size() != expected.size())
        return false;
    for (const QPointF& e : expected)
        if (std::none_of(o.points.cbegin(), o.points.cend(), [&](QPointF p) { return near(p, e); }))
            return false;
    return true;
}

} // namespace

QString shapeKeyForMasterName(const QString& masterName)
{
    // Visio numbers copies of a master "Decision.23".
    static const QRegularExpression suffix(QStringLiteral("\\.\\d+$"));
    // "Decision.23" becomes "decision" before either lookup.
    const QString name = QString(masterName).remove(suffix).trimmed().toLower();
    if (name.isEmpty())
        return {};
    const QString key = labelKey(name);
    if (!key.isEmpty())
        return key;
    return visioNames().value(name);
}

QString shapeKeyForGeometry(const QList<MergedGeometry>& geometry, double width, double height)
{
    const auto first
        = std::find_if(geometry.cbegin(), geometry.cend(), [](const MergedGeometry& g) { return !g.noShow; });
    // A shape whose geometry sections are all hidden, or that has none, is taken as a plain box.
    if (first == geometry.cend())
        return QStringLiteral("rect");
    const Outline o = outlineOf(*first, width, height);
    // Circle when the sides differ by at most 2% of the larger, e.g. 1 by 1.01.
    if (o.ellipse)
        return std::abs(width - height) <= 0.02 * std::max(std::abs(width), std::abs(height))
            ? QStringLiteral("circle")
            : QStringLiteral("ellipse");
    // Four arcs joining at least four vertices, with no other curves, is a rounded rectangle.
    if (o.curves == 0 && o.arcs == 4 && o.points.size() >= 4)
        return QStringLiteral("round");
    // Any other mix of arcs or curves has no closer match here.
    if (o.curves || o.arcs)
        return QStringLiteral("rect");
    // Diamond: one vertex at the middle of each side of the box.
    if (hasVertices(o, { { 0.5, 0 }, { 1, 0.5 }, { 0.5, 1 }, { 0, 0.5 } }))
        return QStringLiteral("diamond");
    if (o.points.size() == 3)
        return QStringLiteral("triangle");
    if (o.points.size() == 6)
        return QStringLiteral("hexagon");
    // Four vertices that are not the box's corners count as slanted when the first two share a y
    // and the last two share a y.
    if (o.points.size() == 4 && !hasVertices(o, { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } })) {
        // Two sides parallel to the x axis and the same length: a slanted box.
        const bool slanted = std::abs(o.points[0].y() - o.points[1].y()) < 0.02
            && std::abs(o.points[2].y() - o.points[3].y()) < 0.02;
        if (slanted)
            return QStringLiteral("parallelogram");
    }
    return QStringLiteral("rect");
}
