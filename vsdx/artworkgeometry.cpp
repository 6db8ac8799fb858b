/*
 * Turns a fragment of SVG elements, drawn in a w x h box of canvas units, into Visio geometry rows
 * grouped by paint, and collects its text elements on the side. artworkGeometry reads each start
 * element and gives every drawing element a fresh SectionBuilder. elementGeometry turns the tag
 * into moveTo, lineTo, curve, arc or ellipse calls, with path data going through PathTokens and
 * pathData and SVG arcs through svgArc. The builder then hands back one or two sections and the
 * element's bounds. addToLayer either merges those into the last layer or starts a new one.
 * LocalSpace converts y-down canvas units into the shape's y-up inches as the rows are written.
 */
#include "artworkgeometry.h"

#include <QPointF>
#include <QRectF>
#include <QXmlStreamReader>
#include <QtMath>

#include <algorithm>

namespace {

// Canvas units per inch, so a 96-unit width becomes 1 inch in the rows; bounds stay in canvas
// units.
constexpr double kPxPerInch = 96.0;

// Maps artwork coordinates (canvas units, y down) to the shape's local inches (y up).
struct LocalSpace {
    double w = 0;
    double h = 0;
    // With h = 64, the point (48, 16) maps to (0.5, 0.5) inches: x is divided by 96, and y is
    // measured up from the bottom edge.
    QPointF toLocal(QPointF p) const { return { p.x() / kPxPerInch, (h - p.y()) / kPxPerInch }; }
    double widthIn() const { return w / kPxPerInch; }
    double heightIn() const { return h / kPxPerInch; }
};

// Builds the rows of one element, tracking subpaths so that open filled subpaths can be
// closed for the fill alone (SVG fills an open subpath as if closed, Visio does not).
class SectionBuilder {
public:
    // Only a reference to the space is kept, so the LocalSpace must outlive the builder;
    // artworkGeometry keeps one for the whole loop.
    explicit SectionBuilder(const LocalSpace& space)
        : m_space(space)
    { }

    void moveTo(QPointF p)
    {
        // A new subpath first flushes the previous one into the fill copy, where it is closed if
        // it was left open.
        finishSubpath();
        include(p);
        m_start = m_current = p;
        m_rows.append(point("MoveTo", p));
        m_hasSubpath = true;
    }

    void lineTo(QPointF p)
    {
        // A drawing command with no open subpath starts one at the current point. After close()
        // that point is the closed subpath's start, as in SVG.
        ensureSubpath();
        include(p);
        m_rows.append(point("LineTo", p));
        m_current = p;
    }

    void quadTo(QPointF c, QPointF p)
    {
        ensureSubpath();
        // Relative Bezier rows divide by the shape's width and height, so in a zero-sized box the
        // curve falls back to a straight line to its end point.
        if (!hasArea()) {
            lineTo(p);
            return;
        }
        include(c);
        include(p);
        const QPointF lp = m_space.toLocal(p), lc = m_space.toLocal(c);
        const double W = m_space.widthIn(), H = m_space.heightIn();
        // Rel cells are fractions of the shape's size: with W = 2 inches, an end point 1 inch from
        // the left gives X = 0.5.
        m_rows.append({ "RelQuadBezTo",
            { { "X", lp.x() / W }, { "Y", lp.y() / H }, { "A", lc.x() / W }, { "B", lc.y() / H } } });
        m_current = p;
    }

    void cubicTo(QPointF c1, QPointF c2, QPointF p)
    {
        ensureSubpath();
        if (!hasArea()) {
            lineTo(p);
            return;
        }
        // The control points are included too, and the curve always lies inside its control
        // polygon.
        for (const QPointF q : { c1, c2, p })
            include(q);
        const QPointF lp = m_space.toLocal(p), l1 = m_space.toLocal(c1), l2 = m_space.toLocal(c2);
        const double W = m_space.widthIn(), H = m_space.heightIn();
        m_rows.append({ "RelCubBezTo",
            { { "X", lp.x() / W }, { "Y", lp.y() / H }, { "A", l1.x() / W }, { "B", l1.y() / H },
                { "C", l2.x() / W }, { "D", l2.y() / H } } });
        m_current = p;
    }

