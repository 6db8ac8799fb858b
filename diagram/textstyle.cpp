/*
 * Reads a node record's optional text-style members into a NodeTextStyle, and names alignments for
 * writing. Reading and naming use the same name tables, so the enum order must match the table
 * order.
 */
#include "textstyle.h"

#include <QJsonValue>

namespace {

constexpr QLatin1String kMembers[]
    = { kBoldKey, kItalicKey, kUnderlineKey, kTextColorKey, kTextAlignKey, kVerticalAlignKey, kWordWrapKey };

const char* const kTextAlignNames[] = { "left", "center", "right" };
const char* const kVerticalAlignNames[] = { "top", "middle", "bottom" };

template<std::size_t N> int nameIndex(const QJsonValue& value, const char* const (&names)[N], int fallback)
{
    for (std::size_t i = 0; i < N; ++i)
        if (value.toString() == QLatin1String(names[i]))
            return int(i);
    return fallback;
}

} // namespace

NodeTextStyle* NodeTextStyle::read(const QJsonObject& record)
{
    bool any = false;
    // A key counts as present whatever type its value has, so "bold": "yes" still allocates a
    // style, which reads as the defaults.
    for (const QLatin1String& member : kMembers)
        any = any || record.contains(member);
    if (!any)
        return nullptr;
    auto* style = new NodeTextStyle;
    style->bold = record.value(kBoldKey).toBool(false);
    style->italic = record.value(kItalicKey).toBool(false);
    style->underline = record.value(kUnderlineKey).toBool(false);
    // A textColor of another type leaves the optional empty.
    if (record.value(kTextColorKey).isString())
        style->textColor = record.value(kTextColorKey).toString();
    // Fallback 1 is "center" and "middle", matching the struct's defaults.
    style->textAlign = TextAlign(nameIndex(record.value(kTextAlignKey), kTextAlignNames, 1));
    style->verticalAlign = VerticalAlign(nameIndex(record.value(kVerticalAlignKey), kVerticalAlignNames, 1));
    style->wordWrap = record.value(kWordWrapKey).toBool(true);
    return style;
}

QString textAlignName(TextAlign align)
{
    // The enum value indexes the table directly, so Left, Center and Right must stay in the
    // table's order.
    return QLatin1String(kTextAlignNames[int(align)]);
}

QString verticalAlignName(VerticalAlign align)
{
    return QLatin1String(kVerticalAlignNames[int(align)]);
}
