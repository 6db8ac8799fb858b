// libFuzzer target for the .vsdx reader. An input starting like a ZIP file is read as a
// whole package; any other input becomes the page part of an otherwise valid package, so
// that mutations reach the XML, ShapeSheet and import code instead of dying on a CRC.
#include "vsdxreader.h"
#include "vsdxtestkit.h"

#include <QByteArray>

namespace {

// Style sheets that inherit from each other and from the theme, for the page to use.
const QByteArray kStyles
    = "<DocumentSettings DefaultLineStyle=\"1\" DefaultFillStyle=\"1\" DefaultTextStyle=\"1\"/>"
      "<StyleSheets><StyleSheet ID=\"0\"><Cell N=\"LineColor\" V=\"Themed\"/><Cell N=\"FillForegnd\" "
      "V=\"3\"/>"
      "</StyleSheet><StyleSheet ID=\"1\" LineStyle=\"0\" FillStyle=\"0\" TextStyle=\"1\"><Section "
      "N=\"Character\">"
      "<Row IX=\"0\"><Cell N=\"Size\" V=\"0.1\"/></Row></Section></StyleSheet></StyleSheets>";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QByteArray file = input;
    if (!input.startsWith("PK")) {
        auto files = vsdxtest::visioFiles({}, kStyles);
        files.last().second = input; // the page part
        file = vsdxtest::package(files);
    }
    const VsdxReadResult r = readVsdx(file);
    // Every answer is a success with pages or a failure with a reason, nothing in between.
    if (r.ok() == r.detail.isEmpty() && (r.ok() || r.pages.isEmpty()))
        return 0;
    __builtin_trap();
}
