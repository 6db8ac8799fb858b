/*
 * Looks up the value a page shape actually has for a cell, in layers: first the shape's own sheet,
 * then the master shape it inherits from, then the line, fill or text style sheet that owns that
 * kind of cell, following each style's parent styles. view() builds the ShapeView that pairs a
 * shape with its master shape, and every other method takes that view. Colour cells go through the
 * document's colour table, a built-in palette, or the theme for "Themed" values. geometry() merges
 * each Geometry section row by row, with local values written over inherited ones. A null QString
 * means "not set anywhere", while an empty QString still counts as set.
 */
#include "sheetresolver.h"

#include <QSet>
#include <algorithm>

namespace {

// Visio's built-in colour table; the document's own entries override it.
constexpr const char* kPalette[] = { "#000000", "#FFFFFF", "#FF0000", "#00FF00", "#0000FF", "#FFFF00",
    "#FF00FF", "#00FFFF", "#800000", "#008000", "#000080", "#808000", "#800080", "#008080", "#C0C0C0",
    "#E6E6E6", "#CDCDCD", "#B3B3B3", "#9A9A9A", "#808080", "#666666", "#4D4D4D", "#333333", "#1A1A1A" };
// Caps the parent walk in styleCell, so even a very long chain of distinct style IDs ends after 64
// steps.
constexpr int kMaxStyleChain = 64;

// Orders row keys so that numeric IX values sort as numbers, numeric keys come before named ones,
// and named keys sort as plain strings. For example "2" < "10" (a string compare would put "10"
// first) and "3" < "Foo".
bool rowKeyLess(const QString& a, const QString& b)
{
    bool okA = false, okB = false;
    const int ia = a.toInt(&okA), ib = b.toInt(&okB);
    if (okA && okB)
        return ia < ib;
    return okA != okB ? okA : a < b;
}

// Returns a pointer to the stored value, or nullptr when the key is absent; the pointer is valid
// only while the hash is not modified.
template<typename T> const T* find(const QHash<QString, T>& h, const QString& key)
{
    const auto it = h.constFind(key);
    return it == h.cend() ? nullptr : &*it;
}

// The same lookup for QMap, which is used for section rows.
template<typename T> const T* find(const QMap<QString, T>& m, const QString& key)
{
    const auto it = m.constFind(key);
    return it == m.cend() ? nullptr : &*it;
}

// Gathers the Geometry section keys of both sheets without duplicates and orders them by the IX
// after the 9-character "Geometry." prefix. So "Geometry.2" comes before "Geometry.10", and a
// section that only one of the sheets has is still included.
QStringList geometryKeys(const Sheet* a, const Sheet* b)
{
    QSet<QString> seen;
    QStringList keys;
    for (const Sheet* s : { a, b }) {
        if (!s)
            continue;
        for (auto it = s->sections.cbegin(); it != s->sections.cend(); ++it)
            if (it.key().startsWith(QLatin1String("Geometry.")) && !seen.contains(it.key())) {
                seen.insert(it.key());
                keys.append(it.key());
            }
    }
    std::sort(keys.begin(), keys.end(),
        [](const QString& x, const QString& y) { return rowKeyLess(x.mid(9), y.mid(9)); });
    return keys;
}

} // namespace

// QHash::value on a missing name returns a default-constructed, null QString, so callers can tell
// "absent" apart from an empty V.
QString sectionCell(const Sheet& sheet, const QString& section, const QString& row, const QString& name)
{
    const auto s = sheet.sections.constFind(section);
    if (s == sheet.sections.cend() || s->deleted)
        return {};
    const auto r = s->rows.constFind(row);
    if (r == s->rows.cend() || r->deleted)
        return {};
    return r->cells.value(name);
}

SheetResolver::SheetResolver(const VsdxDocument& doc, int pageVariation)
    : m_doc(doc)
    , m_pageVariation(pageVariation)
{ }

// A shape with its own Master attribute inherits from that master: from the sub-shape named by
// MasterShape, or else from the master's first top-level shape. A sub-shape without a Master
// attribute resolves MasterShape against the enclosing instance's master. An unknown master or
// shape ID leaves master null, and the shape then resolves only against itself and its styles.
ShapeView SheetResolver::view(const Sheet& shape, const VsdxMaster* enclosingMaster) const
{
    ShapeView v;
    v.local = &shape;
    if (shape.masterId >= 0) {
        const auto m = m_doc.masters.constFind(shape.masterId);
        if (m != m_doc.masters.cend()) {
            v.masterDoc = &*m;
            if (shape.masterShapeId >= 0)
                v.master = m->byId.value(shape.masterShapeId);
            else if (!m->shapes.empty())
                v.master = &m->shapes.front();
        }
    } else if (enclosingMaster) {
        v.masterDoc = enclosingMaster;
        if (shape.masterShapeId >= 0)
            v.master = enclosingMaster->byId.value(shape.masterShapeId);
    }
    return v;
}

