/*
 * Builds, in memory, every file of a one-page VSDX package, for a caller to place in the archive.
 * vsdxPackageFiles is the single entry point: it calls one generator for each XML part and passes
 * the caller's page content through unchanged. Each generator writes through xmlPart, so every
 * part gets the same XML declaration. The parts refer to one another only by name: content-type
 * overrides, relationship targets and the page's r:id must all agree with the file names listed in
 * vsdxPackageFiles. The document's style 0 is the style the page sheet refers to.
 */
#include "vsdxpackage.h"

#include <QDateTime>
#include <QXmlStreamWriter>

namespace {

const QString kContentTypesNs
    = QStringLiteral("http://schemas.openxmlformats.org/package/2006/content-types");
const QString kRelsNs = QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");

// Writes 15 significant digits in the shorter of fixed or exponent form. For example 2.0 / 96
// becomes "0.0208333333333333" and 1.0 becomes "1".
QString num(double v)
{
    return QString::number(v, 'g', 15);
}

// Writes one XML part: the declaration, then whatever body() writes.
template<typename Body> QByteArray xmlPart(Body body)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.writeStartDocument(QStringLiteral("1.0"), true);
    body(xml);
    xml.writeEndDocument();
    return out;
}

// Defaults cover .rels and .xml files by extension; overrides give each named part its own content
// type. Override PartNames are absolute, so they carry a leading slash that the archive names
// lack.
QByteArray contentTypes()
{
    return xmlPart([](QXmlStreamWriter& xml) {
        xml.writeStartElement("Types");
        xml.writeDefaultNamespace(kContentTypesNs);
        const auto def = [&](const char* ext, const char* type) {
            xml.writeEmptyElement("Default");
            xml.writeAttribute("Extension", ext);
            xml.writeAttribute("ContentType", type);
        };
        const auto over = [&](const char* part, const char* type) {
            xml.writeEmptyElement("Override");
            xml.writeAttribute("PartName", part);
            xml.writeAttribute("ContentType", type);
        };
        def("rels", "application/vnd.openxmlformats-package.relationships+xml");
        def("xml", "application/xml");
        over("/visio/document.xml", "application/vnd.ms-visio.drawing.main+xml");
        over("/visio/pages/pages.xml", "application/vnd.ms-visio.pages+xml");
        over("/visio/pages/page1.xml", "application/vnd.ms-visio.page+xml");
        over("/visio/windows.xml", "application/vnd.ms-visio.windows+xml");
        over("/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml");
        over("/docProps/app.xml", "application/vnd.openxmlformats-officedocument.extended-properties+xml");
        xml.writeEndElement();
    });
}

// IDs are numbered rId1, rId2, ... in list order, so an entry's position fixes its ID. The page
// list's Rel element depends on its page being the first entry.
QByteArray relationships(const QList<std::pair<QString, QString>>& typeAndTarget)
{
    return xmlPart([&](QXmlStreamWriter& xml) {
        xml.writeStartElement("Relationships");
        xml.writeDefaultNamespace(kRelsNs);
        int id = 1;
        for (const auto& [type, target] : typeAndTarget) {
            xml.writeEmptyElement("Relationship");
            xml.writeAttribute("Id", QStringLiteral("rId%1").arg(id++));
            xml.writeAttribute("Type", type);
            xml.writeAttribute("Target", target);
        }
        xml.writeEndElement();
    });
}

// U is written only when a unit is given; V is written as given.
void cell(QXmlStreamWriter& xml, const char* n, const QString& v, const char* unit = nullptr)
{
    xml.writeEmptyElement("Cell");
    xml.writeAttribute("N", n);
    xml.writeAttribute("V", v);
    if (unit)
        xml.writeAttribute("U", unit);
}

