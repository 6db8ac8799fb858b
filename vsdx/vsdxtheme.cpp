/*
 * Collects a theme's colours in one pass over its XML elements, keeping the first colour under
 * each scheme slot and the seven varColor entries of each variation scheme. quickStyleColour then
 * maps QuickStyle indices onto these tables, so it returns invalid colours until read has filled
 * them.
 */
#include "vsdxtheme.h"

#include "xmlpart.h"

namespace {

constexpr int kMaxVariations = 64; // Visio themes have four

// The first colour inside the current element (srgbClr, or sysClr's last colour).
QColor colourChild(XmlPart& xml)
{
    QColor c;
    const int level = xml.depth();
    while (xml.nextChild(level)) {
        // Once a colour is found, the loop still walks the remaining children rather than stopping
        // early.
        if (c.isValid())
            continue;
        if (xml.name() == u"srgbClr")
            c = QColor::fromString(QLatin1String("#") + xml.attr(QLatin1String("val")).toString());
        else if (xml.name() == u"sysClr")
            c = QColor::fromString(QLatin1String("#") + xml.attr(QLatin1String("lastClr")).toString());
    }
    return c;
}

bool isSchemeSlot(QStringView n)
{
    return n == u"dk1" || n == u"lt1" || n == u"dk2" || n == u"lt2" || n == u"bkgnd"
        || (n.startsWith(u"accent") && n.size() == 7);
}

} // namespace

void VsdxTheme::read(XmlPart& xml)
{
    // The theme nests its lists in extension elements of varying depth, so walk every
    // element and pick the ones that hold colours.
    while (xml.nextElement()) {
        const QStringView n = xml.name();
        if (isSchemeSlot(n)) {
            const QString slot = n.toString();
            const QColor c = colourChild(xml);
            // A duplicate slot later in the theme never overrides the first one seen.
            if (!m_scheme.contains(slot))
                m_scheme.insert(slot, c);
        } else if (n == u"variationClrScheme" && m_variations.size() < kMaxVariations) {
            m_variations.append(QList<QColor>(7));
        } else if (n.startsWith(u"varColor") && !m_variations.isEmpty()) {
            // "varColor3" gives index 2; a suffix that is not a number gives -1 and is dropped.
            const int i = n.mid(8).toInt() - 1;
            const QColor c = colourChild(xml);
            if (i >= 0 && i < 7)
                m_variations.last()[i] = c;
        }
    }
}

QColor VsdxTheme::quickStyleColour(int index, int variation) const
{
    static const char* const kSlots[]
        = { "dk1", "lt1", "accent1", "accent2", "accent3", "accent4", "accent5", "accent6", "bkgnd" };
    if (index >= 0 && index <= 8)
        return m_scheme.value(QLatin1String(kSlots[index]));
    // For example, 203 and 103 both select variation colour 3, while 150 gives 50 and returns
    // invalid.
    const int v = index >= 200 ? index - 200 : index - 100;
    if (v < 0 || v > 6)
        return {};
    if (variation >= 0 && variation < m_variations.size())
        return m_variations.at(variation).at(v);
    // An out-of-range variation falls back to the first variation scheme.
    return m_variations.isEmpty() ? QColor() : m_variations.first().at(v);
}
