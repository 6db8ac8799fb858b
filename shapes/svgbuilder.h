#pragma once

#include <QString>
#include <initializer_list>

// A number as every shape document writes it: C locale, at most seven significant
// digits, exponent form only for very small or very large values.
QString svgNumber(double v);

// The pattern with each "{}" replaced, in order, by the next value in svgNumber form.
// Patterns are fixed texts, so the artwork reads like the path data it produces.
QString tpl(const char* pattern, std::initializer_list<double> values);

// "x0,y0 x1,y1 ..." from the coordinates given in pairs, for polygon point lists.
QString pts(std::initializer_list<double> coords);

// Collects the elements of one shape's artwork. Every element a shape is made of goes
// through one of these builders, so colour texts are escaped in one place: they come
// from loaded documents and must never be able to add elements or attributes.
class SvgBuilder {
public:
    SvgBuilder(double w, double h, const QString& fill, const QString& stroke);

    // The caller's fill colour and the fixed "none", for the f argument of rectEl and circleEl.
    const QString& fill() const { return m_fill; }
    static QString none() { return QStringLiteral("none"); }

    // The colours escaped for an attribute value, for the few fixed elements the
    // builders do not cover.
    QString fillAttr() const;
    const QString& strokeAttr() const { return m_strokeAttr; }

    void frameEl();
    void frameEl(double rx);
    void ellipseEl(double cx, double cy, double rx, double ry);
    void pathEl(const QString& d);
    void outlineEl(const QString& d);
    void thinEl(const QString& d);
    void polygonEl(const QString& p);
    void rectEl(double x, double y, double rw, double rh, double rx, const QString& f);
    void circleEl(double cx, double cy, double r, const QString& f);
    void ringEl(double cx, double cy, double r);
    void dotEl(double cx, double cy, double r);
    void lineEl(double x1, double y1, double x2, double y2, double sw);
    void textEl(const QString& t, double x, double y, double size);

    // An element written out in full by the artwork itself.
    void append(const QString& element) { m_out += element; }

    const QString& result() const { return m_out; }

private:
    double m_w;
    double m_h;
    QString m_fill;
    QString m_strokeAttr;
    QString m_fa; // fill attributes, leading blank included
    QString m_oa; // outline attributes, leading blank included
    QString m_out;
};
