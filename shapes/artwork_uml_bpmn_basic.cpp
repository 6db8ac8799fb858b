// Artwork of the UML, BPMN and Basic palette categories.
#include "artwork.h"
#include "svgbuilder.h"

#include <QtMath>

namespace {

// Regular figures inscribed in the largest centred circle less one unit, first point
// straight above the centre, going clockwise on screen. Step i lies at i * pi / 5 - pi / 2.
QString starPoints(double w, double h, int step, int count, double innerRatio)
{
    // For star5 (step 1, count 10), i runs from 0 to 9 and alternates outer and inner radius every
    // 36°. For pentagon (step 2, count 5), i takes 0, 2, 4, 6 and 8, all even, so every point lies
    // on the outer circle 72° apart and innerRatio goes unused. Point 0 is always (0.5w, 0.5h −
    // outer).
    const double outer = radiusOf(w, h) - 1;
    QString p;
    for (int k = 0; k < count; ++k) {
        const int i = k * step;
        const double a = i * M_PI / 5 - M_PI / 2;
        const double r = i % 2 == 0 ? outer : innerRatio * outer;
        // A single space separates pairs, with none leading, matching the pts format.
        if (k > 0)
            p += ' ';
        p += pts({ 0.5 * w + r * std::cos(a), 0.5 * h + r * std::sin(a) });
    }
    return p;
}

const ArtworkEntry kUmlBpmnBasic[] = {
    // UML
    { "class",
        [](SvgBuilder& b, double w, double h) {
            // The first compartment line sits at a fixed y 24 whatever the height, and the second
            // at 55% of the height; both span the full width.
            b.frameEl();
            b.lineEl(0, 24, w, 24, 2);
            b.lineEl(0, 0.55 * h, w, 0.55 * h, 2);
        } },
    { "interface",
        [](SvgBuilder& b, double w, double h) {
            // The circle's bottom is at 0.35h + 0.22h = 0.57h, exactly where the stem begins.
            b.circleEl(0.5 * w, 0.35 * h, 0.22 * h, b.fill());
            b.lineEl(0.5 * w, 0.57 * h, 0.5 * w, h, 2);
        } },
    { "usecase",
        [](SvgBuilder& b, double w, double h) { b.ellipseEl(0.5 * w, 0.5 * h, 0.5 * w - 1, 0.5 * h - 1); } },
    { "package",
        [](SvgBuilder& b, double w, double h) {
            // The top edge is at y 10 up to 0.4w and at y 1 from there rightward, so the outline
            // steps up by 9 units.
            b.pathEl(tpl("M1 10 H {} V 1 H {} V {} H 1 Z", { 0.4 * w, w - 1, h - 1 }));
        } },
    { "component",
        [](SvgBuilder& b, double w, double h) {
            // The body runs from x 8 to the right edge. The two 14 × 10 tabs at x 1 straddle its
            // left edge and, being appended later, cover it where they overlap.
            b.rectEl(8, 0, w - 8, h, 0, b.fill());
            b.rectEl(1, 0.2 * h, 14, 10, 0, b.fill());
            b.rectEl(1, 0.55 * h, 14, 10, 0, b.fill());
        } },
    { "node3d", [](SvgBuilder& b, double w, double h) { drawBlock(b, w, h, 0.16 * std::min(w, h)); } },
    { "artifact", drawFoldedSheet },
    { "entity",
        [](SvgBuilder& b, double w, double) {
            b.frameEl(6);
            b.lineEl(0, 26, w, 26, 2);
        } },

    // BPMN
    { "bpmnStart",
        [](SvgBuilder& b, double w, double h) {
            b.circleEl(0.5 * w, 0.5 * h, radiusOf(w, h) - 2, b.fill());
        } },
    { "bpmnEnd",
        [](SvgBuilder& b, double w, double h) {
            // This element is written out in full because circleEl fixes the stroke width at 1 and
            // ringEl has no fill; with R = radiusOf(w, h), the radius R − 3 puts the outer edge of
            // the 4.4-wide stroke at R − 0.8.
            b.append(
                tpl("<circle cx=\"{}\" cy=\"{}\" r=\"{}\" fill=\"", { 0.5 * w, 0.5 * h, radiusOf(w, h) - 3 })
                + b.fillAttr() + "\" stroke=\"" + b.strokeAttr() + "\" stroke-width=\"4.4\"/>");
        } },
    { "bpmnInter",
        [](SvgBuilder& b, double w, double h) {
            const double R = radiusOf(w, h);
            b.circleEl(0.5 * w, 0.5 * h, R - 2, b.fill());
            // The unfilled ring, 4 units inside the filled circle, gives the double outline.
            b.ringEl(0.5 * w, 0.5 * h, R - 6);
        } },
    { "bpmnGateway",
        [](SvgBuilder& b, double w, double h) {
            drawDiamond(b, w, h);
            // The X stays inside the diamond: at its ends |x − 0.5| / 0.5 + |y − 0.5| / 0.5 = 0.72
            // in unit terms, below the diamond's 1.
            b.lineEl(0.32 * w, 0.32 * h, 0.68 * w, 0.68 * h, 2);
            b.lineEl(0.68 * w, 0.32 * h, 0.32 * w, 0.68 * h, 2);
        } },
    { "bpmnGatewayP",
        [](SvgBuilder& b, double w, double h) {
            drawDiamond(b, w, h);
            b.lineEl(0.5 * w, 0.28 * h, 0.5 * w, 0.72 * h, 2);
            b.lineEl(0.28 * w, 0.5 * h, 0.72 * w, 0.5 * h, 2);
        } },
    { "bpmnData",
        [](SvgBuilder& b, double w, double h) {
            // Unlike drawFoldedSheet, this cut corner scales with the box, running from (0.72w, 1)
            // to (w − 1, 0.2h).
            b.pathEl(tpl("M1 1 H {} L {} {} V {} H 1 Z", { 0.72 * w, w - 1, 0.2 * h, h - 1 }));
            b.outlineEl(tpl("M {} 1 V {} H {}", { 0.72 * w, 0.2 * h, w - 1 }));
        } },
    { "bpmnAnnotation",
        [](SvgBuilder& b, double w, double h) {
            // Only an unfilled open bracket is drawn on the left; the rest of the box stays empty.
            b.outlineEl(tpl("M {} 1 H 1 V {} H {}", { 0.12 * w, h - 1, 0.12 * w }));
        } },

    // Basic
    { "star5", [](SvgBuilder& b, double w, double h) { b.polygonEl(starPoints(w, h, 1, 10, 0.42)); } },
    { "pentagon", [](SvgBuilder& b, double w, double h) { b.polygonEl(starPoints(w, h, 2, 5, 0.42)); } },
    { "octagon",
        [](SvgBuilder& b, double w, double h) {
            // A 29% cut at each corner makes all eight sides nearly equal in a square box, since
            // equal sides need a cut of 1 / (2 + √2) ≈ 0.293 of the side.
            b.polygonEl(pts({ 0.29 * w, 1, 0.71 * w, 1, w - 1, 0.29 * h, w - 1, 0.71 * h, 0.71 * w, h - 1,
                0.29 * w, h - 1, 1, 0.71 * h, 1, 0.29 * h }));
        } },
    { "trapezoid",
        [](SvgBuilder& b, double w, double h) {
            b.polygonEl(pts({ 0.2 * w, 1, 0.8 * w, 1, w - 1, h - 1, 1, h - 1 }));
        } },
    { "cross",
        [](SvgBuilder& b, double w, double h) {
            b.polygonEl(pts({ 0.34 * w, 1, 0.66 * w, 1, 0.66 * w, 0.34 * h, w - 1, 0.34 * h, w - 1, 0.66 * h,
                0.66 * w, 0.66 * h, 0.66 * w, h - 1, 0.34 * w, h - 1, 0.34 * w, 0.66 * h, 1, 0.66 * h, 1,
                0.34 * h, 0.34 * w, 0.34 * h }));
        } },
    { "arrowR",
        [](SvgBuilder& b, double w, double h) {
            // The shaft spans 0.3h to 0.7h, and the head spans 0.6w to the right edge and 0.1h to
            // 0.9h; arrowL, arrowU and arrowD reuse these numbers mirrored or with the axes
            // swapped.
            b.polygonEl(pts({ 1, 0.3 * h, 0.6 * w, 0.3 * h, 0.6 * w, 0.1 * h, w - 1, 0.5 * h, 0.6 * w,
                0.9 * h, 0.6 * w, 0.7 * h, 1, 0.7 * h }));
        } },
    { "arrowL",
        [](SvgBuilder& b, double w, double h) {
            b.polygonEl(pts({ w - 1, 0.3 * h, 0.4 * w, 0.3 * h, 0.4 * w, 0.1 * h, 1, 0.5 * h, 0.4 * w,
                0.9 * h, 0.4 * w, 0.7 * h, w - 1, 0.7 * h }));
        } },
    { "arrowU",
        [](SvgBuilder& b, double w, double h) {
            b.polygonEl(pts({ 0.3 * w, h - 1, 0.3 * w, 0.4 * h, 0.1 * w, 0.4 * h, 0.5 * w, 1, 0.9 * w,
                0.4 * h, 0.7 * w, 0.4 * h, 0.7 * w, h - 1 }));
        } },
    { "arrowD",
        [](SvgBuilder& b, double w, double h) {
            b.polygonEl(pts({ 0.3 * w, 1, 0.3 * w, 0.6 * h, 0.1 * w, 0.6 * h, 0.5 * w, h - 1, 0.9 * w,
                0.6 * h, 0.7 * w, 0.6 * h, 0.7 * w, 1 }));
        } },
    { "arrowH",
        [](SvgBuilder& b, double w, double h) {
            b.polygonEl(pts({ 1, 0.5 * h, 0.22 * w, 0.2 * h, 0.22 * w, 0.36 * h, 0.78 * w, 0.36 * h, 0.78 * w,
                0.2 * h, w - 1, 0.5 * h, 0.78 * w, 0.8 * h, 0.78 * w, 0.64 * h, 0.22 * w, 0.64 * h, 0.22 * w,
                0.8 * h }));
        } },
};

} // namespace

// Copies the table in its written order, for buildDispatch.
QList<ArtworkEntry> umlBpmnBasicArtwork()
{
    return { std::begin(kUmlBpmnBasic), std::end(kUmlBpmnBasic) };
}
