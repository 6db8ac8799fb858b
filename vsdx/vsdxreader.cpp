/*
 * Reads a VSDX drawing from raw bytes into importable pages. DrawingLoader opens the package,
 * finds the document part through the root relationships, and reads style sheets, the colour table
 * and default styles into m_doc. It then reads the first theme and the first master list, and
 * finally each page listed in the page list. m_doc must be complete before the pages are read,
 * because each page is converted by PageImporter through a SheetResolver that reads m_doc. Any
 * error is recorded once on the package through fail(); later steps check failed() and return
 * early, and load() discards the pages when the final status is not ok.
 */
#include "vsdxreader.h"

#include "opcpackage.h"
#include "pageimporter.h"
#include "vsdxpackage.h"
#include "xmlpart.h"

namespace {

using Status = VsdxReadResult::Status;

// Once the cap is reached, further colour entries are silently skipped instead of failing the
// file.
constexpr int kMaxColours = 4096; // Visio's colour table has at most a few hundred entries

// Accepts the id attribute in the relationships namespace, or any attribute named id with the
// prefix "r".
QString relId(const XmlPart& xml)
{
    for (const QXmlStreamAttribute& a : xml.attributes())
        if (a.name() == u"id" && (a.namespaceUri() == vsdxNamespaces::relationships || a.prefix() == u"r"))
            return a.value().toString();
    return {};
}

// Gives the first matching target, or an empty string when no relationship has that ID.
QString targetOf(const QList<Relationship>& rels, const QString& id)
{
    for (const Relationship& r : rels)
        if (r.id == id)
            return r.target;
    return {};
}

// Reads a package's drawing: document settings, theme, masters, then each page.
class DrawingLoader {
public:
    explicit DrawingLoader(OpcPackage& package)
        : m_pkg(package)
    { }

    VsdxReadResult load();

private:
    // Checks the part's parse outcome; false (and the package failed) on any error.
    bool parsed(const XmlPart& xml, const SheetLimits& limits)
    {
        // Limit errors are reported before XML errors. The result is false also when the package
        // had already failed in an earlier step.
        if (!limits.error.isEmpty())
            m_pkg.fail(Status::BrokenContent, limits.error);
        else if (!xml.error().isEmpty())
            m_pkg.fail(Status::BrokenContent, xml.error());
        return !m_pkg.failed();
    }
    bool rootIs(XmlPart& xml, const QString& partName, QStringView expected)
    {
        // nextChild(0) moves to the root element. An XML error is reported as it is; a well-formed
        // part with a different root gets a message naming the expected root.
        if (xml.nextChild(0) && xml.name() == expected)
            return true;
        if (xml.error().isEmpty())
            m_pkg.fail(Status::BrokenContent,
                QStringLiteral("%1 is not a %2 part.").arg(partName, expected.toString()));
        else
            m_pkg.fail(Status::BrokenContent, xml.error());
        return false;
    }
    void readDocument(const QString& partName);
    void readTheme(const QString& partName);
    void readMasters(const QString& partName);
    void readPages(const QString& partName, QList<VsdxPage>& pages);
    bool readPage(const QString& partName, PageInput& page);

