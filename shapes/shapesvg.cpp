/*
 * Maps shape keys to SVG through one table of every artwork entry from the four groups, built on
 * first use and kept. shapeInnerSvg runs the key's drawing function on a fresh SvgBuilder, or
 * draws a frame with corner radius 3 when the key is not in the table. shapeSvgDoc wraps the
 * result in an svg element whose view box is the same w × h.
 */
#include "shapesvg.h"

#include "artwork.h"
#include "svgbuilder.h"

#include <QHash>

namespace {

QHash<QString, ArtworkFn> buildDispatch()
{
    QHash<QString, ArtworkFn> dispatch;
    for (const auto& group : { flowchartGeneralArtwork(), umlBpmnBasicArtwork(),
             electricalMechanicalCivilArtwork(), devicesNetworkCloudArtwork() }) {
        for (const ArtworkEntry& entry : group) {
            // A key repeated across groups stops debug builds; otherwise the later insert replaces
            // the earlier one.
            Q_ASSERT_X(!dispatch.contains(QLatin1String(entry.key)), "buildDispatch", entry.key);
            dispatch.insert(QLatin1String(entry.key), entry.draw);
        }
    }
    return dispatch;
}

const QHash<QString, ArtworkFn>& dispatch()
{
    static const QHash<QString, ArtworkFn> table = buildDispatch();
    return table;
}

} // namespace

QStringList artworkKeys()
{
    QStringList keys = dispatch().keys();
    keys.sort();
    return keys;
}

QString shapeInnerSvg(const QString& key, double w, double h, const QString& fill, const QString& stroke)
{
    SvgBuilder b(w, h, fill, stroke);
    const ArtworkFn draw = dispatch().value(key, nullptr);
    if (draw)
        draw(b, w, h);
    else
        b.frameEl(3);
    return b.result();
}

QString shapeSvgDoc(const QString& key, double w, double h, const QString& fill, const QString& stroke)
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + svgNumber(w) + ' ' + svgNumber(h)
        + "\">" + shapeInnerSvg(key, w, h, fill, stroke) + "</svg>";
}

QString esc(const QString& s)
{
    QString out = s;
    // Ampersands are escaped first so the entities added afterwards are not escaped again.
    out.replace('&', "&amp;");
    out.replace('<', "&lt;");
    out.replace('>', "&gt;");
    out.replace('"', "&quot;");
    return out;
}