    // An arc of the ellipse (centre, rx, ry, rotated by rotDeg clockwise) from angle t0 to t1
    // (radians, in the ellipse's own frame). Visio's elliptical arc needs a point on the arc,
    // so long arcs are split where one three-point arc would be ambiguous.
    void ellipticalArc(QPointF centre, double rx, double ry, double rotDeg, double t0, double t1)
    {
        ensureSubpath();
        const double rot = qDegreesToRadians(rotDeg);
        const auto at = [&](double t) {
            const double ex = rx * std::cos(t), ey = ry * std::sin(t);
            return QPointF(centre.x() + ex * std::cos(rot) - ey * std::sin(rot),
                centre.y() + ex * std::sin(rot) + ey * std::cos(rot));
        };
        // Each piece spans at most 170 degrees; a full turn (360 degrees) gives ceil(360 / 170) =
        // 3 pieces of 120 degrees each.
        const int pieces = std::max(1, int(std::ceil(std::abs(t1 - t0) / qDegreesToRadians(170.0))));
        for (int i = 0; i < pieces; ++i) {
            const double a = t0 + (t1 - t0) * i / pieces;
            const double b = t0 + (t1 - t0) * (i + 1) / pieces;
            // The point at the middle angle of the piece is the on-arc point that Visio needs in
            // cells A and B.
            const QPointF end = at(b), mid = at((a + b) / 2);
            // The bounds sample seven inner points and the end of each piece, so the arc's extent
            // is approximated, not computed exactly.
            for (int k = 1; k < 8; ++k)
                include(at(a + (b - a) * k / 8));
            include(end);
            // A zero radius would make the D ratio divide by zero, so that piece becomes a
            // straight line.
            if (rx <= 0 || ry <= 0) {
                lineTo(end);
                continue;
            }
            // Unlike the Rel rows, X, Y, A and B are absolute local inches; D is the ratio rx /
            // ry.
            const QPointF le = m_space.toLocal(end), lm = m_space.toLocal(mid);
            // Flipping y turns a clockwise rotation into a counter-clockwise angle.
            m_rows.append({ "EllipticalArcTo",
                { { "X", le.x() }, { "Y", le.y() }, { "A", lm.x() }, { "B", lm.y() }, { "C", -rot },
                    { "D", rx / ry } } });
            m_current = end;
        }
    }

    // Without an open subpath this does nothing. Only a subpath that has not returned to its start
    // gets a LineTo back. Marking it closed keeps finishSubpath from adding a second closing row
    // to the fill copy.
    void close()
    {
        if (!m_hasSubpath)
            return;
        if (m_current != m_start)
            lineTo(m_start);
        m_subpathClosed = true;
        finishSubpath();
    }

    // A full ellipse row is given by its centre and two points on its axes, rx along x and ry
    // along y. Setting m_ellipse makes sections() emit the rows as one section.
    void ellipse(QPointF c, double rx, double ry)
    {
        finishSubpath();
        include(c - QPointF(rx, ry));
        include(c + QPointF(rx, ry));
        const QPointF lc = m_space.toLocal(c), la = m_space.toLocal(c + QPointF(rx, 0)),
                      lb = m_space.toLocal(c + QPointF(0, ry));
        m_rows.append({ "Ellipse",
            { { "X", lc.x() }, { "Y", lc.y() }, { "A", la.x() }, { "B", la.y() }, { "C", lb.x() },
                { "D", lb.y() } } });
        m_ellipse = true;
    }

    QPointF current() const { return m_current; }
    // What the element covers, in the artwork's own units; the points of curves' control
    // polygons keep it on the safe side.
    QRectF bounds() const { return QRectF(m_min, m_max); }

