#pragma once

#include <QString>

// The SVG artwork of a shape key, drawn into a w x h box (view box 0 0 w h).
// Unknown keys (and "rect") give a rounded rectangle; "text" gives nothing.
QString shapeInnerSvg(const QString& key, double w, double h, const QString& fill, const QString& stroke);

// shapeInnerSvg wrapped in its <svg> element, ready for QSvgRenderer.
QString shapeSvgDoc(const QString& key, double w, double h, const QString& fill, const QString& stroke);

// XML text escaping of & < > and the quotation mark (the apostrophe is left alone).
QString esc(const QString& s);
