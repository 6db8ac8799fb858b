// Artwork of the Electrical, Mechanical and Civil palette categories. Two-terminal circuit
// symbols run from the left edge at mid-height to the right edge.
#include "artwork.h"
#include "svgbuilder.h"

#include <QtMath>

namespace {

// Lowercase path commands (l, a, q) move relative to the current point, so their numbers are
// offsets. The templates write the minus signs themselves, so the values passed in are magnitudes.
const ArtworkEntry kElectricalMechanicalCivil[] = {
    // Electrical
    { "resistor",
        [](SvgBuilder& b, double w, double h) {
            // A lead to 0.2w, then five strokes of zigzag: up to (0.25w, 0.22h), down at 0.35w, up
            // at 0.45w, down at 0.55w, and back to mid-height at 0.6w. From there the lead runs to
            // w.
            b.outlineEl(tpl("M0 {} H {} l {} -{} l {} {} l {} -{} l {} {} l {} -{} H {}",
                { 0.5 * h, 0.2 * w, 0.05 * w, 0.28 * h, 0.1 * w, 0.56 * h, 0.1 * w, 0.56 * h, 0.1 * w,
                    0.56 * h, 0.05 * w, 0.28 * h, w }));
        } },
    { "capacitor",
        [](SvgBuilder& b, double w, double h) {
            b.lineEl(0, 0.5 * h, 0.42 * w, 0.5 * h, 2);
            b.lineEl(0.42 * w, 0.2 * h, 0.42 * w, 0.8 * h, 2);
            b.lineEl(0.58 * w, 0.2 * h, 0.58 * w, 0.8 * h, 2);
            b.lineEl(0.58 * w, 0.5 * h, w, 0.5 * h, 2);
        } },
    { "inductor",
        [](SvgBuilder& b, double w, double h) {
            // Each arc's radius of 0.075w is half its 0.15w chord, so each is a semicircle,
            // bulging upwards with sweep flag 1. The three run from 0.2w to 0.65w, and the right
            // lead is a separate subpath starting at 0.8w.
            b.outlineEl(
                tpl("M0 {} H {} a {} {} 0 0 1 {} 0 a {} {} 0 0 1 {} 0 a {} {} 0 0 1 {} 0 M {} {} H {}",
                    { 0.5 * h, 0.2 * w, 0.075 * w, 0.075 * w, 0.15 * w, 0.075 * w, 0.075 * w, 0.15 * w,
                        0.075 * w, 0.075 * w, 0.15 * w, 0.8 * w, 0.5 * h, w }));
        } },
    { "diode",
        [](SvgBuilder& b, double w, double h) {
            b.lineEl(0, 0.5 * h, 0.35 * w, 0.5 * h, 2);
            b.polygonEl(pts({ 0.35 * w, 0.25 * h, 0.65 * w, 0.5 * h, 0.35 * w, 0.75 * h }));
            b.lineEl(0.65 * w, 0.2 * h, 0.65 * w, 0.8 * h, 2);
            b.lineEl(0.65 * w, 0.5 * h, w, 0.5 * h, 2);
        } },
    { "battery",
        [](SvgBuilder& b, double w, double h) {
            b.lineEl(0, 0.5 * h, 0.35 * w, 0.5 * h, 2);
            // The plates alternate long (0.15h to 0.85h) and short (0.32h to 0.68h) at 0.35w,
            // 0.45w, 0.55w and 0.65w.
            b.lineEl(0.35 * w, 0.15 * h, 0.35 * w, 0.85 * h, 2);
            b.lineEl(0.45 * w, 0.32 * h, 0.45 * w, 0.68 * h, 2);
            b.lineEl(0.55 * w, 0.15 * h, 0.55 * w, 0.85 * h, 2);
            b.lineEl(0.65 * w, 0.32 * h, 0.65 * w, 0.68 * h, 2);
            b.lineEl(0.65 * w, 0.5 * h, w, 0.5 * h, 2);
        } },
    { "ground",
        [](SvgBuilder& b, double w, double h) {
            b.lineEl(0.5 * w, 0, 0.5 * w, 0.45 * h, 2);
            b.lineEl(0.25 * w, 0.45 * h, 0.75 * w, 0.45 * h, 2);
            b.lineEl(0.34 * w, 0.65 * h, 0.66 * w, 0.65 * h, 2);
            b.lineEl(0.42 * w, 0.85 * h, 0.58 * w, 0.85 * h, 2);
        } },
    // The source symbols keep their fixed-size marks whatever the box.
    { "sourcedc",
        [](SvgBuilder& b, double w, double h) {
            b.circleEl(0.5 * w, 0.5 * h, radiusOf(w, h) - 1, b.fill());
            // The 16-unit horizontal and the vertical from 0.32h to 0.48h cross at 0.4h; a lone
            // horizontal follows at 0.62h.
            b.lineEl(0.5 * w - 8, 0.4 * h, 0.5 * w + 8, 0.4 * h, 2);
            b.lineEl(0.5 * w, 0.32 * h, 0.5 * w, 0.48 * h, 2);
            b.lineEl(0.5 * w - 8, 0.62 * h, 0.5 * w + 8, 0.62 * h, 2);
        } },
    { "sourceac",
        [](SvgBuilder& b, double w, double h) {
            b.circleEl(0.5 * w, 0.5 * h, radiusOf(w, h) - 1, b.fill());
            // Two quadratic humps of 12 units each, starting 12 units left of centre. Control
            // points 10 units off give peaks 5 units above and below mid-height.
            b.outlineEl(tpl("M {} {} q 6 -10 12 0 q 6 10 12 0", { 0.5 * w - 12, 0.5 * h }));
        } },
    { "lamp",
        [](SvgBuilder& b, double w, double h) {
            b.circleEl(0.5 * w, 0.5 * h, radiusOf(w, h) - 1, b.fill());
            b.lineEl(0.5 * w - 10, 0.5 * h - 10, 0.5 * w + 10, 0.5 * h + 10, 2);
            b.lineEl(0.5 * w + 10, 0.5 * h - 10, 0.5 * w - 10, 0.5 * h + 10, 2);
        } },
    { "switch",
        [](SvgBuilder& b, double w, double h) {
            b.dotEl(0.2 * w, 0.5 * h, 2.5);
            b.dotEl(0.8 * w, 0.5 * h, 2.5);
            b.lineEl(0, 0.5 * h, 0.2 * w, 0.5 * h, 2);
            // The blade rises from the left contact to (0.7w, 0.25h) and stops short of the right
            // contact at 0.8w.
            b.lineEl(0.2 * w, 0.5 * h, 0.7 * w, 0.25 * h, 2);
            b.lineEl(0.8 * w, 0.5 * h, w, 0.5 * h, 2);
        } },
    { "transistor",
        [](SvgBuilder& b, double w, double h) {
            b.circleEl(0.5 * w, 0.5 * h, radiusOf(w, h) - 1, b.fill());
            b.lineEl(0, 0.5 * h, 0.5 * w - 8, 0.5 * h, 2);
            // The bar stands 8 units left of centre. The input lead ends on it, and two leads
            // leave it for the upper and lower right.
            b.lineEl(0.5 * w - 8, 0.28 * h, 0.5 * w - 8, 0.72 * h, 2);
            b.lineEl(0.5 * w - 8, 0.38 * h, 0.8 * w, 0.15 * h, 2);
            b.lineEl(0.5 * w - 8, 0.62 * h, 0.8 * w, 0.85 * h, 2);
        } },
    { "andgate",
        [](SvgBuilder& b, double w, double h) {
            // The back is flat at 0.15w. The arc from (0.5w, 0.1h) to (0.5w, 0.9h) has radius
            // 0.4h, half its chord, so it is a semicircle bulging right to 0.5w + 0.4h. In a 100 x
            // 100 box that is 90, where the output lead starts.
            b.pathEl(tpl("M {} {} H {} A {} {} 0 0 1 {} {} H {} Z",
                { 0.15 * w, 0.1 * h, 0.5 * w, 0.4 * h, 0.4 * h, 0.5 * w, 0.9 * h, 0.15 * w }));
            b.lineEl(0, 0.32 * h, 0.15 * w, 0.32 * h, 2);
            b.lineEl(0, 0.68 * h, 0.15 * w, 0.68 * h, 2);
            b.lineEl(0.9 * w, 0.5 * h, w, 0.5 * h, 2);
        } },
    { "orgate",
        [](SvgBuilder& b, double w, double h) {
            // Three quadratic curves: a concave back from (0.12w, 0.1h) to (0.12w, 0.9h) pulled
            // towards (0.4w, 0.5h), then two front curves meeting at the tip (0.85w, 0.5h), where
            // the output lead starts.
            b.pathEl(tpl("M {} {} Q {} {} {} {} Q {} {} {} {} Q {} {} {} {} Z",
                { 0.12 * w, 0.1 * h, 0.4 * w, 0.5 * h, 0.12 * w, 0.9 * h, 0.55 * w, 0.9 * h, 0.85 * w,
                    0.5 * h, 0.55 * w, 0.1 * h, 0.12 * w, 0.1 * h }));
            b.lineEl(0, 0.32 * h, 0.2 * w, 0.32 * h, 2);
            b.lineEl(0, 0.68 * h, 0.2 * w, 0.68 * h, 2);
            b.lineEl(0.85 * w, 0.5 * h, w, 0.5 * h, 2);
        } },
    { "notgate",
        [](SvgBuilder& b, double w, double h) {
            b.polygonEl(pts({ 0.15 * w, 0.15 * h, 0.7 * w, 0.5 * h, 0.15 * w, 0.85 * h }));
            b.circleEl(0.77 * w, 0.5 * h, 0.06 * w, b.fill());
            b.lineEl(0, 0.5 * h, 0.15 * w, 0.5 * h, 2);
            b.lineEl(0.83 * w, 0.5 * h, w, 0.5 * h, 2);
        } },

    // Mechanical
    { "gear",
        [](SvgBuilder& b, double w, double h) {
            const double R = radiusOf(w, h);
            b.circleEl(0.5 * w, 0.5 * h, 0.6 * R, b.fill());
            b.ringEl(0.5 * w, 0.5 * h, 0.22 * R);
            // Eight radial teeth from the rim outwards, starting at the right, clockwise on screen.
            for (int i = 0; i <= 7; ++i) {
                // a steps by a quarter of pi. For example, i = 2 gives cos 0 and sin 1: a tooth
                // straight down, from 0.6R to 0.82R below the centre.
                const double a = i * M_PI * 0.25;
                const double c = std::cos(a);
                const double s = std::sin(a);
                b.lineEl(0.5 * w + 0.6 * R * c, 0.5 * h + 0.6 * R * s, 0.5 * w + 0.82 * R * c,
                    0.5 * h + 0.82 * R * s, 4);
            }
        } },
    { "spring",
        [](SvgBuilder& b, double w, double h) {
            // From the lead at 0.15w, the line alternates between 0.2h and 0.8h every 0.1w from
            // 0.25w to 0.75w, then returns to mid-height at 0.85w.
            b.outlineEl(tpl("M0 {} H {} L {} {} L {} {} L {} {} L {} {} L {} {} L {} {} L {} {} H {}",
                { 0.5 * h, 0.15 * w, 0.25 * w, 0.2 * h, 0.35 * w, 0.8 * h, 0.45 * w, 0.2 * h, 0.55 * w,
                    0.8 * h, 0.65 * w, 0.2 * h, 0.75 * w, 0.8 * h, 0.85 * w, 0.5 * h, w }));
        } },
    { "motorm",
        [](SvgBuilder& b, double w, double h) {
            const double R = radiusOf(w, h);
            b.circleEl(0.5 * w, 0.5 * h, R - 1, b.fill());
            b.textEl("M", 0.5 * w, 0.5 * h + 5, R);
        } },
    { "valve",
        [](SvgBuilder& b, double w, double h) {
            // Two triangles meeting point to point at the centre.
            b.polygonEl(pts({ 0.15 * w, 0.2 * h, 0.15 * w, 0.8 * h, 0.5 * w, 0.5 * h }));
            b.polygonEl(pts({ 0.85 * w, 0.2 * h, 0.85 * w, 0.8 * h, 0.5 * w, 0.5 * h }));
        } },
    { "pulley",
        [](SvgBuilder& b, double w, double h) {
            b.circleEl(0.5 * w, 0.5 * h, radiusOf(w, h) - 2, b.fill());
            b.dotEl(0.5 * w, 0.5 * h, 3);
        } },
    { "bearing",
        [](SvgBuilder& b, double w, double h) {
            const double R = radiusOf(w, h);
            b.circleEl(0.5 * w, 0.5 * h, R - 1, b.fill());
            b.ringEl(0.5 * w, 0.5 * h, 0.5 * R);
            // Four dots at 0.75R, halfway between the inner ring at 0.5R and the rim at R - 1.
            b.dotEl(0.5 * w, 0.5 * h - 0.75 * R, 2.5);
            b.dotEl(0.5 * w, 0.5 * h + 0.75 * R, 2.5);
            b.dotEl(0.5 * w - 0.75 * R, 0.5 * h, 2.5);
            b.dotEl(0.5 * w + 0.75 * R, 0.5 * h, 2.5);
        } },

    // Civil
    { "ibeam",
        [](SvgBuilder& b, double w, double h) {
            // The top flange, web and bottom flange touch: they span 0.1h to 0.25h, 0.25h to 0.75h
            // and 0.75h to 0.9h.
            b.rectEl(0.1 * w, 0.1 * h, 0.8 * w, 0.15 * h, 0, b.fill());
            b.rectEl(0.4 * w, 0.25 * h, 0.2 * w, 0.5 * h, 0, b.fill());
            b.rectEl(0.1 * w, 0.75 * h, 0.8 * w, 0.15 * h, 0, b.fill());
        } },
    { "column",
        [](SvgBuilder& b, double w, double h) {
            b.rectEl(0.32 * w, 0, 0.36 * w, h, 0, b.fill());
            b.lineEl(0.32 * w, 0.5 * h, 0.68 * w, 0.5 * h, 2);
        } },
    { "footing",
        [](SvgBuilder& b, double w, double h) {
            // A stem from the top edge down to 0.6h sits on a pad 0.7w wide that reaches 0.95h.
            b.rectEl(0.4 * w, 0, 0.2 * w, 0.6 * h, 0, b.fill());
            b.rectEl(0.15 * w, 0.6 * h, 0.7 * w, 0.35 * h, 0, b.fill());
        } },
    { "door",
        [](SvgBuilder& b, double w, double h) {
            // The hinge side is at 0.15w. The swing arc of radius 0.7w runs from its top to
            // (0.85w, h - 1), and the leaf lies along the top at y = 1. SVG enlarges the radius
            // when the endpoints are too far apart for it.
            b.lineEl(0.15 * w, h - 1, 0.15 * w, 1, 2);
            b.outlineEl(tpl("M {} 1 A {} {} 0 0 1 {} {}", { 0.15 * w, 0.7 * w, 0.7 * w, 0.85 * w, h - 1 }));
            b.lineEl(0.15 * w, 1, 0.85 * w, 1, 2);
        } },
    { "window",
        [](SvgBuilder& b, double w, double h) {
            b.rectEl(1, 0.35 * h, w - 2, 0.3 * h, 0, b.fill());
            b.lineEl(0.5 * w, 0.35 * h, 0.5 * w, 0.65 * h, 2);
        } },
    { "dimension",
        [](SvgBuilder& b, double w, double h) {
            b.lineEl(0, 0.5 * h, w, 0.5 * h, 2);
            b.lineEl(0, 0.3 * h, 0, 0.7 * h, 2);
            b.lineEl(w, 0.3 * h, w, 0.7 * h, 2);
            // Solid arrowheads in the stroke colour, without an outline of their own.
            const QString arrowFill = "\" fill=\"" + b.strokeAttr() + "\"/>";
            // Each template leaves the points attribute open for arrowFill to close. The tips are
            // at x = 0 and x = w, with bases 10 units inward and 4 units above and below
            // mid-height.
            b.append(
                tpl("<polygon points=\"0,{} 10,{} 10,{}", { 0.5 * h, 0.5 * h - 4, 0.5 * h + 4 }) + arrowFill);
            b.append(tpl("<polygon points=\"{},{} {},{} {},{}",
                         { w, 0.5 * h, w - 10, 0.5 * h - 4, w - 10, 0.5 * h + 4 })
                + arrowFill);
        } },
    { "northarrow",
        [](SvgBuilder& b, double w, double h) {
            // The tip is 2 units below the top, the wings reach 0.3w and 0.7w at 0.7h, and the
            // notch is at 0.55h; the N sits below at 0.95h.
            b.polygonEl(pts({ 0.5 * w, 2, 0.7 * w, 0.7 * h, 0.5 * w, 0.55 * h, 0.3 * w, 0.7 * h }));
            b.textEl("N", 0.5 * w, 0.95 * h, 0.28 * h);
        } },
};

} // namespace

QList<ArtworkEntry> electricalMechanicalCivilArtwork()
{
    return { std::begin(kElectricalMechanicalCivil), std::end(kElectricalMechanicalCivil) };
}