QByteArray documentPart()
{
    // Style 0 defines every cell a shape may leave out, so readers never fall back on
    // their own defaults.
    return xmlPart([](QXmlStreamWriter& xml) {
        // All four default styles and the top page point at ID 0, the only style sheet and the
        // only page this package contains.
        xml.writeStartElement("VisioDocument");
        xml.writeDefaultNamespace(vsdxNamespaces::visio);
        xml.writeNamespace(vsdxNamespaces::relationships, "r");
        xml.writeEmptyElement("DocumentSettings");
        for (const char* a :
            { "TopPage", "DefaultTextStyle", "DefaultLineStyle", "DefaultFillStyle", "DefaultGuideStyle" })
            xml.writeAttribute(a, "0");
        // The colour table holds a single entry.
        xml.writeStartElement("Colors");
        xml.writeEmptyElement("ColorEntry");
        xml.writeAttribute("IX", "24");
        xml.writeAttribute("RGB", "#000000");
        xml.writeEndElement();
        xml.writeStartElement("FaceNames");
        xml.writeEmptyElement("FaceName");
        xml.writeAttribute("NameU", "Arial");
        xml.writeAttribute("Name", "Arial");
        xml.writeEndElement();
        xml.writeStartElement("StyleSheets");
        xml.writeStartElement("StyleSheet");
        xml.writeAttribute("ID", "0");
        xml.writeAttribute("NameU", "No Style");
        xml.writeAttribute("Name", "No Style");
        for (const char* c : { "EnableLineProps", "EnableFillProps", "EnableTextProps" })
            cell(xml, c, "1");
        // The value is 2/96 (about 0.0208), written with the unit attribute PT.
        cell(xml, "LineWeight", num(2.0 / 96), "PT");
        cell(xml, "LineColor", "#334155");
        cell(xml, "LinePattern", "1");
        cell(xml, "BeginArrow", "0");
        cell(xml, "EndArrow", "0");
        cell(xml, "BeginArrowSize", "2");
        cell(xml, "EndArrowSize", "2");
        cell(xml, "FillForegnd", "#ffffff");
        cell(xml, "FillBkgnd", "#ffffff");
        cell(xml, "FillPattern", "1");
        cell(xml, "VerticalAlign", "1");
        xml.writeStartElement("Section");
        xml.writeAttribute("N", "Character");
        xml.writeStartElement("Row");
        xml.writeAttribute("IX", "0");
        cell(xml, "Font", "Arial");
        cell(xml, "Color", "#1f2430");
        cell(xml, "Size", num(14.0 / 96), "PT");
        xml.writeEndElement();
        xml.writeEndElement();
        xml.writeStartElement("Section");
        xml.writeAttribute("N", "Paragraph");
        xml.writeStartElement("Row");
        xml.writeAttribute("IX", "0");
        cell(xml, "HorzAlign", "1");
        xml.writeEndElement();
        xml.writeEndElement();
        // These three calls close StyleSheet, StyleSheets and VisioDocument in that order; the
        // Section and Row elements were already closed above.
        xml.writeEndElement();
        xml.writeEndElement();
        xml.writeEndElement();
    });
}

// Writes the one page, ID 0, whose page sheet uses style 0 for line, fill and text and takes its
// size from the caller's inches. The closing Rel element's r:id must be rId1, the first and only
// entry in pages.xml.rels.
QByteArray pagesPart(const VsdxPackageParts& p)
{
    return xmlPart([&](QXmlStreamWriter& xml) {
        xml.writeStartElement("Pages");
        xml.writeDefaultNamespace(vsdxNamespaces::visio);
        xml.writeNamespace(vsdxNamespaces::relationships, "r");
        xml.writeStartElement("Page");
        xml.writeAttribute("ID", "0");
        xml.writeAttribute("NameU", "Page-1");
        xml.writeAttribute("Name", "Page-1");
        xml.writeStartElement("PageSheet");
        for (const char* a : { "LineStyle", "FillStyle", "TextStyle" })
            xml.writeAttribute(a, "0");
        cell(xml, "PageWidth", num(p.pageWidth));
        cell(xml, "PageHeight", num(p.pageHeight));
        cell(xml, "PageScale", "1", "IN_F");
        cell(xml, "DrawingScale", "1", "IN_F");
        cell(xml, "DrawingSizeType", "0");
        cell(xml, "DrawingScaleType", "0");
        // The canvas position of the page corner, so that a diagram reaching left of or
        // above the canvas sheet comes back where it was.
        xml.writeStartElement("Section");
        xml.writeAttribute("N", "User");
        // Writes two named rows, one per axis, each with its value in a Value cell.
        for (const auto& [name, value] :
            { std::pair { "lumoraOriginX", p.originX }, std::pair { "lumoraOriginY", p.originY } }) {
            xml.writeStartElement("Row");
            xml.writeAttribute("N", name);
            cell(xml, "Value", num(value));
            xml.writeEndElement();
        }
        xml.writeEndElement();
        xml.writeEndElement();
        xml.writeEmptyElement("Rel");
        xml.writeAttribute(vsdxNamespaces::relationships, "id", "rId1");
        xml.writeEndElement();
        xml.writeEndElement();
    });
}

