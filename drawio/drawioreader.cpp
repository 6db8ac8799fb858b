#include "drawioreader.h"

#include "drawiopage.h"

#include <QHash>
#include <QXmlStreamReader>

#include <algorithm>

#include <zlib.h>

namespace {

using Status = DrawioReadResult::Status;

double number(const QXmlStreamAttributes& a, const char* name)
{
    bool ok = false;
    const double v = a.value(QLatin1String(name)).toDouble(&ok);
    return ok && std::isfinite(v) && std::abs(v) < 1e9 ? v : 0;
}

QPointF point(const QXmlStreamAttributes& a)
{
    return { number(a, "x"), number(a, "y") };
}

// A bound for the user: whole mebibytes as such (the service's limits are set in them),
// anything else exactly.
QString sizeText(qint64 bytes)
{
    constexpr qint64 kMiB = 1024 * 1024;
    return bytes % kMiB == 0 ? QStringLiteral("%1 MiB").arg(bytes / kMiB)
                             : QStringLiteral("%1 bytes").arg(bytes);
}

// A cell id as a detail names it: ids are the file's to choose, details are short.
QString shownId(const QString& id)
{
    constexpr qsizetype kLongest = 40;
    return id.size() > kLongest ? id.left(kLongest) + QChar(0x2026) : id;
}

// The attributes of an <object> or <UserObject> whose label holds placeholders, found by
// name in constant time however many there are.
using PlaceholderValues = QHash<QStringView, QStringView>;

PlaceholderValues placeholderValues(const QXmlStreamAttributes& wrapper)
{
    PlaceholderValues values;
    if (wrapper.value("placeholders") != u"1")
        return values;
    values.reserve(wrapper.size());
    for (const QXmlStreamAttribute& a : wrapper)
        values.insert(a.name(), a.value());
    // The label stands for itself, so a %label% is left as it is written.
    values.remove(u"label");
    return values;
}

// Fills the %name% placeholders of a label in with the values of the attributes they name,
// as draw.io shows them, in one pass: a value put in is never read again for placeholders,
// so the label grows by at most the values' length per placeholder. A name no attribute
// has stays as it is written, and its closing '%' may open the next placeholder. False when
// the label would grow past limit characters; out is then incomplete.
bool fillPlaceholders(const QString& label, const PlaceholderValues& values, qint64 limit, QString* out)
{
    out->clear();
    qsizetype i = 0;
    while (i < label.size()) {
        const qsizetype open = label.indexOf('%', i);
        const qsizetype close = open < 0 ? -1 : label.indexOf('%', open + 1);
        if (close < 0) {
            *out += QStringView(label).mid(i);
            break;
        }
        const auto value = values.constFind(QStringView(label).mid(open + 1, close - open - 1));
        if (value != values.constEnd()) {
            *out += QStringView(label).mid(i, open - i);
            *out += *value;
            i = close + 1;
        } else {
            *out += QStringView(label).mid(i, close - i);
            i = close;
        }
        if (out->size() > limit)
            return false;
    }
    return out->size() <= limit;
}

// Reads a file and the pages inside it; the first failure ends the reading.
class FileReader {
public:
    explicit FileReader(const DrawioLimits& limits)
        : m_limits(limits)
    { }

    DrawioReadResult read(const QByteArray& data);

private:
    bool fail(Status status, const QString& detail)
    {
        if (m_status == Status::Ok) {
            m_status = status;
            m_detail = detail;
        }
        return false;
    }
    // Checks a reader's state after a token; false (and failed) on an XML error or a DTD.
    bool healthy(QXmlStreamReader& xml, Status status, const QString& where);
    bool readDiagram(QXmlStreamReader& xml, const QString& name, int depth);
    bool readCompressed(const QString& text, const QString& name);
    bool readModel(QXmlStreamReader& xml, const QString& name, int depth);
    bool inflate(const QByteArray& deflated, const QString& name, QByteArray* out);
    bool fillLabel(DrawioCell* cell, const PlaceholderValues& values, const QString& page);
    bool labelTooLong(const DrawioCell& cell, const QString& page);

