/*
 * Builds the inputs the Visio tests share: node and edge JSON objects with default styling, a
 * diagram with one node for each stencil item, chained by edges, minimal Visio ZIP packages
 * assembled from named parts, and a runner that captures an external tool's output. visioFiles
 * returns the smallest set of parts that links the root relationships to the document, then to the
 * page list and then to one page. packageWithPage zips that set as it is, while tests can edit the
 * parts before calling package to build broken files.
 */
#include "vsdxtestkit.h"

#include "stencilcatalogue.h"
#include "zipwriter.h"

#include <QProcess>
#include <QTest>

namespace vsdxtest {

QJsonObject node(
    const QString& id, const QString& shape, double x, double y, double w, double h, const QString& text)
{
    // Every node gets the same fill, stroke and font size; callers override these fields where a
    // test needs other values.
    return { { "id", id }, { "shape", shape }, { "x", x }, { "y", y }, { "w", w }, { "h", h },
        { "text", text }, { "fill", "#ffffff" }, { "stroke", "#334155" }, { "fontSize", 14 } };
}

QJsonObject edge(const QString& id, const QString& from, const QString& to)
{
    return { { "id", id }, { "from", from }, { "to", to }, { "label", "" } };
}

Diagram allShapesDiagram()
{
    static const char* const kFills[] = { "#ffffff", "#e3f2fd", "#fff3e0", "#e8f5e9", "#fce4ec", "#ede7f6" };
    static const char* const kStrokes[]
        = { "#334155", "#1565c0", "#e65100", "#2e7d32", "#ad1457", "#4527a0" };
    static const char* const kDashes[] = { "solid", "dashed", "dotted" };
    static const char* const kArrows[] = { "end", "both", "none" };
    Diagram d;
    int i = 0;
    for (const StencilCategory& c : stencilCategories()) {
        for (const auto& [key, label] : c.items) {
            // Nodes lie on a grid of ten per row, 170 apart across and 130 down, starting at 40.
            // For example, i = 23 gives x = 40 + 3 * 170 = 550 and y = 40 + 2 * 130 = 300.
            QJsonObject n = node(QStringLiteral("n%1").arg(i), key, 40 + (i % 10) * 170, 40 + (i / 10) * 130,
                120, 80, label + QStringLiteral(" ") + key);
            n["fill"] = kFills[i % 6];
            n["stroke"] = kStrokes[i % 6];
            n["fontSize"] = 11 + i % 4;
            d.nodes.append(n);
            // Each node after the first is joined to the one before it, so N stencil items give N
            // - 1 edges.
            if (i > 0) {
                QJsonObject e = edge(QStringLiteral("e%1").arg(i), QStringLiteral("n%1").arg(i - 1),
                    QStringLiteral("n%1").arg(i));
                e["dash"] = kDashes[i % 3];
                // The dash style cycles with every edge, the arrow changes every three edges, and
                // the edge colour is the stroke one step ahead in the list.
                e["arrow"] = kArrows[(i / 3) % 3];
                e["color"] = kStrokes[(i + 1) % 6];
                e["width"] = 1 + i % 3;
                e["label"] = QStringLiteral("L%1").arg(i);
                d.edges.append(e);
            }
            ++i;
        }
    }
    return d;
}

QByteArray runTool(const QString& program, const QString& file)
{
    QProcess p;
    p.start(program, { file });
    // The tool has up to 120000 ms (two minutes). A timeout, a crash or a non-zero exit code
    // returns a null array and logs at most 400 bytes of stderr.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning() << program << "failed:" << p.readAllStandardError().left(400);
        return {};
    }
    QByteArray out = p.readAllStandardOutput();
    // Empty output is turned into a non-null empty array, so callers can tell a run that printed
    // nothing from one that failed.
    return out.isNull() ? QByteArray("") : out;
}

QByteArray package(const QList<std::pair<QString, QByteArray>>& files)
{
    return zipArchive(files);
}

QList<std::pair<QString, QByteArray>> visioFiles(const QByteArray& pageBody, const QByteArray& documentBody)
{
    const QByteArray ns = "xmlns=\"http://schemas.microsoft.com/office/visio/2012/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    const QByteArray rels
        = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    // The relationship chain runs from _rels/.rels to document.xml, then to pages/pages.xml, then
    // to page1.xml. The one page has ID 0, the name Page-1 and a size of 8.5 x 11. pageBody goes
    // inside PageContents and documentBody inside VisioDocument.
    return {
        { "_rels/.rels",
            rels
                + "<Relationship Id=\"rId1\" "
                  "Type=\"http://schemas.microsoft.com/visio/2010/relationships/document\" "
                  "Target=\"visio/document.xml\"/></Relationships>" },
        { "visio/document.xml", "<VisioDocument " + ns + ">" + documentBody + "</VisioDocument>" },
        { "visio/_rels/document.xml.rels",
            rels
                + "<Relationship Id=\"rId1\" "
                  "Type=\"http://schemas.microsoft.com/visio/2010/relationships/pages\" "
                  "Target=\"pages/pages.xml\"/></Relationships>" },
        { "visio/pages/pages.xml",
            "<Pages " + ns
                + "><Page ID=\"0\" Name=\"Page-1\"><PageSheet><Cell N=\"PageWidth\" V=\"8.5\"/><Cell "
                  "N=\"PageHeight\" V=\"11\"/></PageSheet><Rel r:id=\"rId1\"/></Page></Pages>" },
        { "visio/pages/_rels/pages.xml.rels",
            rels
                + "<Relationship Id=\"rId1\" "
                  "Type=\"http://schemas.microsoft.com/visio/2010/relationships/page\" "
                  "Target=\"page1.xml\"/></Relationships>" },
        { "visio/pages/page1.xml", "<PageContents " + ns + ">" + pageBody + "</PageContents>" },
    };
}

QByteArray packageWithPage(const QByteArray& pageBody, const QByteArray& documentBody)
{
    return package(visioFiles(pageBody, documentBody));
}

} // namespace vsdxtest