    // The element's sections: one, or for a filled element with open subpaths a filled
    // closed copy without outline plus the open outline without fill.
    QList<GeometrySection> sections(bool filled, bool stroked)
    {
        // This flushes the last subpath into the fill copy before either list is used.
        finishSubpath();
        QList<GeometrySection> out;
        if (m_rows.isEmpty())
            return out;
        // For a filled and stroked path "M0 0 L10 0 L10 10", two sections result: the copy with an
        // extra LineTo back to (0, 0) marked noLine, then the open rows marked noFill. Any ellipse
        // in the element skips this split.
        if (filled && !m_closedAll && !m_ellipse) {
            out.append({ false, true, m_closedRows });
            if (stroked)
                out.append({ true, false, m_rows });
            return out;
        }
        // The flags follow the paints here: for example, a stroked element without fill gets
        // noFill true and noLine false.
        out.append({ !filled, !stroked, m_rows });
        return out;
    }

private:
    GeometryRow point(const char* type, QPointF p) const
    {
        const QPointF l = m_space.toLocal(p);
        return { type, { { "X", l.x() }, { "Y", l.y() } } };
    }
    // The first point sets both corners; later points only widen them.
    void include(QPointF p)
    {
        if (!m_hasBounds) {
            m_min = m_max = p;
            m_hasBounds = true;
        }
        m_min = QPointF(std::min(m_min.x(), p.x()), std::min(m_min.y(), p.y()));
        m_max = QPointF(std::max(m_max.x(), p.x()), std::max(m_max.y(), p.y()));
    }
    // Only Rel Bezier rows need this, since they divide by the box size.
    bool hasArea() const { return std::abs(m_space.w) > 1e-9 && std::abs(m_space.h) > 1e-9; }
    void ensureSubpath()
    {
        if (!m_hasSubpath)
            moveTo(m_current);
    }
    // m_copied counts the rows already copied, so calling this twice copies nothing twice. A
    // subpath that ends at its start without Z counts as closed and gets no extra row.
    void finishSubpath()
    {
        // The fill copy gets the same rows, each open subpath closed back to its start.
        for (int i = m_copied; i < m_rows.size(); ++i)
            m_closedRows.append(m_rows.at(i));
        if (m_hasSubpath && !m_subpathClosed) {
            if (m_current != m_start) {
                m_closedRows.append(point("LineTo", m_start));
                m_closedAll = false;
            }
        }
        m_copied = m_rows.size();
        m_hasSubpath = false;
        m_subpathClosed = false;
    }

