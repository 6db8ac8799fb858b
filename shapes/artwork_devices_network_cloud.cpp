// Artwork of the Devices, Network and Cloud / AWS palette categories: pictograms that
// repeat a detail (keys, chips, pins, slots, bricks, ports, arcs) along a row or grid.
#include "artwork.h"
#include "svgbuilder.h"

namespace {

// A frame cut into four brick courses by lines at h/4, h/2 and 3h/4, then each course's vertical
// joints.
void drawFirewall(SvgBuilder& b, double w, double h)
{
    b.frameEl();
    for (int i = 1; i <= 3; ++i) {
        const double y = i * h * 0.25;
        b.lineEl(0, y, w, y, 1);
    }
    // Brick joints: half a brick apart, odd courses offset by a quarter. The step is
    // positive whenever the loop is entered, so it ends for every width.
    for (int r = 0; r <= 3; ++r) {
        // For w = 100, even courses try x = 0 and 50, and odd ones 25 and 75; the joint at 0 is
        // skipped because it would lie on the frame's left edge.
        for (double x = r % 2 == 0 ? 0 : 0.25 * w; x < w - 1; x += 0.5 * w) {
            if (x > 0)
                b.lineEl(x, r * h * 0.25, x, (r + 1) * h * 0.25, 1);
        }
    }
}

// Each entry's captureless lambda converts to the ArtworkFn function pointer; a lambda that
// captured anything would not compile here.
const ArtworkEntry kDevicesNetworkCloud[] = {
    // Devices
    { "computer",
        [](SvgBuilder& b, double w, double h) {
            b.rectEl(0.12 * w, 0.08 * h, 0.76 * w, 0.56 * h, 3, b.fill());
            b.rectEl(0.17 * w, 0.14 * h, 0.66 * w, 0.42 * h, 0, b.none());
            b.rectEl(0.42 * w, 0.64 * h, 0.16 * w, 0.16 * h, 0, b.fill());
            b.lineEl(0.3 * w, 0.92 * h, 0.7 * w, 0.92 * h, 2);
        } },
    { "keyboard",
        [](SvgBuilder& b, double w, double h) {
            // Three rows of nine keys. The ninth key ends at 0.11w + 8 x 0.086w + 0.05w = 0.848w,
            // and the third row ends at 0.66h, both inside the body's 0.94w and 0.75h edges.
            b.rectEl(0.06 * w, 0.25 * h, 0.88 * w, 0.5 * h, 4, b.fill());
            for (int r = 0; r <= 2; ++r) {
                for (int c = 0; c <= 8; ++c)
                    b.rectEl((0.11 + 0.086 * c) * w, (0.32 + 0.13 * r) * h, 0.05 * w, 0.08 * h, 0, b.none());
            }
        } },
    { "ram",
        [](SvgBuilder& b, double w, double h) {
            b.rectEl(0.05 * w, 0.2 * h, 0.9 * w, 0.5 * h, 0, b.fill());
            // Six chips 0.14w apart from 0.1w, the last ending at 0.9w, inside the board's 0.95w
            // edge.
            for (int i = 0; i <= 5; ++i)
                b.rectEl((0.1 + 0.14 * i) * w, 0.28 * h, 0.1 * w, 0.24 * h, 0, b.none());
            // Fourteen contacts hang from the board's lower edge at 0.7h, spaced 0.062w apart from
            // 0.08w to 0.886w.
            for (int j = 0; j <= 13; ++j) {
                const double x = (0.08 + 0.062 * j) * w;
                b.lineEl(x, 0.7 * h, x, 0.82 * h, 1.5);
            }
        } },
    { "workstation",
        [](SvgBuilder& b, double w, double h) {
            b.rectEl(0.28 * w, 0.06 * h, 0.44 * w, 0.88 * h, 3, b.fill());
            b.rectEl(0.34 * w, 0.14 * h, 0.32 * w, 0.06 * h, 0, b.none());
            b.rectEl(0.34 * w, 0.24 * h, 0.32 * w, 0.06 * h, 0, b.none());
            b.ringEl(0.4 * w, 0.8 * h, 3);
        } },
    { "cpu",
        [](SvgBuilder& b, double w, double h) {
            b.rectEl(0.24 * w, 0.18 * h, 0.52 * w, 0.64 * h, 3, b.fill());
            b.rectEl(0.34 * w, 0.3 * h, 0.32 * w, 0.4 * h, 0, b.none());
            // One index places the pins on all four sides. Top and bottom get five pins 0.1w apart
            // from 0.3w; left and right get five 0.09h apart from 0.28h. Each pin is 0.1 of the
            // box long.
            for (int i = 0; i <= 4; ++i) {
                const double x = (0.3 + 0.1 * i) * w;
                const double y = (0.28 + 0.09 * i) * h;
                b.lineEl(x, 0.08 * h, x, 0.18 * h, 1.5);
                b.lineEl(x, 0.82 * h, x, 0.92 * h, 1.5);
                b.lineEl(0.14 * w, y, 0.24 * w, y, 1.5);
                b.lineEl(0.76 * w, y, 0.86 * w, y, 1.5);
            }
        } },
    { "motherboard",
        [](SvgBuilder& b, double w, double h) {
            b.rectEl(1, 1, w - 2, h - 2, 3, b.fill());
            b.rectEl(0.1 * w, 0.12 * h, 0.28 * w, 0.28 * h, 0, b.none());
            b.rectEl(0.6 * w, 0.15 * h, 0.3 * w, 0.1 * h, 0, b.none());
            b.rectEl(0.6 * w, 0.3 * h, 0.3 * w, 0.1 * h, 0, b.none());
            b.rectEl(0.12 * w, 0.55 * h, 0.5 * w, 0.08 * h, 0, b.none());
            b.ringEl(0.8 * w, 0.7 * h, 0.14 * h);
        } },
    { "gpu",
        [](SvgBuilder& b, double w, double h) {
            b.rectEl(0.06 * w, 0.28 * h, 0.88 * w, 0.44 * h, 3, b.fill());
            // Two rings 0.3w apart at mid-height, each of radius 0.16h; the strip below the card
            // at 0.72h runs from 0.1w to 0.6w.
            b.ringEl(0.3 * w, 0.5 * h, 0.16 * h);
            b.ringEl(0.6 * w, 0.5 * h, 0.16 * h);
            b.rectEl(0.1 * w, 0.72 * h, 0.5 * w, 0.08 * h, 0, b.none());
        } },
    { "vlsi",
        [](SvgBuilder& b, double w, double h) {
            b.rectEl(0.2 * w, 0.2 * h, 0.6 * w, 0.6 * h, 0, b.fill());
            b.dotEl(0.28 * w, 0.28 * h, 2);
            // Eight pins per side at p = 0.24 + 0.072i, running from 0.24 to 0.744 of the side,
            // all within the chip's 0.2 to 0.8 span.
            for (int i = 0; i <= 7; ++i) {
                const double p = 0.24 + 0.072 * i;
                b.lineEl(p * w, 0.1 * h, p * w, 0.2 * h, 1);
                b.lineEl(p * w, 0.8 * h, p * w, 0.9 * h, 1);
                b.lineEl(0.1 * w, p * h, 0.2 * w, p * h, 1);
                b.lineEl(0.8 * w, p * h, 0.9 * w, p * h, 1);
            }
        } },
    { "router",
        [](SvgBuilder& b, double w, double h) {
            b.rectEl(0.1 * w, 0.45 * h, 0.8 * w, 0.4 * h, 6, b.fill());
            b.lineEl(0.3 * w, 0.45 * h, 0.2 * w, 0.1 * h, 2);
            b.lineEl(0.7 * w, 0.45 * h, 0.8 * w, 0.1 * h, 2);
            b.dotEl(0.2 * w, 0.1 * h, 2.5);
            b.dotEl(0.8 * w, 0.1 * h, 2.5);
            b.dotEl(0.28 * w, 0.65 * h, 2);
            b.dotEl(0.42 * w, 0.65 * h, 2);
        } },
    { "datacenter",
        [](SvgBuilder& b, double w, double h) {
            // Three racks 0.28w apart, each 0.22w wide. The four slots in each start at 0.2h and
            // step 0.17h, so the last ends at 0.81h, inside the rack's 0.88h bottom.
            for (int i = 0; i <= 2; ++i) {
                const double x = (0.1 + 0.28 * i) * w;
                b.rectEl(x, 0.12 * h, 0.22 * w, 0.76 * h, 2, b.fill());
                for (int j = 0; j <= 3; ++j)
                    b.rectEl(x + 0.03 * w, (0.2 + 0.17 * j) * h, 0.16 * w, 0.1 * h, 0, b.none());
            }
        } },
    { "server",
        [](SvgBuilder& b, double w, double h) {
            b.frameEl(4);
            // The dividers keep a fixed 8-unit margin from each side, and the dot sits 16 units
            // from the right edge, whatever the width.
            b.lineEl(8, 0.32 * h, w - 8, 0.32 * h, 2);
            b.lineEl(8, 0.6 * h, w - 8, 0.6 * h, 2);
            b.dotEl(w - 16, 0.16 * h, 2.5);
        } },

    // Network
    { "firewall", drawFirewall },
    { "switchnet",
        [](SvgBuilder& b, double w, double h) {
            b.rectEl(1, 0.28 * h, w - 2, 0.44 * h, 5, b.fill());
            // The placeholders fill in order. The first arrow runs from 0.2w with its tip at
            // 0.78w, pointing right; the second, at 0.58h, runs from 0.8w with its tip at 0.22w,
            // pointing left.
            b.thinEl(tpl("M{} {} H {} M {} {} L {} {} L {} {}",
                { 0.2 * w, 0.42 * h, 0.75 * w, 0.68 * w, 0.36 * h, 0.78 * w, 0.42 * h, 0.68 * w, 0.48 * h }));
            b.thinEl(tpl("M{} {} H {} M {} {} L {} {} L {} {}",
                { 0.8 * w, 0.58 * h, 0.25 * w, 0.32 * w, 0.52 * h, 0.22 * w, 0.58 * h, 0.32 * w, 0.64 * h }));
        } },
    { "hub",
        [](SvgBuilder& b, double w, double h) {
            b.rectEl(1, 0.3 * h, w - 2, 0.4 * h, 5, b.fill());
            for (int i = 0; i <= 4; ++i)
                b.dotEl((0.18 + 0.16 * i) * w, 0.5 * h, 2.5);
        } },
    { "loadbalancer",
        [](SvgBuilder& b, double w, double h) {
            // r is two units inside the inscribed radius, e.g. 28 for an 80 x 60 box. One line
            // enters at the circle's left edge, and three fan out from its right edge to a
            // quarter, half and three quarters of the height.
            const double r = radiusOf(w, h) - 2;
            b.circleEl(0.5 * w, 0.5 * h, r, b.fill());
            b.lineEl(0, 0.5 * h, 0.5 * w - r, 0.5 * h, 2);
            b.lineEl(0.5 * w + r, 0.5 * h, w, 0.25 * h, 1.5);
            b.lineEl(0.5 * w + r, 0.5 * h, w, 0.5 * h, 1.5);
            b.lineEl(0.5 * w + r, 0.5 * h, w, 0.75 * h, 1.5);
            b.textEl("LB", 0.5 * w, 0.5 * h + 4, 0.7 * r);
        } },
    { "wifi",
        [](SvgBuilder& b, double w, double h) {
            b.rectEl(0.44 * w, 0.7 * h, 0.12 * w, 0.2 * h, 0, b.fill());
            const double R = radiusOf(w, h);
            for (int i = 1; i <= 3; ++i) {
                // The radii are 0.28R, 0.56R and 0.84R, e.g. 14, 28 and 42 for a 100 x 100 box.
                // Sweep flag 1, going from the left end to the right end, bends each arc upwards
                // because SVG's y grows downwards.
                const double r = i * R * 0.28;
                b.thinEl(
                    tpl("M {} {} A {} {} 0 0 1 {} {}", { 0.5 * w - r, 0.7 * h, r, r, 0.5 * w + r, 0.7 * h }));
            }
        } },
    { "laptop",
        [](SvgBuilder& b, double w, double h) {
            b.rectEl(0.15 * w, 0.12 * h, 0.7 * w, 0.52 * h, 3, b.fill());
            b.rectEl(0.19 * w, 0.17 * h, 0.62 * w, 0.4 * h, 0, b.none());
            b.polygonEl(pts({ 0.05 * w, 0.82 * h, 0.95 * w, 0.82 * h, w - 1, 0.92 * h, 1, 0.92 * h }));
        } },
    { "mobile",
        [](SvgBuilder& b, double w, double h) {
            b.rectEl(0.32 * w, 0.05 * h, 0.36 * w, 0.9 * h, 6, b.fill());
            b.rectEl(0.36 * w, 0.14 * h, 0.28 * w, 0.66 * h, 0, b.none());
            b.ringEl(0.5 * w, 0.87 * h, 0.02 * w);
        } },
    { "printer",
        [](SvgBuilder& b, double w, double h) {
            // Drawn as input sheet, body, then output sheet, so the body covers the lower part of
            // the first sheet and the last sheet lies over the body.
            b.rectEl(0.25 * w, 0.1 * h, 0.5 * w, 0.28 * h, 0, b.fill());
            b.rectEl(0.12 * w, 0.35 * h, 0.76 * w, 0.35 * h, 4, b.fill());
            b.rectEl(0.28 * w, 0.62 * h, 0.44 * w, 0.28 * h, 0, b.fill());
            b.dotEl(0.75 * w, 0.46 * h, 2.5);
        } },
    { "user",
        [](SvgBuilder& b, double w, double h) {
            // The head's radius is the smaller of 0.22w and 0.2h, so it fits either way. Two
            // quadratic curves then rise from the bottom corners at 0.2w and 0.8w to meet at
            // (0.5w, 0.55h).
            b.circleEl(0.5 * w, 0.28 * h, std::min(0.22 * w, 0.2 * h), b.fill());
            b.pathEl(tpl("M {} {} Q {} {} {} {} Q {} {} {} {} Z",
                { 0.2 * w, h - 1, 0.2 * w, 0.55 * h, 0.5 * w, 0.55 * h, 0.8 * w, 0.55 * h, 0.8 * w, h - 1 }));
        } },

    // Cloud / AWS
    { "awsEc2",
        [](SvgBuilder& b, double w, double h) {
            b.rectEl(0.16 * w, 0.16 * h, 0.68 * w, 0.68 * h, 3, b.fill());
            b.rectEl(0.3 * w, 0.3 * h, 0.4 * w, 0.4 * h, 0, b.none());
            for (int i = 0; i <= 2; ++i) {
                const double x = (0.36 + 0.14 * i) * w;
                b.lineEl(x, 0.08 * h, x, 0.16 * h, 1);
                b.lineEl(x, 0.84 * h, x, 0.92 * h, 1);
            }
        } },
    { "awsS3",
        [](SvgBuilder& b, double w, double h) {
            b.ellipseEl(0.5 * w, 0.18 * h, 0.34 * w, 0.1 * h);
            // An open path: the sides taper from 0.16w and 0.84w at the rim down to 0.28w and
            // 0.72w at 0.9h. They are joined by a curve pulled towards the control point (0.5w,
            // h).
            b.pathEl(tpl("M {} {} L {} {} Q {} {} {} {} L {} {}",
                { 0.16 * w, 0.18 * h, 0.28 * w, 0.9 * h, 0.5 * w, h, 0.72 * w, 0.9 * h, 0.84 * w,
                    0.18 * h }));
        } },
    { "awsLambda",
        [](SvgBuilder& b, double w, double h) {
            b.rectEl(0.16 * w, 0.14 * h, 0.68 * w, 0.72 * h, 4, b.fill());
            // A character reference, so the document stays ASCII and the parser shows the letter.
            b.textEl("&#955;", 0.5 * w, 0.66 * h, 0.5 * h);
        } },
    { "awsRds",
        [](SvgBuilder& b, double w, double h) {
            drawCylinder(b, w, h);
            b.ringEl(0.5 * w, 0.5 * h, 0.28 * radiusOf(w, h));
        } },
    { "queue",
        [](SvgBuilder& b, double w, double h) {
            // Back to front, so the front card covers the others.
            for (int i = 2; i >= 0; --i)
                b.rectEl(0.1 * w + i * w * 0.08, 0.2 * h + i * h * 0.05, 0.6 * w, 0.5 * h, 3, b.fill());
        } },
    { "vpc",
        [](SvgBuilder& b, double w, double h) {
            // Written as raw SVG rather than through rectEl so it can carry stroke-dasharray "6
            // 4", which gives dashes of 6 units with gaps of 4; fill and stroke come from the
            // builder.
            b.append(
                tpl("<rect x=\"1\" y=\"1\" width=\"{}\" height=\"{}\" rx=\"8\" fill=\"", { w - 2, h - 2 })
                + b.fillAttr() + "\" stroke=\"" + b.strokeAttr()
                + "\" stroke-width=\"2\" stroke-dasharray=\"6 4\"/>");
        } },
};

} // namespace

QList<ArtworkEntry> devicesNetworkCloudArtwork()
{
    return { std::begin(kDevicesNetworkCloud), std::end(kDevicesNetworkCloud) };
}