// One drawing window shows page 0 and is centred on it; for example, a 10 by 8 page gives a centre
// of 5, 4.
QByteArray windowsPart(const VsdxPackageParts& p)
{
    return xmlPart([&](QXmlStreamWriter& xml) {
        xml.writeStartElement("Windows");
        xml.writeDefaultNamespace(vsdxNamespaces::visio);
        xml.writeAttribute("ClientWidth", "1600");
        xml.writeAttribute("ClientHeight", "900");
        xml.writeEmptyElement("Window");
        xml.writeAttribute("ID", "0");
        xml.writeAttribute("WindowType", "Drawing");
        xml.writeAttribute("WindowState", "1073741824");
        xml.writeAttribute("ContainerType", "Page");
        xml.writeAttribute("Page", "0");
        xml.writeAttribute("ViewScale", "-1");
        xml.writeAttribute("ViewCenterX", num(p.pageWidth / 2));
        xml.writeAttribute("ViewCenterY", num(p.pageHeight / 2));
        xml.writeEndElement();
    });
}

// Declaring the namespaces before the root puts all four prefixes on coreProperties. The creation
// time is the current UTC time in ISO 8601 form. The title is used as given; vsdxPackageFiles
// passes it through xmlSafeText first.
QByteArray corePart(const QString& title)
{
    return xmlPart([&](QXmlStreamWriter& xml) {
        const QString cp
            = QStringLiteral("http://schemas.openxmlformats.org/package/2006/metadata/core-properties");
        const QString dc = QStringLiteral("http://purl.org/dc/elements/1.1/");
        const QString dcterms = QStringLiteral("http://purl.org/dc/terms/");
        const QString xsi = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");
        xml.writeNamespace(cp, "cp");
        xml.writeNamespace(dc, "dc");
        xml.writeNamespace(dcterms, "dcterms");
        xml.writeNamespace(xsi, "xsi");
        xml.writeStartElement(cp, "coreProperties");
        xml.writeTextElement(dc, "title", title);
        xml.writeTextElement(dc, "creator", "LumoraDraw");
        xml.writeStartElement(dcterms, "created");
        xml.writeAttribute(xsi, "type", "dcterms:W3CDTF");
        xml.writeCharacters(QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
        xml.writeEndElement();
        xml.writeEndElement();
    });
}

QByteArray appPart()
{
    return xmlPart([](QXmlStreamWriter& xml) {
        xml.writeStartElement("Properties");
        xml.writeDefaultNamespace(
            QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/extended-properties"));
        xml.writeTextElement("Application", "LumoraDraw");
        xml.writeEndElement();
    });
}

} // namespace

QList<std::pair<QString, QByteArray>> vsdxPackageFiles(const VsdxPackageParts& parts)
{
    // A shared prefix; adding the two suffixes gives the standard core-properties and
    // extended-properties relationship types.
    const QString docProps = QStringLiteral("http://schemas.openxmlformats.org/");
    return {
        { "[Content_Types].xml", contentTypes() },
        { "_rels/.rels",
            relationships({ { vsdxRelTypes::document, "visio/document.xml" },
                { docProps + "package/2006/relationships/metadata/core-properties", "docProps/core.xml" },
                { docProps + "officeDocument/2006/relationships/extended-properties",
                    "docProps/app.xml" } }) },
        { "docProps/core.xml", corePart(xmlSafeText(parts.title)) },
        { "docProps/app.xml", appPart() },
        { "visio/document.xml", documentPart() },
        { "visio/_rels/document.xml.rels",
            relationships({ { vsdxRelTypes::pages, "pages/pages.xml" },
                { QStringLiteral("http://schemas.microsoft.com/visio/2010/relationships/windows"),
                    "windows.xml" } }) },
        { "visio/windows.xml", windowsPart(parts) },
        { "visio/pages/pages.xml", pagesPart(parts) },
        { "visio/pages/_rels/pages.xml.rels", relationships({ { vsdxRelTypes::page, "page1.xml" } }) },
        { "visio/pages/page1.xml", parts.page },
    };
}

// Goes through the string one UTF-16 unit at a time and keeps only what XML 1.0 allows. A valid
// surrogate pair is copied whole.
QString xmlSafeText(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        // Checking the bound before reading the next unit means a high surrogate at the very end
        // is dropped as a lone surrogate.
        if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
            out += c;
            out += s.at(++i);
        } else if (!c.isSurrogate() && (c.unicode() >= 0x20 || c == '\n' || c == '\t')
            && c.unicode() != 0xfffe && c.unicode() != 0xffff) {
            out += c;
        }
    }
    return out;
}