    const LocalSpace& m_space;
    bool m_hasBounds = false;
    QPointF m_min, m_max;
    QList<GeometryRow> m_rows;
    QList<GeometryRow> m_closedRows;
    int m_copied = 0;
    QPointF m_start;
    QPointF m_current;
    bool m_hasSubpath = false;
    bool m_subpathClosed = false;
    // Stays true until some subpath needed a closing row in the fill copy.
    bool m_closedAll = true;
    bool m_ellipse = false;
};

// Splits SVG path data into command letters and numbers.
class PathTokens {
public:
    explicit PathTokens(const QString& d)
        : m_d(d)
    { }
    bool atEnd()
    {
        skipSeparators();
        return m_pos >= m_d.size();
    }
    bool nextIsNumber()
    {
        skipSeparators();
        if (m_pos >= m_d.size())
            return false;
        const QChar c = m_d.at(m_pos);
        // A number may start with a digit, a sign or a dot; an 'e' never starts one.
        return c.isDigit() || c == '-' || c == '+' || c == '.';
    }
    QChar command()
    {
        skipSeparators();
        // Callers must call this only after atEnd() returned false, since the position is read
        // without a bounds check.
        return m_d.at(m_pos++);
    }
    bool number(double& v)
    {
        if (!nextIsNumber())
            return false;
        // The scan takes a sign, then digits with at most one dot, then an exponent only when
        // digits follow it. So "1.5.5" reads 1.5 and leaves ".5", "2e" reads 2 and leaves "e", and
        // "-3e-2" reads -0.03.
        int end = m_pos;
        if (m_d.at(end) == '-' || m_d.at(end) == '+')
            ++end;
        bool dot = false;
        while (end < m_d.size() && (m_d.at(end).isDigit() || (m_d.at(end) == '.' && !dot))) {
            dot = dot || m_d.at(end) == '.';
            ++end;
        }
        if (end < m_d.size() && (m_d.at(end) == 'e' || m_d.at(end) == 'E')) {
            int e = end + 1;
            if (e < m_d.size() && (m_d.at(e) == '-' || m_d.at(e) == '+'))
                ++e;
            if (e < m_d.size() && m_d.at(e).isDigit()) {
                end = e;
                while (end < m_d.size() && m_d.at(end).isDigit())
                    ++end;
            }
        }
        bool ok = false;
        // A lone sign fails to convert but is still consumed.
        v = m_d.mid(m_pos, end - m_pos).toDouble(&ok);
        m_pos = end;
        return ok && std::isfinite(v);
    }
    bool point(QPointF& p)
    {
        double x = 0, y = 0;
        // If y fails to parse, x has already been consumed.
        if (!number(x) || !number(y))
            return false;
        p = { x, y };
        return true;
    }

private:
    void skipSeparators()
    {
        while (m_pos < m_d.size() && (m_d.at(m_pos).isSpace() || m_d.at(m_pos) == ','))
            ++m_pos;
    }
    QString m_d;
    int m_pos = 0;
};

double angleOf(QPointF v)
{
    return std::atan2(v.y(), v.x());
}

// SVG's endpoint arc parameters to centre form (SVG 1.1, appendix F.6.5).
void svgArc(
    SectionBuilder& b, QPointF p0, double rx, double ry, double rotDeg, bool large, bool sweep, QPointF p1)
{
    // Negative radii count by their size; equal endpoints draw nothing, and a zero radius gives a
    // straight line, as SVG specifies.
    rx = std::abs(rx);
    ry = std::abs(ry);
    if (p0 == p1)
        return;
    if (rx < 1e-12 || ry < 1e-12) {
        b.lineTo(p1);
        return;
    }
    const double phi = qDegreesToRadians(rotDeg);
    const double cs = std::cos(phi), sn = std::sin(phi);
    const double dx = (p0.x() - p1.x()) / 2, dy = (p0.y() - p1.y()) / 2;
    // (x1, y1) is half the chord, rotated into the ellipse's own frame.
    const double x1 = cs * dx + sn * dy, y1 = -sn * dx + cs * dy;
    const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    // Radii too small to reach both endpoints are scaled up until the ellipse just fits. For
    // example, rx = ry = 1 with endpoints 4 apart gives lambda = 4 and radii of 2, a half circle
    // centred on the chord.
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    double coef = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
    // Of the two possible centres, this sign picks the one that gives the requested large-arc and
    // sweep combination.
    if (large == sweep)
        coef = -coef;
    const double cxp = coef * rx * y1 / ry, cyp = -coef * ry * x1 / rx;
    const QPointF centre(
        cs * cxp - sn * cyp + (p0.x() + p1.x()) / 2, sn * cxp + cs * cyp + (p0.y() + p1.y()) / 2);
    const double t0 = angleOf({ (x1 - cxp) / rx, (y1 - cyp) / ry });
    // The sweep is made positive for sweep = 1 and negative for sweep = 0, adding or removing a
    // full turn.
    double dt = angleOf({ (-x1 - cxp) / rx, (-y1 - cyp) / ry }) - t0;
    if (sweep && dt < 0)
        dt += 2 * M_PI;
    else if (!sweep && dt > 0)
        dt -= 2 * M_PI;
    b.ellipticalArc(centre, rx, ry, rotDeg, t0, t0 + dt);
}

// cmd survives between loop passes, so repeated coordinate groups reuse the last command. A number
// before any command ends the parse.
void pathData(SectionBuilder& b, const QString& d)
{
    PathTokens t(d);
    QChar cmd;
    while (!t.atEnd()) {
        if (!t.nextIsNumber())
            cmd = t.command();
        else if (cmd.isNull())
            return;
        const bool rel = cmd.isLower();
        // The base is taken again for each coordinate group, so in "l10 0 10 0" the second pair
        // starts at the first pair's end.
        const QPointF base = rel ? b.current() : QPointF();
        QPointF p, c1, c2;
        double v = 0;
        switch (cmd.toUpper().unicode()) {
        case 'M':
            // Any malformed parameter ends the path; the rows already added are kept.
            if (!t.point(p))
                return;
            b.moveTo(base + p);
            cmd = rel ? 'l' : 'L'; // further pairs are line-tos
            break;
        case 'L':
            if (!t.point(p))
                return;
            b.lineTo(base + p);
            break;
        case 'H':
            if (!t.number(v))
                return;
            b.lineTo({ rel ? b.current().x() + v : v, b.current().y() });
            break;
        case 'V':
            if (!t.number(v))
                return;
            b.lineTo({ b.current().x(), rel ? b.current().y() + v : v });
            break;
        case 'Q':
            if (!t.point(c1) || !t.point(p))
                return;
            b.quadTo(base + c1, base + p);
            break;
        case 'C':
            if (!t.point(c1) || !t.point(c2) || !t.point(p))
                return;
            b.cubicTo(base + c1, base + c2, base + p);
            break;
        case 'A': {
            // The flags are read as plain numbers, and any nonzero value counts as true.
            double rx = 0, ry = 0, rot = 0, large = 0, sweep = 0;
            if (!t.number(rx) || !t.number(ry) || !t.number(rot) || !t.number(large) || !t.number(sweep)
                || !t.point(p))
                return;
            svgArc(b, b.current(), rx, ry, rot, large != 0, sweep != 0, base + p);
            break;
        }
        case 'Z':
            b.close();
            // With no command set, a number that follows Z ends the parse at the next loop pass.
            cmd = QChar(); // numbers after Z start nothing
            break;
        default:
            return; // a command this artwork never uses: keep what was drawn so far
        }
    }
}

// Pairs are read until one fails, so a trailing odd number is dropped.
QList<QPointF> pointList(const QString& text)
{
    PathTokens t(text);
    QList<QPointF> out;
    QPointF p;
    while (t.point(p))
        out.append(p);
    return out;
}

// A missing, non-numeric or non-finite value gives the fallback; a value with units such as "10px"
// does not convert.
double attr(const QXmlStreamAttributes& a, const char* name, double fallback = 0)
{
    bool ok = false;
    const double v = a.value(QLatin1String(name)).toDouble(&ok);
    return ok && std::isfinite(v) ? v : fallback;
}

void roundedRect(SectionBuilder& b, double x, double y, double w, double h, double rx, double ry)
{
    // The radii are clamped to half the size: with w = 100, rx = 80 becomes 50. A zero radius on
    // either axis gives square corners.
    rx = std::clamp(rx, 0.0, std::abs(w) / 2);
    ry = std::clamp(ry, 0.0, std::abs(h) / 2);
    if (rx <= 0 || ry <= 0) {
        b.moveTo({ x, y });
        b.lineTo({ x + w, y });
        b.lineTo({ x + w, y + h });
        b.lineTo({ x, y + h });
        b.close();
        return;
    }
    // The outline starts just past the top-left corner and turns each corner with a quarter arc;
    // in this y-down frame, -90 to 0 degrees goes from the top to the right side.
    b.moveTo({ x + rx, y });
    b.lineTo({ x + w - rx, y });
    b.ellipticalArc({ x + w - rx, y + ry }, rx, ry, 0, -M_PI / 2, 0);
    b.lineTo({ x + w, y + h - ry });
    b.ellipticalArc({ x + w - rx, y + h - ry }, rx, ry, 0, 0, M_PI / 2);
    b.lineTo({ x + rx, y + h });
    b.ellipticalArc({ x + rx, y + h - ry }, rx, ry, 0, M_PI / 2, M_PI);
    b.lineTo({ x, y + ry });
    b.ellipticalArc({ x + rx, y + ry }, rx, ry, 0, M_PI, 1.5 * M_PI);
    b.close();
}

// The element's outline and fill as Visio rows; false when it draws nothing.
bool elementGeometry(SectionBuilder& b, const QStringView name, const QXmlStreamAttributes& a)
{
    if (name == u"rect") {
        // Following SVG, a missing rx takes ry and a missing ry takes rx; with both missing the
        // corners are square.
        const double rx = a.hasAttribute("rx") ? attr(a, "rx") : attr(a, "ry");
        const double ry = a.hasAttribute("ry") ? attr(a, "ry") : rx;
        roundedRect(b, attr(a, "x"), attr(a, "y"), attr(a, "width"), attr(a, "height"), rx, ry);
    } else if (name == u"ellipse") {
        b.ellipse({ attr(a, "cx"), attr(a, "cy") }, attr(a, "rx"), attr(a, "ry"));
    } else if (name == u"circle") {
        b.ellipse({ attr(a, "cx"), attr(a, "cy") }, attr(a, "r"), attr(a, "r"));
    } else if (name == u"line") {
        b.moveTo({ attr(a, "x1"), attr(a, "y1") });
        b.lineTo({ attr(a, "x2"), attr(a, "y2") });
    } else if (name == u"polygon" || name == u"polyline") {
        const QList<QPointF> pts = pointList(a.value("points").toString());
        // A polygon without readable points draws nothing; a polyline is left open.
        if (pts.isEmpty())
            return false;
        b.moveTo(pts.first());
        for (int i = 1; i < pts.size(); ++i)
            b.lineTo(pts.at(i));
        if (name == u"polygon")
            b.close();
    } else if (name == u"path") {
        pathData(b, a.value("d").toString());
    } else {
        // Any other tag draws nothing.
        return false;
    }
    return true;
}

QString paint(const QXmlStreamAttributes& a, const char* name, const QString& fallback)
{
    const QString v
        = a.hasAttribute(QLatin1String(name)) ? a.value(QLatin1String(name)).toString().trimmed() : fallback;
    // The value is trimmed; "none" or "transparent", whether set or given as the fallback, becomes
    // an empty string, which means no paint.
    return v == QLatin1String("none") || v == QLatin1String("transparent") ? QString() : v;
}

// Visio paints a shape's sections together and other readers fill them with the even-odd
// rule, so an element only joins the layer drawn just before it, and only when it covers
// none of that layer's parts: otherwise overlaps would turn into holes and a later part
// would no longer hide the outlines beneath it. partBounds holds each layer's parts.
void addToLayer(Artwork& art, QList<QList<QRectF>>& partBounds, const QString& fill, const QString& stroke,
    double width, bool dashed, const QList<GeometrySection>& sections, QRectF bounds)
{
    // The bounds grow by half the stroke width, but at least 0.01. A horizontal line would
    // otherwise have zero height and never count as overlapping.
    const double reach = std::max(width / 2, 0.01); // the outline's half width
    bounds.adjust(-reach, -reach, reach, reach);
    if (!art.layers.isEmpty()) {
        ArtworkLayer& l = art.layers.last();
        QList<QRectF>& parts = partBounds.last();
        // An unfilled element joins a layer with the same outline whatever that layer fills with.
        const bool samePaint = l.stroke == stroke
            && (stroke.isEmpty() || (l.strokeWidth == width && l.dashed == dashed))
            && (fill.isEmpty() || l.fill.isEmpty() || l.fill == fill);
        // Parts that only touch along an edge do not count as overlapping.
        const bool overlaps = std::any_of(parts.cbegin(), parts.cend(), [&](const QRectF& part) {
            const QRectF common = part.intersected(bounds);
            return common.width() > 0 && common.height() > 0;
        });
        if (samePaint && !overlaps) {
            // An unfilled layer takes the first fill that joins it; its earlier sections keep
            // their noFill flags.
            if (l.fill.isEmpty())
                l.fill = fill;
            l.sections += sections;
            parts.append(bounds);
            return;
        }
    }
    // partBounds stays parallel to art.layers, and each new layer begins with this element's
    // bounds.
    art.layers.append({ fill, stroke, width, dashed, sections });
    partBounds.append({ bounds });
}

} // namespace