// Decides which style attribute (LineStyle, FillStyle or TextStyle) supplies a cell or section
// when neither the shape nor its master has it. The checks run in order, so any name starting with
// "Line" is a Line cell. For example "FillForegnd" maps to Fill and "LeftMargin" maps to Text,
// while "Width" maps to None, so no style is consulted for it.
SheetResolver::StyleKind SheetResolver::kindOf(const QString& name)
{
    if (name.startsWith(QLatin1String("Line")) || name.contains(QLatin1String("Arrow"))
        || name == QLatin1String("Rounding") || name == QLatin1String("CompoundType")
        || name.startsWith(QLatin1String("QuickStyleLine")))
        return StyleKind::Line;
    if (name.startsWith(QLatin1String("Fill")) || name.startsWith(QLatin1String("Shdw"))
        || name.startsWith(QLatin1String("QuickStyleFill"))
        || name.startsWith(QLatin1String("QuickStyleShadow")) || name.startsWith(QLatin1String("Variation")))
        return StyleKind::Fill;
    if (name == QLatin1String("Character") || name == QLatin1String("Paragraph")
        || name.startsWith(QLatin1String("QuickStyleFont")) || name == QLatin1String("VerticalAlign")
        || name.endsWith(QLatin1String("Margin")) || name == QLatin1String("TextBkgnd"))
        return StyleKind::Text;
    return StyleKind::None;
}

// Picks the style ID from the shape, then from its master shape, then from the document's default
// for that kind. It then walks from that style to its parent through the same kind of attribute,
// returning the first non-null value. The walk stops at a missing style, a repeated ID, or
// kMaxStyleChain steps. An empty section means a shape-level cell.
QString SheetResolver::styleCell(
    const ShapeView& v, StyleKind kind, const QString& section, const QString& row, const QString& name) const
{
    const auto styleAttr = [kind](const Sheet& s) {
        return kind == StyleKind::Line ? s.lineStyle : (kind == StyleKind::Fill ? s.fillStyle : s.textStyle);
    };
    int id = styleAttr(*v.local);
    if (id < 0 && v.master)
        id = styleAttr(*v.master);
    if (id < 0)
        id = kind == StyleKind::Line
            ? m_doc.defaultLineStyle
            : (kind == StyleKind::Fill ? m_doc.defaultFillStyle : m_doc.defaultTextStyle);
    QSet<int> seen;
    while (id >= 0 && !seen.contains(id) && seen.size() < kMaxStyleChain) {
        seen.insert(id);
        const auto s = m_doc.styles.constFind(id);
        if (s == m_doc.styles.cend())
            break;
        const QString value = section.isEmpty() ? s->cells.value(name) : sectionCell(*s, section, row, name);
        // The check is for null, not empty, so a style that sets a cell to an empty value ends the
        // walk.
        if (!value.isNull())
            return value;
        id = styleAttr(*s);
    }
    return {};
}

// Null only when the shape, its master and every style in the chain all lack the cell.
QString SheetResolver::cell(const ShapeView& v, const QString& name) const
{
    QString value = v.local->cells.value(name);
    if (value.isNull() && v.master)
        value = v.master->cells.value(name);
    if (value.isNull()) {
        const StyleKind kind = kindOf(name);
        if (kind != StyleKind::None)
            value = styleCell(v, kind, {}, {}, name);
    }
    return value;
}

QString SheetResolver::rowCell(
    const ShapeView& v, const QString& section, const QString& row, const QString& name) const
{
    QString value = sectionCell(*v.local, section, row, name);
    if (value.isNull() && v.master)
        value = sectionCell(*v.master, section, row, name);
    if (value.isNull()) {
        // For section cells, the section name chooses the style kind; for example "Character"
        // chooses the text style.
        const StyleKind kind = kindOf(section);
        if (kind != StyleKind::None)
            value = styleCell(v, kind, section, row, name);
    }
    return value;
}

// Rejects unparsable text as well as NaN and infinity, and leaves *out untouched on failure.
bool SheetResolver::number(const ShapeView& v, const QString& name, double* out) const
{
    bool ok = false;
    const double d = cell(v, name).toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return false;
    *out = d;
    return true;
}

double SheetResolver::number(const ShapeView& v, const QString& name, double fallback) const
{
    double d = fallback;
    return number(v, name, &d) ? d : fallback;
}