    const DrawioLimits& m_limits;
    Status m_status = Status::Ok;
    QString m_detail;
    bool m_ownFile = false;
    qint64 m_inflated = 0; // what pages unpacked to and placeholders added, all together
    int m_cells = 0;
    QList<DrawioPage> m_pages;
};

bool FileReader::healthy(QXmlStreamReader& xml, Status status, const QString& where)
{
    if (xml.tokenType() == QXmlStreamReader::DTD)
        return fail(status,
            QStringLiteral("%1 contains a document type declaration, which a draw.io file never has.")
                .arg(where));
    if (xml.hasError())
        return fail(status,
            QStringLiteral("%1 is not well-formed XML (line %2: %3).")
                .arg(where)
                .arg(xml.lineNumber())
                .arg(xml.errorString()));
    return true;
}

DrawioReadResult FileReader::read(const QByteArray& data)
{
    const QString file = QStringLiteral("The file");
    if (data.trimmed().isEmpty())
        fail(Status::NotDrawio, QStringLiteral("The file is empty."));
    QXmlStreamReader xml(data);
    while (m_status == Status::Ok && !xml.atEnd() && xml.readNext() != QXmlStreamReader::StartElement)
        if (!healthy(xml, Status::NotDrawio, file))
            break;
    if (m_status == Status::Ok && xml.tokenType() != QXmlStreamReader::StartElement)
        healthy(xml, Status::NotDrawio, file);
    if (m_status == Status::Ok) {
        if (xml.name() == u"mxGraphModel") {
            readModel(xml, QStringLiteral("Page-1"), 1);
        } else if (xml.name() == u"mxfile") {
            m_ownFile = xml.attributes().value("host") == u"LumoraDraw";
            int depth = 1;
            while (m_status == Status::Ok && !xml.atEnd()) {
                xml.readNext();
                if (!healthy(xml, Status::NotDrawio, file))
                    break;
                if (xml.isEndElement()) {
                    --depth;
                } else if (xml.isStartElement()) {
                    if (++depth > m_limits.maxNesting)
                        fail(Status::BrokenContent,
                            QStringLiteral("The file nests elements more than %1 deep.")
                                .arg(m_limits.maxNesting));
                    else if (depth == 2 && xml.name() == u"diagram") {
                        QString name = xml.attributes().value("name").toString();
                        if (name.isEmpty())
                            name = QStringLiteral("Page-%1").arg(m_pages.size() + 1);
                        if (readDiagram(xml, name, depth))
                            --depth;
                    }
                }
            }
            if (m_status == Status::Ok && m_pages.isEmpty())
                fail(Status::BrokenContent, QStringLiteral("The draw.io file has no pages."));
        } else {
            fail(Status::NotDrawio,
                QStringLiteral("The file is XML but not a draw.io diagram: its root element is <%1>.")
                    .arg(xml.name().left(40)));
        }
    }
    DrawioReadResult result;
    result.status = m_status;
    result.detail = m_detail;
    if (result.ok())
        result.pages = m_pages;
    return result;
}

// A page: its model inline, or compressed in the element's text. Returns with the reader
// on the diagram's end element.
bool FileReader::readDiagram(QXmlStreamReader& xml, const QString& name, int depth)
{
    const QString where = QStringLiteral("Page \"%1\"").arg(name);
    QString text;
    bool inline_ = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!healthy(xml, Status::NotDrawio, QStringLiteral("The file")))
            return false;
        if (xml.isEndElement())
            break;
        if (xml.isCharacters()) {
            text += xml.text();
        } else if (xml.isStartElement()) {
            if (xml.name() != u"mxGraphModel" || inline_) {
                xml.skipCurrentElement();
                continue;
            }
            inline_ = true;
            if (!readModel(xml, name, depth + 1))
                return false;
        }
    }
    if (!healthy(xml, Status::NotDrawio, QStringLiteral("The file")))
        return false;
    if (inline_)
        return true;
    text = text.trimmed();
    if (text.isEmpty()) { // a page nobody drew on
        m_pages.append({ name, {}, {} });
        return true;
    }
    return readCompressed(text, name);
}

