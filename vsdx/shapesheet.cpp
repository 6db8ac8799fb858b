/*
 * Reads Visio ShapeSheet XML into Sheet records. readShapes walks Shape elements, and readSheet
 * takes each shape's attributes, cells, sections, text and, through readShapes again, the shapes
 * of a group. readSection and readRow fill sections keyed by name and rows keyed by index. One
 * SheetLimits is shared by every call in a part, so shape and cell counts add up across nested
 * groups. The first limit passed stops the read with a message in limits.error.
 */
#include "shapesheet.h"

#include "xmlpart.h"

namespace {

int intAttr(const XmlPart& xml, const char* name)
{
    bool ok = false;
    const int v = xml.attr(QLatin1String(name)).toInt(&ok);
    // A missing or non-integer attribute becomes -1.
    return ok ? v : -1;
}

// Cells whose formula names what the cached value cannot: the shape a connector end
// follows when the file has no Connect row for it.
bool keepsFormula(QStringView cell)
{
    return cell == u"BegTrigger" || cell == u"EndTrigger";
}

void readCell(XmlPart& xml, QHash<QString, QString>& cells, SheetLimits& limits,
    QHash<QString, QString>* formulas = nullptr)
{
    const QString n = xml.attr(QLatin1String("N")).toString();
    // Unnamed cells are skipped. Past the cell limit, cells are dropped here without an error;
    // readSheet reports the overflow once the shape is read.
    if (n.isEmpty() || ++limits.cells > SheetLimits::kMaxCells)
        return;
    cells.insert(n, xml.attr(QLatin1String("V")).toString());
    // Only sheet-level cells keep formulas, since readSection and readRow pass no formula table.
    if (formulas && keepsFormula(n))
        formulas->insert(n, xml.attr(QLatin1String("F")).toString());
}

void readRow(XmlPart& xml, SheetSection& section, SheetLimits& limits)
{
    // A row is keyed by IX, else by N; a later row with the same key replaces the earlier one.
    QString key = xml.attr(QLatin1String("IX")).toString();
    if (key.isEmpty())
        key = xml.attr(QLatin1String("N")).toString();
    SheetRow row;
    row.type = xml.attr(QLatin1String("T")).toString();
    row.deleted = xml.attr(QLatin1String("Del")) == u"1";
    const int level = xml.depth();
    while (xml.nextChild(level))
        if (xml.name() == u"Cell")
            readCell(xml, row.cells, limits);
    section.rows.insert(key, row);
}

void readSection(XmlPart& xml, Sheet& sheet, SheetLimits& limits)
{
    QString key = xml.attr(QLatin1String("N")).toString();
    const QString ix = xml.attr(QLatin1String("IX")).toString();
    // Each Geometry section gets its own key, e.g. "Geometry.1", with a missing IX read as
    // "Geometry.0". Other sections are keyed by name alone, so repeats of one name fill the same
    // SheetSection.
    if (key == QLatin1String("Geometry"))
        key += '.' + (ix.isEmpty() ? QStringLiteral("0") : ix);
    SheetSection& section = sheet.sections[key];
    section.deleted = xml.attr(QLatin1String("Del")) == u"1";
    const int level = xml.depth();
    while (xml.nextChild(level)) {
        if (xml.name() == u"Row")
            readRow(xml, section, limits);
        else if (xml.name() == u"Cell")
            readCell(xml, section.cells, limits);
    }
}

} // namespace

bool readShapes(XmlPart& xml, std::vector<Sheet>& shapes, SheetLimits& limits, int groupDepth)
{
    const int level = xml.depth();
    while (xml.nextChild(level)) {
        if (xml.name() != u"Shape")
            continue;
        if (++limits.shapes > SheetLimits::kMaxShapes) {
            limits.error = QStringLiteral("The drawing has more than %1 shapes in one part.")
                               .arg(SheetLimits::kMaxShapes);
            return false;
        }
        // The record is appended before it is read, so after a failure a partly filled shape stays
        // in the list.
        shapes.emplace_back();
        if (!readSheet(xml, shapes.back(), limits, groupDepth))
            return false;
    }
    return xml.error().isEmpty();
}

bool readSheet(XmlPart& xml, Sheet& sheet, SheetLimits& limits, int groupDepth)
{
    sheet.id = intAttr(xml, "ID");
    sheet.type = xml.attr(QLatin1String("Type")).toString();
    sheet.masterId = intAttr(xml, "Master");
    sheet.masterShapeId = intAttr(xml, "MasterShape");
    sheet.lineStyle = intAttr(xml, "LineStyle");
    sheet.fillStyle = intAttr(xml, "FillStyle");
    sheet.textStyle = intAttr(xml, "TextStyle");
    sheet.nameU = xml.attr(QLatin1String("NameU")).toString();
    sheet.name = xml.attr(QLatin1String("Name")).toString();
    const int level = xml.depth();
    while (xml.nextChild(level)) {
        const QStringView n = xml.name();
        if (n == u"Cell") {
            readCell(xml, sheet.cells, limits, &sheet.formulas);
        } else if (n == u"Section") {
            readSection(xml, sheet, limits);
        } else if (n == u"Text") {
            sheet.hasText = true;
            sheet.text = normalisedText(xml.allText());
        } else if (n == u"Shapes") {
            // Each nested Shapes element adds one level to the depth of the shapes it holds.
            if (groupDepth + 1 > SheetLimits::kMaxGroupDepth) {
                limits.error = QStringLiteral("Groups are nested more than %1 levels deep.")
                                   .arg(SheetLimits::kMaxGroupDepth);
                return false;
            }
            if (!readShapes(xml, sheet.children, limits, groupDepth + 1))
                return false;
        }
    }
    // This check runs after the children are read, so a cell overflow anywhere inside this shape,
    // its group members included, fails here.
    if (limits.cells > SheetLimits::kMaxCells) {
        limits.error
            = QStringLiteral("The drawing has more than %1 cells in one part.").arg(SheetLimits::kMaxCells);
        return false;
    }
    return xml.error().isEmpty();
}

QString normalisedText(QString text)
{
    // Every line break form becomes "\n" and one trailing break is dropped, so "A\r\nB\r\n"
    // becomes "A\nB".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QChar('\r'), QChar('\n'));
    text.replace(QChar(0x2028), QChar('\n'));
    text.replace(QChar(0x2029), QChar('\n'));
    if (text.endsWith('\n'))
        text.chop(1);
    return text;
}
