// libFuzzer target for the .vsdx reader. An input starting like a ZIP file is read as a
// whole package; any other input becomes the page part of an otherwise valid package, so
// that mutations reach the XML, ShapeSheet and import code instead of dying on a CRC.
#include "vsdxreader.h"
#include "zipwriter.h"

#include <QByteArray>

namespace {

QByteArray packageAround(const QByteArray& page)
{
    const QByteArray rels
        = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    const QByteArray ns = "xmlns=\"http://schemas.microsoft.com/office/visio/2012/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    return zipArchive({
        { "_rels/.rels",
            rels
                + "<Relationship Id=\"rId1\" "
                  "Type=\"http://schemas.microsoft.com/visio/2010/relationships/document\" "
                  "Target=\"visio/document.xml\"/></Relationships>" },
        { "visio/document.xml",
            "<VisioDocument " + ns
                + "><DocumentSettings DefaultLineStyle=\"1\" DefaultFillStyle=\"1\" "
                  "DefaultTextStyle=\"1\"/><StyleSheets><StyleSheet ID=\"0\"><Cell N=\"LineColor\" "
                  "V=\"Themed\"/><Cell N=\"FillForegnd\" V=\"3\"/></StyleSheet><StyleSheet ID=\"1\" "
                  "LineStyle=\"0\" FillStyle=\"0\" TextStyle=\"1\"><Section N=\"Character\"><Row "
                  "IX=\"0\"><Cell N=\"Size\" "
                  "V=\"0.1\"/></Row></Section></StyleSheet></StyleSheets></VisioDocument>" },
        { "visio/_rels/document.xml.rels",
            rels
                + "<Relationship Id=\"rId1\" "
                  "Type=\"http://schemas.microsoft.com/visio/2010/relationships/pages\" "
                  "Target=\"pages/pages.xml\"/></Relationships>" },
        { "visio/pages/pages.xml",
            "<Pages " + ns + "><Page ID=\"0\" Name=\"P\"><Rel r:id=\"rId1\"/></Page></Pages>" },
        { "visio/pages/_rels/pages.xml.rels",
            rels
                + "<Relationship Id=\"rId1\" "
                  "Type=\"http://schemas.microsoft.com/visio/2010/relationships/page\" "
                  "Target=\"page1.xml\"/></Relationships>" },
        { "visio/pages/page1.xml", page },
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const VsdxReadResult r = readVsdx(input.startsWith("PK") ? input : packageAround(input));
    // Every answer is a success with pages or a failure with a reason, nothing in between.
    if (r.ok() == r.detail.isEmpty() && (r.ok() || r.pages.isEmpty()))
        return 0;
    __builtin_trap();
}