bool FileReader::inflate(const QByteArray& deflated, const QString& name, QByteArray* out)
{
    const qint64 budget = m_limits.maxInflatedBytes - m_inflated;
    // draw.io writes raw deflate; a zlib or gzip header is tried when that fails.
    for (const int windowBits : { -MAX_WBITS, MAX_WBITS + 32 }) {
        z_stream z {};
        if (inflateInit2(&z, windowBits) != Z_OK)
            return fail(Status::BrokenContent, QStringLiteral("Page \"%1\" cannot be unpacked.").arg(name));
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.constData()));
        z.avail_in = uInt(deflated.size());
        out->clear();
        int rc = Z_OK;
        char chunk[64 * 1024];
        while (rc == Z_OK) {
            z.next_out = reinterpret_cast<Bytef*>(chunk);
            z.avail_out = sizeof chunk;
            rc = ::inflate(&z, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END)
                break;
            out->append(chunk, qsizetype(sizeof chunk - z.avail_out));
            if (out->size() > budget) {
                inflateEnd(&z);
                return fail(Status::TooLarge,
                    QStringLiteral("Page \"%1\" unpacks to more than the %2 a draw.io import may hold.")
                        .arg(name, sizeText(m_limits.maxInflatedBytes)));
            }
            if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0)
                rc = Z_BUF_ERROR; // the data ends before the stream does
        }
        inflateEnd(&z);
        if (rc == Z_STREAM_END) {
            m_inflated += out->size();
            return true;
        }
    }
    return fail(Status::BrokenContent,
        QStringLiteral("Page \"%1\" is neither a diagram nor compressed diagram data.").arg(name));
}

// What placeholders add counts against the same budget as unpacked pages: neither packing
// nor placeholders buy room over a plain upload.
bool FileReader::fillLabel(DrawioCell* cell, const PlaceholderValues& values, const QString& page)
{
    const qint64 budget = m_limits.maxInflatedBytes - m_inflated + cell->value.size();
    QString filled;
    if (!fillPlaceholders(cell->value, values, std::min(budget, m_limits.maxLabelLength), &filled)) {
        if (m_limits.maxLabelLength <= budget)
            return labelTooLong(*cell, page);
        return fail(Status::TooLarge,
            QStringLiteral("Page \"%1\" grows past the %2 a draw.io import may hold once its placeholders "
                           "are filled in.")
                .arg(page, sizeText(m_limits.maxInflatedBytes)));
    }
    m_inflated += std::max<qint64>(0, filled.size() - cell->value.size());
    cell->value = filled;
    return true;
}

bool FileReader::labelTooLong(const DrawioCell& cell, const QString& page)
{
    return fail(Status::LabelTooLong,
        QStringLiteral(
            "The label of cell \"%1\" on page \"%2\" is longer than the %L3 characters a label may have.")
            .arg(shownId(cell.id), page)
            .arg(m_limits.maxLabelLength));
}

bool FileReader::readCompressed(const QString& text, const QString& name)
{
    const QString where = QStringLiteral("Page \"%1\"").arg(name);
    QByteArray model;
    if (text.startsWith('<')) {
        model = text.toUtf8();
    } else {
        QByteArray base64;
        for (const QChar c : text)
            if (!c.isSpace())
                base64 += c.toLatin1();
        const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return fail(Status::BrokenContent,
                QStringLiteral("%1 is neither a diagram nor compressed diagram data.").arg(where));
        if (!inflate(*decoded, name, &model))
            return false;
        // The model was URL-encoded before it was compressed.
        if (!model.startsWith('<'))
            model = QByteArray::fromPercentEncoding(model);
    }
    QXmlStreamReader xml(model);
    while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::StartElement)
        if (!healthy(xml, Status::BrokenContent, where))
            return false;
    if (!healthy(xml, Status::BrokenContent, where))
        return false;
    if (xml.tokenType() != QXmlStreamReader::StartElement || xml.name() != u"mxGraphModel")
        return fail(Status::BrokenContent, QStringLiteral("%1 holds no diagram model.").arg(where));
    return readModel(xml, name, 1);
}

