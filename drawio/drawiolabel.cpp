#include "drawiolabel.h"

#include <QHash>
#include <QStringList>

#include <algorithm>

namespace {

bool isBlockElement(const QString& name)
{
    static const QStringList kBlocks { "div", "p", "li", "ul", "ol", "tr", "table", "h1", "h2", "h3", "h4",
        "h5", "h6", "blockquote", "pre", "hr" };
    return kBlocks.contains(name);
}

void breakLine(QString& out)
{
    if (!out.isEmpty() && !out.endsWith('\n'))
        out += '\n';
}

// How far past its '&' an entity's ';' may stand; longer runs are text.
constexpr qsizetype kLongestEntity = 12;

// The character an entity at text[i] (the '&') stands for; consumed is its length, 0 when
// it is no entity we know. Looks no further than the longest entity, so a label full of
// '&' without ';' is read in one pass.
QString entity(const QString& text, qsizetype i, qsizetype* consumed)
{
    static const QHash<QString, QString> kNamed { { "amp", "&" }, { "lt", "<" }, { "gt", ">" },
        { "quot", "\"" }, { "apos", "'" }, { "nbsp", " " } };
    *consumed = 0;
    const qsizetype last = std::min(text.size(), i + kLongestEntity + 1);
    qsizetype end = i + 1;
    while (end < last && text.at(end) != ';')
        ++end;
    if (end >= last)
        return {};
    const QString name = text.mid(i + 1, end - i - 1);
    QString out;
    if (name.startsWith('#')) {
        bool ok = false;
        const uint code = name.startsWith(QLatin1String("#x"), Qt::CaseInsensitive)
            ? name.mid(2).toUInt(&ok, 16)
            : name.mid(1).toUInt(&ok);
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return {};
        const char32_t c = code == 0xA0 ? U' ' : char32_t(code);
        out = QString::fromUcs4(&c, 1);
    } else if (kNamed.contains(name)) {
        out = kNamed.value(name);
    } else {
        return {};
    }
    *consumed = end - i + 1;
    return out;
}

// Where the next '>' at or after a position stands, remembered, so that a label full of
// '<' that close nothing is searched once instead of once per '<'.
class CloseFinder {
public:
    explicit CloseFinder(const QString& html)
        : m_html(html)
    { }

    // -1 when there is none.
    qsizetype from(qsizetype i)
    {
        if (m_next != -1 && m_next < i)
            m_next = m_html.indexOf('>', i);
        return m_next;
    }

private:
    const QString& m_html;
    qsizetype m_next = -2; // not searched yet; -1: none after the last search's start
};

} // namespace

QString plainTextOfHtmlLabel(const QString& html)
{
    QString out;
    out.reserve(html.size());
    CloseFinder closes(html);
    for (qsizetype i = 0; i < html.size(); ++i) {
        const QChar c = html.at(i);
        if (c == '<' && i + 1 < html.size()
            && (html.at(i + 1).isLetter() || html.at(i + 1) == '/' || html.at(i + 1) == '!')) {
            if (QStringView(html).mid(i, 4) == QLatin1String("<!--")) {
                // An unclosed comment runs to the end, so this search never repeats.
                const qsizetype end = html.indexOf(QLatin1String("-->"), i);
                i = end < 0 ? html.size() : end + 2;
                continue;
            }
            const qsizetype end = closes.from(i);
            if (end >= 0) {
                qsizetype from = i + 1;
                if (html.at(from) == '/')
                    ++from;
                qsizetype to = from;
                while (to < end && html.at(to).isLetterOrNumber())
                    ++to;
                const QString name = html.mid(from, to - from).toLower();
                if (name == QLatin1String("br"))
                    out += '\n';
                else if (isBlockElement(name))
                    breakLine(out);
                i = end;
                continue;
            }
        }
        if (c == '&') {
            qsizetype consumed = 0;
            const QString decoded = entity(html, i, &consumed);
            if (consumed > 0) {
                out += decoded;
                i += consumed - 1;
                continue;
            }
        }
        out += (c == '\t' || c == '\r' || c == QChar(0xA0)) ? QChar(' ') : c;
    }
    QStringList lines;
    for (const QString& line : out.split('\n'))
        lines.append(line.simplified());
    while (!lines.isEmpty() && lines.first().isEmpty())
        lines.removeFirst();
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines.join('\n');
}