// Accepts "#RRGGBB" text or a non-negative colour-table index. Document entries take precedence
// over the built-in palette, an index beyond both gives an invalid colour, and non-numeric text
// such as "Themed" also gives an invalid colour.
QColor SheetResolver::colourValue(const QString& v) const
{
    if (v.startsWith('#'))
        return QColor::fromString(v);
    bool ok = false;
    const int index = v.toInt(&ok);
    if (!ok || index < 0)
        return {};
    if (m_doc.colours.contains(index))
        return m_doc.colours.value(index);
    return index < int(std::size(kPalette)) ? QColor::fromString(QLatin1String(kPalette[index])) : QColor();
}

// The quick-style index defaults to 100 when the cell is absent or not numeric. The variation
// comes from the shape's VariationColorIndex, but an absent cell or the value 65534 falls back to
// the page's variation.
QColor SheetResolver::themed(const ShapeView& v, const QString& quickStyleCell) const
{
    double index = 100, variation = 0;
    number(v, quickStyleCell, &index);
    if (!number(v, QStringLiteral("VariationColorIndex"), &variation) || variation == 65534)
        variation = m_pageVariation;
    return m_doc.theme.quickStyleColour(int(index), int(variation));
}

QColor SheetResolver::colour(const ShapeView& v, const QString& name, const QString& quickStyleCell) const
{
    const QString value = cell(v, name);
    const QColor c = colourValue(value);
    // The theme is consulted only when the cell literally reads "Themed"; any other unparsable
    // value is returned as an invalid colour.
    if (c.isValid() || value != QLatin1String("Themed"))
        return c;
    return themed(v, quickStyleCell);
}

// Text colour lives in the first row of the Character section, so it resolves through rowCell and
// the text style, not through cell().
QColor SheetResolver::textColour(const ShapeView& v) const
{
    const QString value
        = rowCell(v, QStringLiteral("Character"), QStringLiteral("0"), QStringLiteral("Color"));
    const QColor c = colourValue(value);
    if (c.isValid() || value != QLatin1String("Themed"))
        return c;
    return themed(v, QStringLiteral("QuickStyleFontColor"));
}

bool SheetResolver::hasText(const ShapeView& v) const
{
    // The hasText flag decides, so a shape whose own text is empty still hides its master's text.
    return v.local->hasText || (v.master && v.master->hasText);
}

QString SheetResolver::text(const ShapeView& v) const
{
    if (v.local->hasText)
        return v.local->text;
    return v.master ? v.master->text : QString();
}

// Produces one MergedGeometry for each Geometry section key found on the shape or its master,
// ordered by IX. A section is dropped when the shape deletes it, or when the shape lacks it and
// the master's copy is deleted.
QList<MergedGeometry> SheetResolver::geometry(const ShapeView& v) const
{
    QList<MergedGeometry> out;
    for (const QString& key : geometryKeys(v.local, v.master)) {
        const SheetSection* local = find(v.local->sections, key);
        const SheetSection* inherited = v.master ? find(v.master->sections, key) : nullptr;
        if ((local && local->deleted) || (!local && inherited && inherited->deleted))
            continue;
        // Reads the local section flag if it is set, else the inherited one; only the exact value
        // "1" counts as true.
        const auto sectionValue = [&](const char* n) {
            const QString s = local ? local->cells.value(QLatin1String(n)) : QString();
            return (s.isNull() && inherited ? inherited->cells.value(QLatin1String(n)) : s)
                == QLatin1String("1");
        };
        MergedGeometry g;
        g.noFill = sectionValue("NoFill");
        g.noLine = sectionValue("NoLine");
        g.noShow = sectionValue("NoShow");
        QSet<QString> seen;
        QStringList rowKeys;
        for (const SheetSection* s : { inherited, local })
            if (s)
                for (auto it = s->rows.cbegin(); it != s->rows.cend(); ++it)
                    if (!seen.contains(it.key())) {
                        seen.insert(it.key());
                        rowKeys.append(it.key());
                    }
        // Rows are merged by key. For example, master row 1 (LineTo, X=1, Y=0) combined with local
        // row 1 (X=2) gives LineTo with X=2, Y=0, and rows found only on the master are kept.
        std::sort(rowKeys.begin(), rowKeys.end(), rowKeyLess);
        for (const QString& rk : rowKeys) {
            const SheetRow* lr = local ? find(local->rows, rk) : nullptr;
            const SheetRow* mr = inherited ? find(inherited->rows, rk) : nullptr;
            // The same deletion rule as for sections: a local deletion hides the row, and so does
            // an inherited deletion the shape does not override.
            if ((lr && lr->deleted) || (!lr && mr && mr->deleted))
                continue;
            SheetRow row = mr ? *mr : SheetRow();
            if (lr) {
                if (!lr->type.isEmpty())
                    row.type = lr->type;
                for (auto it = lr->cells.cbegin(); it != lr->cells.cend(); ++it)
                    row.cells.insert(it.key(), it.value());
            }
            g.rows.append(row);
        }
        out.append(g);
    }
    return out;
}
