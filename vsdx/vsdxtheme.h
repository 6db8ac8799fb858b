#pragma once

#include <QColor>
#include <QHash>
#include <QList>

class XmlPart;

// The colours of a drawing's theme part that shapes can refer to with QuickStyle cells.
class VsdxTheme {
public:
    // Reads theme1.xml; an unreadable theme leaves the colours empty (the part's error
    // says why).
    void read(XmlPart& xml);
    // The colour a QuickStyle*Color index names (0 dk1, 1 lt1, 2-7 accents, 8 background,
    // 100-106 and 200-206 the variation colours); invalid when the theme lacks it.
    QColor quickStyleColour(int index, int variation) const;

private:
    QHash<QString, QColor> m_scheme; // dk1, lt1, accent1..accent6, bkgnd
    QList<QList<QColor>> m_variations; // varColor1..7 of each variationClrScheme, at most kMaxVariations
};
