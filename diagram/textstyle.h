#pragma once

#include <QJsonObject>
#include <QLatin1String>
#include <QSharedData>
#include <QString>
#include <optional>

enum class TextAlign { Left, Center, Right };
enum class VerticalAlign { Top, Middle, Bottom };

// How a node's text is set beyond its font size. Few nodes have any of these members, so a
// node holds them in a block it allocates only when its record has one of them, and the
// record keeps the members verbatim: this is their reading, every value of the wrong type
// or unknown read as the default, which draws the text as nodes always were.
//
// Record members (all optional):
//   "bold", "italic", "underline"  true or false, default false
//   "textColor"      a colour text such as "#c0392b"; absent: the node's usual text colour
//   "textAlign"      "left", "center" (default) or "right"
//   "verticalAlign"  "top", "middle" (default) or "bottom"
//   "wordWrap"       true (default): lines break within the node's width; false: they
//                    break only where the text has a line break
struct NodeTextStyle : QSharedData {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    std::optional<QString> textColor;
    TextAlign textAlign = TextAlign::Center;
    VerticalAlign verticalAlign = VerticalAlign::Middle;
    bool wordWrap = true;

    // The reading of a record's members; null when it holds none of them.
    static NodeTextStyle* read(const QJsonObject& record);
};

QString textAlignName(TextAlign align);
QString verticalAlignName(VerticalAlign align);

inline constexpr QLatin1String kBoldKey("bold");
inline constexpr QLatin1String kItalicKey("italic");
inline constexpr QLatin1String kUnderlineKey("underline");
inline constexpr QLatin1String kTextColorKey("textColor");
inline constexpr QLatin1String kTextAlignKey("textAlign");
inline constexpr QLatin1String kVerticalAlignKey("verticalAlign");
inline constexpr QLatin1String kWordWrapKey("wordWrap");
