#include "drawiolabel.h"

#include <QHash>
#include <QStringList>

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

// The character an entity at text[i] (the '&') stands for; consumed is its length, 0 when
// it is no entity we know.
QString entity(const QString& text, qsizetype i, qsizetype* consumed)
{
    static const QHash<QString, QString> kNamed { { "amp", "&" }, { "lt", "<" }, { "gt", ">" },
        { "quot", "\"" }, { "apos", "'" }, { "nbsp", " " } };
    *consumed = 0;
    const qsizetype end = text.indexOf(';', i);
    if (end < 0 || end - i > 12)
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

} // namespace

QString plainTextOfHtmlLabel(const QString& html)
{
    QString out;
    out.reserve(html.size());
    for (qsizetype i = 0; i < html.size(); ++i) {
        const QChar c = html.at(i);
        if (c == '<' && i + 1 < html.size()
            && (html.at(i + 1).isLetter() || html.at(i + 1) == '/' || html.at(i + 1) == '!')) {
            if (html.mid(i, 4) == QLatin1String("<!--")) {
                const qsizetype end = html.indexOf(QLatin1String("-->"), i);
                i = end < 0 ? html.size() : end + 2;
                continue;
            }
            const qsizetype end = html.indexOf('>', i);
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