// Reads the cells of the mxGraphModel the reader stands on, up to its end element, and
// makes the page of them.
bool FileReader::readModel(QXmlStreamReader& xml, const QString& name, int depth)
{
    const QString where = QStringLiteral("Page \"%1\"").arg(name);
    const int modelDepth = depth;
    QList<DrawioCell> cells;
    QXmlStreamAttributes wrapper; // of the <object> or <UserObject> around the cell being read
    PlaceholderValues wrapperValues; // its attributes when its label has placeholders
    int wrapperDepth = -1, cellDepth = -1, geometryDepth = -1, pointsDepth = -1;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!healthy(xml, Status::BrokenContent, where))
            return false;
        if (xml.isEndElement()) {
            if (depth == cellDepth)
                cellDepth = -1;
            if (depth == geometryDepth)
                geometryDepth = -1;
            if (depth == pointsDepth)
                pointsDepth = -1;
            if (depth == wrapperDepth)
                wrapperDepth = -1;
            if (--depth < modelDepth)
                break;
            continue;
        }
        if (!xml.isStartElement())
            continue;
        if (++depth > m_limits.maxNesting + 1)
            return fail(Status::BrokenContent,
                QStringLiteral("%1 nests elements more than %2 deep.").arg(where).arg(m_limits.maxNesting));
        const QStringView tag = xml.name();
        const QXmlStreamAttributes a = xml.attributes();
        if (tag == u"mxCell") {
            if (++m_cells > m_limits.maxCells)
                return fail(Status::TooLarge,
                    QStringLiteral("The file has more than %L1 cells.").arg(m_limits.maxCells));
            DrawioCell c;
            const bool wrapped = wrapperDepth >= 0 && wrapperDepth == depth - 1;
            const QXmlStreamAttributes& owner = wrapped ? wrapper : a;
            c.hasId = owner.hasAttribute("id");
            c.id = owner.value("id").toString();
            c.value = wrapped ? wrapper.value("label").toString() : a.value("value").toString();
            if (wrapped && !wrapperValues.isEmpty() && !fillLabel(&c, wrapperValues, name))
                return false;
            if (c.value.size() > m_limits.maxLabelLength)
                return labelTooLong(c, name);
            c.hasParent = a.hasAttribute("parent");
            c.parent = a.value("parent").toString();
            c.style = a.value("style").toString();
            c.source = a.value("source").toString();
            c.target = a.value("target").toString();
            c.vertex = a.value("vertex") == u"1";
            c.edge = a.value("edge") == u"1";
            c.visible = a.value("visible") != u"0";
            cells.append(c);
            cellDepth = depth;
        } else if (tag == u"mxGeometry" && cellDepth == depth - 1) {
            DrawioCell& c = cells.last();
            c.geometry = QRectF(number(a, "x"), number(a, "y"), number(a, "width"), number(a, "height"));
            c.relative = a.value("relative") == u"1";
            geometryDepth = depth;
        } else if (tag == u"mxPoint" && geometryDepth >= 0) {
            DrawioCell& c = cells.last();
            const QStringView as = a.value("as");
            if (pointsDepth >= 0)
                c.points.append(point(a));
            else if (as == u"sourcePoint")
                c.hasSourcePoint = true, c.sourcePoint = point(a);
            else if (as == u"targetPoint")
                c.hasTargetPoint = true, c.targetPoint = point(a);
            else if (as == u"offset")
                c.offset = point(a);
        } else if (tag == u"Array" && geometryDepth == depth - 1 && a.value("as") == u"points") {
            pointsDepth = depth;
        } else if (cellDepth < 0 && tag != u"root") {
            // <object>, <UserObject> or a custom tag: carries the id and label of its cell.
            wrapper = a;
            wrapperValues = placeholderValues(wrapper);
            wrapperDepth = depth;
        }
    }
    if (!healthy(xml, Status::BrokenContent, where))
        return false;
    DrawioPage page;
    QString error;
    if (!buildDrawioPage(cells, { name, m_ownFile, m_limits.maxNesting }, &page, &error))
        return fail(Status::BrokenContent, error);
    m_pages.append(page);
    return true;
}

} // namespace

DrawioReadResult readDrawio(const QByteArray& data, const DrawioLimits& limits)
{
    return FileReader(limits).read(data);
}
