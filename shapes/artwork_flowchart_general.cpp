// Artwork of the Flowchart and General palette categories. "rect" has none of its own:
// it is the generator's fallback rectangle.
#include "artwork.h"
#include "svgbuilder.h"

// Corners sit at the side midpoints, each pulled in by one unit so the 2-unit stroke of the fill
// attributes stays inside the w × h box; bpmnGateway draws this same diamond under its cross.
void drawDiamond(SvgBuilder& b, double w, double h)
{
    b.polygonEl(pts({ 0.5 * w, 1, w - 1, 0.5 * h, 0.5 * w, h - 1, 1, 0.5 * h }));
}

void drawCylinder(SvgBuilder& b, double w, double h)
{
    // The body path runs along the lower half of the top ellipse (centred at y cap), down the
    // right side, along the lower half of an ellipse centred at h − cap, and up the left side, so
    // the body leaves the upper half of the lid uncovered.
    const double cap = capOf(h);
    b.pathEl(tpl("M1 {} A {} {} 0 0 0 {} {} L {} {} A {} {} 0 0 1 1 {} Z",
        { cap, 0.5 * w - 1, cap, w - 1, cap, w - 1, h - cap, 0.5 * w - 1, cap, h - cap }));
    // Sweep flag 1 takes this arc over the top, and leaving it unfilled completes the lid's
    // ellipse.
    b.outlineEl(tpl("M1 {} A {} {} 0 0 1 {} {}", { cap, 0.5 * w - 1, cap, w - 1, cap }));
}

void drawFoldedSheet(SvgBuilder& b, double w, double h)
{
    // The top-right corner is cut by a fixed 13 × 14 diagonal, whatever the box size; for w = 120
    // the cut runs from x 106 to x 119.
    b.pathEl(tpl("M1 1 H {} L {} 15 V {} H 1 Z", { w - 14, w - 1, h - 1 }));
    // The unfilled fold lines come after the body so they are drawn on top of it.
    b.outlineEl(tpl("M {} 1 V 15 H {}", { w - 14, w - 1 }));
}

// The front face is drawn first and the top and right faces over it. Those two paths are left open
// because their closing edges would be the front face's top and right edges, which are already
// stroked. Callers pass depth as a share of the shorter side; a 100 × 60 cube gets 0.18 × 60 =
// 10.8.
void drawBlock(SvgBuilder& b, double w, double h, double depth)
{
    b.pathEl(tpl("M1 {} H {} V {} H 1 Z", { depth, w - depth, h - 1 }));
    b.pathEl(tpl("M1 {} L {} 1 H {} L {} {}", { depth, depth, w - 1, w - depth, depth }));
    b.pathEl(tpl("M {} {} L {} 1 V {} L {} {}", { w - depth, depth, w - 1, h - depth, w - depth, h - 1 }));
}

