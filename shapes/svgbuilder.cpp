/*
 * Formats numbers and coordinate text and collects the SVG elements of one shape. tpl and pts turn
 * doubles into attribute text through svgNumber. SvgBuilder escapes the stroke once when
 * constructed and precomputes two attribute tails, after which each element method appends one
 * self-closed element to the text that result returns. The fill colour is kept unescaped and
 * escaped wherever it is written.
 */
#include "svgbuilder.h"

#include "shapesvg.h"

// Uses 'g' with seven significant digits in the C locale: 50.5 stays "50.5", 1/3 gives
// "0.3333333", and 12345678 gives "1.234568e+07".
QString svgNumber(double v)
{
    return QString::number(v, 'g', 7);
}

QString tpl(const char* pattern, std::initializer_list<double> values)
{
    const QString text = QString::fromLatin1(pattern);
    QString out;
    out.reserve(text.size() + 8 * int(values.size()));
    auto value = values.begin();
    qsizetype from = 0;
    // The loop stops at whichever runs out first, placeholders or values; any later "{}" stays
    // literal and extra values are dropped. For example, tpl("M {} {}", {3, 4.5}) gives "M 3 4.5".
    for (qsizetype at = text.indexOf("{}"); at >= 0 && value != values.end(); at = text.indexOf("{}", from)) {
        out += QStringView(text).mid(from, at - from);
        out += svgNumber(*value++);
        from = at + 2;
    }
    out += QStringView(text).mid(from);
    return out;
}

QString pts(std::initializer_list<double> coords)
{
    QString out;
    bool first = true;
    // Coordinates are taken in pairs, and an odd last coordinate is ignored; {1, 2, 3, 4} gives
    // "1,2 3,4".
    for (auto c = coords.begin(); c != coords.end() && c + 1 != coords.end(); c += 2) {
        if (!first)
            out += u' ';
        first = false;
        out += svgNumber(*c) + u',' + svgNumber(*(c + 1));
    }
    return out;
}

// m_fill stays unescaped because rectEl, circleEl and fillAttr escape whatever they are given, so
// escaping it here as well would double it; m_fa escapes its own copy.
SvgBuilder::SvgBuilder(double w, double h, const QString& fill, const QString& stroke)
    : m_w(w)
    , m_h(h)
    , m_fill(fill)
    , m_strokeAttr(esc(stroke))
    , m_fa(" fill=\"" + esc(fill) + "\" stroke=\"" + m_strokeAttr + "\" stroke-width=\"2\"")
    , m_oa(" fill=\"none\" stroke=\"" + m_strokeAttr + "\" stroke-width=\"2\"")
{ }

QString SvgBuilder::fillAttr() const
{
    return esc(m_fill);
}

void SvgBuilder::frameEl()
{
    // The frame covers the box from its origin without the 1-unit inset the polygons use.
    m_out += tpl("<rect width=\"{}\" height=\"{}\"", { m_w, m_h }) + m_fa + "/>";
}

void SvgBuilder::frameEl(double rx)
{
    m_out += tpl("<rect width=\"{}\" height=\"{}\" rx=\"{}\"", { m_w, m_h, rx }) + m_fa + "/>";
}

void SvgBuilder::ellipseEl(double cx, double cy, double rx, double ry)
{
    m_out += tpl("<ellipse cx=\"{}\" cy=\"{}\" rx=\"{}\" ry=\"{}\"", { cx, cy, rx, ry }) + m_fa + "/>";
}

void SvgBuilder::pathEl(const QString& d)
{
    m_out += "<path d=\"" + d + u'"' + m_fa + "/>";
}

void SvgBuilder::outlineEl(const QString& d)
{
    m_out += "<path d=\"" + d + u'"' + m_oa + "/>";
}

void SvgBuilder::thinEl(const QString& d)
{
    m_out += "<path d=\"" + d + "\" fill=\"none\" stroke=\"" + m_strokeAttr + "\" stroke-width=\"1.5\"/>";
}

void SvgBuilder::polygonEl(const QString& p)
{
    m_out += "<polygon points=\"" + p + u'"' + m_fa + "/>";
}

void SvgBuilder::rectEl(double x, double y, double rw, double rh, double rx, const QString& f)
{
    m_out += tpl("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\"", { x, y, rw, rh });
    // The rx attribute is written only for a positive radius, so 0 gives square corners.
    if (rx > 0)
        m_out += tpl(" rx=\"{}\"", { rx });
    // Rectangles and circles stroke at width 1, unlike the width-2 tails in m_fa and m_oa.
    m_out += " fill=\"" + esc(f) + "\" stroke=\"" + m_strokeAttr + "\" stroke-width=\"1\"/>";
}

void SvgBuilder::circleEl(double cx, double cy, double r, const QString& f)
{
    m_out += tpl("<circle cx=\"{}\" cy=\"{}\" r=\"{}\"", { cx, cy, r }) + " fill=\"" + esc(f) + "\" stroke=\""
        + m_strokeAttr + "\" stroke-width=\"1\"/>";
}

void SvgBuilder::ringEl(double cx, double cy, double r)
{
    m_out += tpl("<circle cx=\"{}\" cy=\"{}\" r=\"{}\"", { cx, cy, r }) + m_oa + "/>";
}

void SvgBuilder::dotEl(double cx, double cy, double r)
{
    // A dot is filled with the stroke colour and has no stroke of its own.
    m_out += tpl("<circle cx=\"{}\" cy=\"{}\" r=\"{}\"", { cx, cy, r }) + " fill=\"" + m_strokeAttr + "\"/>";
}

void SvgBuilder::lineEl(double x1, double y1, double x2, double y2, double sw)
{
    // Lines carry no fill, and their width comes from the caller.
    m_out += tpl("<line x1=\"{}\" y1=\"{}\" x2=\"{}\" y2=\"{}\"", { x1, y1, x2, y2 }) + " stroke=\""
        + m_strokeAttr + tpl("\" stroke-width=\"{}\"/>", { sw });
}

void SvgBuilder::textEl(const QString& t, double x, double y, double size)
{
    // Letters sized from a tiny box come out at no size or less: there is nothing to draw,
    // and a renderer given such a size falls back to its default one instead.
    if (size <= 0)
        return;
    // The text is centred on x through text-anchor middle and coloured with the stroke colour.
    m_out += tpl("<text x=\"{}\" y=\"{}\" text-anchor=\"middle\" font-size=\"{}\"", { x, y, size })
        + " fill=\"" + m_strokeAttr + "\">" + t + "</text>";
}