Artwork artworkGeometry(const QString& svgElements, double w, double h)
{
    Artwork art;
    QList<QList<QRectF>> partBounds;
    const LocalSpace space { w, h };
    // The wrapper gives several top-level elements one root, so they parse as a single document.
    QXmlStreamReader xml(QLatin1String("<svg>") + svgElements + QLatin1String("</svg>"));
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.name();
        const QXmlStreamAttributes a = xml.attributes();
        // Containers are entered but not drawn; their children are read as if they stood at the
        // top level.
        if (name == u"svg" || name == u"g")
            continue;
        if (name == u"text") {
            const QString colour = paint(a, "fill", QStringLiteral("#000000"));
            // This gathers the text of nested children and leaves the reader on the element's end,
            // so no skip follows.
            const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            art.texts.append({ text, attr(a, "x"), attr(a, "y"), attr(a, "font-size", 16), colour });
            continue;
        }
        SectionBuilder b(space);
        // SVG's initial paint: black fill, no stroke.
        const QString fill = paint(a, "fill", QStringLiteral("#000000"));
        const QString stroke = paint(a, "stroke", QString());
        // Lines and polylines are never filled, whatever their fill says.
        const bool line = name == u"line" || name == u"polyline";
        if (elementGeometry(b, name, a)) {
            const QString effectiveFill = line ? QString() : fill;
            const QList<GeometrySection> sections = b.sections(!effectiveFill.isEmpty(), !stroke.isEmpty());
            // An element with neither fill nor outline adds no layer.
            if (!sections.isEmpty() && (!effectiveFill.isEmpty() || !stroke.isEmpty()))
                addToLayer(art, partBounds, effectiveFill, stroke, attr(a, "stroke-width", 1),
                    a.hasAttribute("stroke-dasharray") && a.value("stroke-dasharray") != u"none", sections,
                    b.bounds());
        }
        // Children of drawing elements are skipped unread.
        xml.skipCurrentElement();
    }
    return art;
}