namespace {

const ArtworkEntry kFlowchartGeneral[] = {
    { "round", [](SvgBuilder& b, double, double) { b.frameEl(12); } },
    { "stadium", [](SvgBuilder& b, double, double h) { b.frameEl(0.5 * h); } },
    { "diamond", drawDiamond },
    { "parallelogram",
        [](SvgBuilder& b, double w, double h) {
            // Both slanted sides are offset by 0.24w − 1, with the top edge shifted right and the
            // bottom edge left.
            b.polygonEl(pts({ 0.24 * w, 1, w - 1, 1, 0.76 * w, h - 1, 1, h - 1 }));
        } },
    { "document",
        [](SvgBuilder& b, double w, double h) {
            b.pathEl(tpl("M1 1 H {} V {} Q {} {} {} {} Q {} {} 1 {} Z",
                { w - 1, 0.82 * h, 0.75 * w, h, 0.5 * w, 0.85 * h, 0.25 * w, 0.72 * h, 0.9 * h }));
        } },
    { "predefined",
        [](SvgBuilder& b, double w, double h) {
            b.frameEl();
            b.lineEl(0.1 * w, 0, 0.1 * w, h, 2);
            b.lineEl(0.9 * w, 0, 0.9 * w, h, 2);
        } },
    { "manualinput",
        [](SvgBuilder& b, double w, double h) {
            b.polygonEl(pts({ 1, 0.28 * h, w - 1, 1, w - 1, h - 1, 1, h - 1 }));
        } },
    { "cylinder", drawCylinder },
    { "hexagon",
        [](SvgBuilder& b, double w, double h) {
            b.polygonEl(pts(
                { 0.24 * w, 1, 0.76 * w, 1, w - 1, 0.5 * h, 0.76 * w, h - 1, 0.24 * w, h - 1, 1, 0.5 * h }));
        } },
    { "triangle",
        [](SvgBuilder& b, double w, double h) {
            b.polygonEl(pts({ 0.5 * w, 1, w - 1, h - 1, 1, h - 1 }));
        } },
    { "card",
        [](SvgBuilder& b, double w, double h) {
            b.polygonEl(pts({ 0.18 * w, 1, w - 1, 1, w - 1, h - 1, 1, h - 1, 1, 0.22 * h }));
        } },
    { "delay",
        [](SvgBuilder& b, double w, double h) {
            // A radius-0.5h arc with sweep 1 from (0.6w, 1) to (0.6w, h − 1) bulges rightward; for
            // 120 × 60 the straight top ends at x 72 and the arc reaches about x 94.
            b.pathEl(
                tpl("M1 1 H {} A {} {} 0 0 1 {} {} H 1 Z", { 0.6 * w, 0.5 * h, 0.5 * h, 0.6 * w, h - 1 }));
        } },
    { "display",
        [](SvgBuilder& b, double w, double h) {
            b.pathEl(tpl("M1 {} L {} 1 H {} A {} {} 0 0 1 {} {} H {} Z",
                { 0.5 * h, 0.15 * w, 0.8 * w, 0.5 * h, 0.5 * h, 0.8 * w, h - 1, 0.15 * w }));
        } },
    { "or",
        [](SvgBuilder& b, double w, double h) {
            b.ellipseEl(0.5 * w, 0.5 * h, 0.5 * w - 1, 0.5 * h - 1);
            b.lineEl(0.5 * w, 1, 0.5 * w, h - 1, 2);
            b.lineEl(1, 0.5 * h, w - 1, 0.5 * h, 2);
        } },
    { "summing",
        [](SvgBuilder& b, double w, double h) {
            // The diagonal ends stay just inside the ellipse: in unit terms each lies 0.35 from
            // the centre on both axes, and 2 × (0.35 / 0.5)² = 0.98 < 1.
            b.ellipseEl(0.5 * w, 0.5 * h, 0.5 * w - 1, 0.5 * h - 1);
            b.lineEl(0.15 * w, 0.15 * h, 0.85 * w, 0.85 * h, 2);
            b.lineEl(0.85 * w, 0.15 * h, 0.15 * w, 0.85 * h, 2);
        } },
    { "step",
        [](SvgBuilder& b, double w, double h) {
            // The notch and the point are a fixed 19 units deep (x 1 to 20 and w − 20 to w − 1)
            // and do not scale with w.
            b.polygonEl(pts({ 1, 1, w - 20, 1, w - 1, 0.5 * h, w - 20, h - 1, 1, h - 1, 20, 0.5 * h }));
        } },
    { "tape",
        [](SvgBuilder& b, double w, double h) {
            b.pathEl(tpl("M1 {} Q {} {} {} {} V {} Q {} {} 1 {} Z",
                { 0.15 * h, 0.5 * w, 0.3 * h, w - 1, 0.15 * h, 0.85 * h, 0.5 * w, h, 0.85 * h }));
        } },
    { "ellipse",
        [](SvgBuilder& b, double w, double h) { b.ellipseEl(0.5 * w, 0.5 * h, 0.5 * w - 1, 0.5 * h - 1); } },
    { "circle",
        [](SvgBuilder& b, double w, double h) {
            const double R = radiusOf(w, h);
            b.ellipseEl(0.5 * w, 0.5 * h, R - 1, R - 1);
        } },
    { "cloud",
        [](SvgBuilder& b, double w, double h) {
            // The last curve ends at (0.72w, 0.9h), and Z closes with a straight line back to the
            // start, which gives the cloud its flat bottom.
            b.pathEl(tpl(
                "M {} {} C {} {} {} {} {} {} C {} {} {} {} {} {} C {} {} {} {} {} {} C {} {} {} {} {} {} Z",
                { 0.25 * w, 0.9 * h, 0.02 * w, 0.9 * h, 0.02 * w, 0.5 * h, 0.2 * w, 0.45 * h, 0.16 * w,
                    0.15 * h, 0.5 * w, 0.08 * h, 0.56 * w, 0.3 * h, 0.7 * w, 0.1 * h, 0.95 * w, 0.25 * h,
                    0.86 * w, 0.5 * h, w, 0.6 * h, 0.9 * w, 0.92 * h, 0.72 * w, 0.9 * h }));
        } },
    { "note", drawFoldedSheet },
    { "callout",
        [](SvgBuilder& b, double w, double h) {
            // The balloon fills the top 62% of the box, and quadratic curves round only its left
            // corners; the tail leaves the bottom edge between 0.24w and 0.35w and points to
            // (0.2w, h − 1).
            b.pathEl(tpl("M8 1 H {} V {} H {} L {} {} L {} {} H 8 Q1 {} 1 {} V 9 Q1 1 8 1 Z",
                { w - 1, 0.62 * h, 0.35 * w, 0.2 * w, h - 1, 0.24 * w, 0.62 * h, 0.62 * h, 0.5 * h }));
        } },
    { "cube", [](SvgBuilder& b, double w, double h) { drawBlock(b, w, h, 0.18 * std::min(w, h)); } },
    { "actor",
        [](SvgBuilder& b, double w, double h) {
            // circleEl strokes at width 1, thinner than the 2-unit limbs; the head reaches down to
            // 0.44h − 2, just above where the body line starts at 0.44h.
            b.circleEl(0.5 * w, 0.22 * h, 0.22 * h - 2, b.fill());
            b.lineEl(0.5 * w, 0.44 * h, 0.5 * w, 0.72 * h, 2);
            b.lineEl(0.2 * w, 0.45 * h, 0.8 * w, 0.45 * h, 2);
            b.lineEl(0.5 * w, 0.72 * h, 0.25 * w, h - 1, 2);
            b.lineEl(0.5 * w, 0.72 * h, 0.75 * w, h - 1, 2);
        } },
    // A text node is its text alone; the canvas draws that.
    { "text", [](SvgBuilder&, double, double) {} },
};

} // namespace

// Copies the table in its written order; buildDispatch in shapesvg.cpp merges it with the other
// groups and asserts on a repeated key.
QList<ArtworkEntry> flowchartGeneralArtwork()
{
    return { std::begin(kFlowchartGeneral), std::end(kFlowchartGeneral) };
}