    OpcPackage& m_pkg;
    VsdxDocument m_doc;
};

// A missing DocumentSettings attribute reads as 0, so the default styles then point at ID 0. Style
// sheets count against the shape limit with their own SheetLimits, separate from any page's.
void DrawingLoader::readDocument(const QString& partName)
{
    const QByteArray data = m_pkg.part(partName);
    XmlPart xml(data, partName);
    SheetLimits limits;
    if (!rootIs(xml, partName, u"VisioDocument"))
        return;
    while (xml.nextChild(1)) {
        const QStringView n = xml.name();
        if (n == u"DocumentSettings") {
            m_doc.defaultLineStyle = xml.attr(QLatin1String("DefaultLineStyle")).toInt();
            m_doc.defaultFillStyle = xml.attr(QLatin1String("DefaultFillStyle")).toInt();
            m_doc.defaultTextStyle = xml.attr(QLatin1String("DefaultTextStyle")).toInt();
        } else if (n == u"Colors") {
            while (xml.nextChild(2)) {
                const QColor c = QColor::fromString(xml.attr(QLatin1String("RGB")));
                bool ok = false;
                const int ix = xml.attr(QLatin1String("IX")).toInt(&ok);
                if (ok && c.isValid() && m_doc.colours.size() < kMaxColours)
                    m_doc.colours.insert(ix, c);
            }
        } else if (n == u"StyleSheets") {
            while (xml.nextChild(2)) {
                if (xml.name() != u"StyleSheet")
                    continue;
                // Counting before reading makes the limit exact: style sheet number kMaxShapes + 1
                // fails the part.
                if (++limits.shapes > SheetLimits::kMaxShapes) {
                    limits.error = QStringLiteral("The drawing has more than %1 style sheets.")
                                       .arg(SheetLimits::kMaxShapes);
                    break;
                }
                Sheet s;
                if (!readSheet(xml, s, limits))
                    break;
                // A later style sheet with the same ID replaces the earlier one.
                m_doc.styles.insert(s.id, s);
            }
        }
    }
    parsed(xml, limits);
}

void DrawingLoader::readTheme(const QString& partName)
{
    const QByteArray data = m_pkg.part(partName);
    // A theme relationship whose part is empty or missing is ignored and not treated as an error.
    if (data.isEmpty())
        return;
    XmlPart xml(data, partName);
    m_doc.theme.read(xml);
    parsed(xml, {});
}

// Works in two passes. First it lists each master's ID, name and content part from the master
// list, then it parses each content part. An empty content part skips that master; a parse failure
// stops all further masters.
void DrawingLoader::readMasters(const QString& partName)
{
    const QByteArray data = m_pkg.part(partName);
    if (data.isEmpty())
        return;
    const QList<Relationship> rels = m_pkg.relationships(partName);
    XmlPart xml(data, partName);
    if (!rootIs(xml, partName, u"Masters"))
        return;
    QList<std::tuple<int, QString, QString>> list; // ID, name, part
    while (xml.nextChild(1)) {
        if (xml.name() != u"Master")
            continue;
        const int id = xml.attr(QLatin1String("ID")).toInt();
        QString name = xml.attr(QLatin1String("NameU")).toString();
        if (name.isEmpty())
            name = xml.attr(QLatin1String("Name")).toString();
        QString part;
        // If a master has more than one Rel element, the last one wins.
        while (xml.nextChild(2))
            if (xml.name() == u"Rel")
                part = targetOf(rels, relId(xml));
        list.append({ id, name, part });
    }
    if (!parsed(xml, {}))
        return;
    for (const auto& [id, name, part] : list) {
        const QByteArray content = m_pkg.part(part);
        if (m_pkg.failed())
            return;
        if (content.isEmpty())
            continue;
        XmlPart mx(content, part);
        SheetLimits limits;
        // The master entry is created before its content is checked, so a wrongly rooted part
        // still leaves an entry with only a name.
        VsdxMaster& master = m_doc.masters[id];
        master.name = name;
        if (!rootIs(mx, part, u"MasterContents"))
            return;
        while (mx.nextChild(1))
            if (mx.name() == u"Shapes" && !readShapes(mx, master.shapes, limits, 0))
                break;
        if (!parsed(mx, limits))
            return;
        // Indexed once the vector no longer moves.
        std::vector<const Sheet*> stack;
        for (const Sheet& s : master.shapes)
            stack.push_back(&s);
        while (!stack.empty()) {
            const Sheet* s = stack.back();
            stack.pop_back();
            master.byId.insert(s->id, s);
            for (const Sheet& c : s->children)
                stack.push_back(&c);
        }
    }
}

// A listed page whose content part is empty fails the whole drawing. Connect rows need a numeric
// ToSheet to be kept; FromPart becomes -1 when absent, and at most 4 × kMaxShapes rows (80,000)
// are kept.
bool DrawingLoader::readPage(const QString& partName, PageInput& page)
{
    const QByteArray data = m_pkg.part(partName);
    if (m_pkg.failed())
        return false;
    if (data.isEmpty()) {
        m_pkg.fail(Status::BrokenContent, QStringLiteral("Page \"%1\" has no content part.").arg(page.name));
        return false;
    }
    XmlPart xml(data, partName);
    SheetLimits limits;
    if (!rootIs(xml, partName, u"PageContents"))
        return false;
    while (xml.nextChild(1)) {
        if (xml.name() == u"Shapes") {
            if (!readShapes(xml, page.shapes, limits, 0))
                break;
        } else if (xml.name() == u"Connects") {
            while (xml.nextChild(2)) {
                ConnectRow c;
                c.fromSheet = xml.attr(QLatin1String("FromSheet")).toInt();
                c.fromCell = xml.attr(QLatin1String("FromCell")).toString();
                bool ok = false;
                c.fromPart = xml.attr(QLatin1String("FromPart")).toInt(&ok);
                if (!ok)
                    c.fromPart = -1;
                c.toSheet = xml.attr(QLatin1String("ToSheet")).toInt(&ok);
                if (ok && page.connects.size() < SheetLimits::kMaxShapes * 4)
                    page.connects.append(c);
            }
        }
    }
    return parsed(xml, limits);
}

// Background pages are still read through to their end, so the parser stays in place, but they are
// not imported. The name falls back from Name to NameU to "Page-N", where N counts only the
// foreground pages listed so far.
void DrawingLoader::readPages(const QString& partName, QList<VsdxPage>& pages)
{
    const QByteArray data = m_pkg.part(partName);
    if (data.isEmpty()) {
        m_pkg.fail(
            Status::BrokenContent, QStringLiteral("The drawing's page list (%1) is missing.").arg(partName));
        return;
    }
    const QList<Relationship> rels = m_pkg.relationships(partName);
    XmlPart xml(data, partName);
    if (!rootIs(xml, partName, u"Pages"))
        return;
    struct Listed {
        QString name;
        QString part;
        Sheet sheet;
        bool hasSheet = false;
    };
    QList<Listed> listed;
    SheetLimits limits;
    while (xml.nextChild(1)) {
        if (xml.name() != u"Page")
            continue;
        const bool background = xml.attr(QLatin1String("Background")) == u"1";
        Listed p;
        p.name = xml.attr(QLatin1String("Name")).toString();
        if (p.name.isEmpty())
            p.name = xml.attr(QLatin1String("NameU")).toString();
        if (p.name.isEmpty())
            p.name = QStringLiteral("Page-%1").arg(listed.size() + 1);
        while (xml.nextChild(2)) {
            if (xml.name() == u"PageSheet") {
                // The limits object is shared by all page sheets in the list. A page sheet that
                // fails to read leaves hasSheet false, and the error is reported by parsed() after
                // the loop.
                p.hasSheet = readSheet(xml, p.sheet, limits);
            } else if (xml.name() == u"Rel") {
                p.part = targetOf(rels, relId(xml));
            }
        }
        if (!background)
            listed.append(p);
        // The check runs after appending, so the failure comes with page kMaxVsdxPages + 1.
        if (listed.size() > kMaxVsdxPages) {
            m_pkg.fail(Status::BrokenContent,
                QStringLiteral("The drawing has more than %1 pages; at most %1 can be imported at once.")
                    .arg(kMaxVsdxPages));
            return;
        }
    }
    if (!parsed(xml, limits))
        return;
    if (listed.isEmpty()) {
        m_pkg.fail(Status::BrokenContent, QStringLiteral("The drawing has no pages."));
        return;
    }
    for (const Listed& l : listed) {
        PageInput page;
        page.name = l.name;
        // The pointer refers into listed, which is not modified during this loop, so it stays
        // valid while the page is imported.
        page.pageSheet = l.hasSheet ? &l.sheet : nullptr;
        // This stops a page whose Rel points back at the page list from being read again as its
        // own content.
        if (l.part == partName) {
            m_pkg.fail(Status::BrokenContent,
                QStringLiteral("Page \"%1\" refers back to the page list instead of its content.")
                    .arg(l.name));
            return;
        }
        if (!readPage(l.part, page))
            return;
        bool ok = false;
        // Each page gets its own resolver with the page's colour variation; an unparsable value or
        // 65534 becomes 0.
        const int variation = l.hasSheet ? l.sheet.cells.value("VariationColorIndex").toInt(&ok) : 0;
        SheetResolver resolver(m_doc, ok && variation != 65534 ? variation : 0);
        PageImporter importer(page, resolver);
        VsdxPage out;
        QString error;
        if (!importer.run(&out, &error)) {
            m_pkg.fail(Status::BrokenContent, error);
            return;
        }
        pages.append(out);
    }
}

VsdxReadResult DrawingLoader::load()
{
    VsdxReadResult result;
    // Copies the package's final status and detail; on failure it clears the pages so a partial
    // drawing is never returned.
    const auto finish = [&]() {
        result.status = m_pkg.status();
        result.detail = m_pkg.detail();
        if (!result.ok())
            result.pages.clear();
        return result;
    };
    if (!m_pkg.open())
        return finish();
    const QList<Relationship> documents = OpcPackage::ofType(m_pkg.relationships({}), vsdxRelTypes::document);
    if (m_pkg.failed())
        return finish();
    // Without a document relationship whose target part exists, the file is reported as a ZIP
    // package of another kind, not as a broken drawing.
    if (documents.isEmpty() || !m_pkg.hasPart(documents.first().target)) {
        m_pkg.fail(Status::NotVisio,
            QStringLiteral(
                "The file is a ZIP package but not a Visio drawing: it has no Visio document part."));
        return finish();
    }
    const QString document = documents.first().target;
    readDocument(document);
    const QList<Relationship> rels = m_pkg.relationships(document);
    // Only the first theme and the first master list are read; any further ones are ignored.
    for (const Relationship& r : OpcPackage::ofType(rels, vsdxRelTypes::theme).mid(0, 1))
        readTheme(r.target);
    for (const Relationship& r : OpcPackage::ofType(rels, vsdxRelTypes::masters).mid(0, 1))
        readMasters(r.target);
    const QList<Relationship> pageLists = OpcPackage::ofType(rels, vsdxRelTypes::pages);
    if (!m_pkg.failed() && pageLists.isEmpty())
        m_pkg.fail(Status::BrokenContent, QStringLiteral("The Visio document has no page list."));
    // pageLists is known to be non-empty here, because an empty list has already failed the
    // package.
    if (!m_pkg.failed())
        readPages(pageLists.first().target, result.pages);
    return finish();
}

} // namespace

VsdxReadResult readVsdx(const QByteArray& data)
{
    // The package outlives the loader, which only holds a reference to it.
    OpcPackage package(data);
    return DrawingLoader(package).load();
}
