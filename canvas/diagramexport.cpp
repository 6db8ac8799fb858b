#include "diagramexport.h"

#include "diagrampaint.h"
#include "sheetbounds.h"

#include <QBuffer>
#include <QFontInfo>
#include <QHash>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSvgGenerator>
#include <QSvgRenderer>
#include <algorithm>
#include <memory>

namespace {

// Parsed artworks kept while drawing, a few megabytes.
constexpr qsizetype kArtworksKept = 4000;
// Elements drawn between two progress reports.
constexpr qsizetype kProgressStep = 250;
// Canvas units are screen pixels at 96 dots an inch; PDF pages are measured in points.
constexpr double kUnitsPerInch = 96;
constexpr double kPointsPerUnit = 72.0 / kUnitsPerInch;
// The largest page PDF readers are expected to open, in points (200 inches).
constexpr double kMaxPagePoints = 14400;
// The largest image written: its side and its pixels (a gigabyte of memory).
constexpr int kMaxImageSide = 32767;
constexpr qint64 kMaxImagePixels = qint64(256) << 20;

// Text without the characters XML 1.0 cannot carry, escaped or not.
QString xmlText(const QString& text)
{
    QString clean;
    clean.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x20 || u == '\t' || u == '\n' || u == '\r') && u != 0xfffe && u != 0xffff)
            clean.append(c);
    }
    return clean;
}

// The UTF-8 document without those characters. Their bytes never occur inside another
// character's UTF-8 sequence, so dropping them leaves everything else as it was.
QByteArray withoutXmlControls(const QByteArray& utf8)
{
    // Nearly every document holds none: it goes out as it is, without a copy.
    const bool any = std::any_of(utf8.cbegin(), utf8.cend(), [](char c) {
        const auto b = uchar(c);
        return (b < 0x20 && b != '\t' && b != '\n' && b != '\r') || b == 0xef;
    });
    if (!any)
        return utf8;
    QByteArray clean;
    clean.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const auto b = uchar(utf8.at(i));
        if (b < 0x20 && b != '\t' && b != '\n' && b != '\r')
            continue;
        // U+FFFE and U+FFFF: EF BF BE and EF BF BF.
        if (b == 0xef && i + 2 < utf8.size() && uchar(utf8.at(i + 1)) == 0xbf
            && (uchar(utf8.at(i + 2)) == 0xbe || uchar(utf8.at(i + 2)) == 0xbf)) {
            i += 2;
            continue;
        }
        clean.append(char(b));
    }
    return clean;
}

} // namespace

DiagramExport::DiagramExport(const Diagram& diagram, const QFont& font)
    : m_diagram(diagram)
    , m_font(font)
    , m_index(diagram)
{
    if (m_font.pixelSize() <= 0)
        m_font.setPixelSize(QFontInfo(font).pixelSize());
    m_index.rebuild(m_font);
    SheetBounds content;
    for (const DiagramNode& node : diagram.nodes())
        content.include(node.box());
    for (int i = 0; i < diagram.edges().size(); ++i) {
        if (m_index.drawn(i))
            content.include(m_index.areaOfEdge(i));
    }
    m_bounds = content.isEmpty() ? QRectF(0, 0, SheetBounds::kMinimumWidth, SheetBounds::kMinimumHeight)
                                 : content.content().adjusted(-kMargin, -kMargin, kMargin, kMargin);
}

qsizetype DiagramExport::elementCount() const
{
    return m_diagram.nodes().size() + m_diagram.edges().size();
}

bool DiagramExport::paint(QPainter& painter, const Progress& progress) const
{
    const qsizetype total = elementCount();
    qsizetype done = 0;
    auto step = [&] {
        ++done;
        return !progress || done % kProgressStep != 0 || progress(done, total);
    };
    painter.setFont(m_font);
    painter.setRenderHint(QPainter::Antialiasing);
    const QList<DiagramNode>& nodes = m_diagram.nodes();
    // Diagrams repeat their shapes at the same size and colours: each artwork is parsed once.
    QHash<QByteArray, std::shared_ptr<QSvgRenderer>> artworks;
    auto artworkOf = [&artworks](const QByteArray& svg) {
        std::shared_ptr<QSvgRenderer>& artwork = artworks[svg];
        if (!artwork)
            artwork = std::make_shared<QSvgRenderer>(svg);
        return artwork;
    };
    // As the canvas stacks them: containers, then connectors, then the other nodes.
    auto paintNodes = [&](bool containers) {
        for (const DiagramNode& node : nodes) {
            if (node.container() != containers)
                continue;
            painter.save();
            const QByteArray svg = nodeArtworkSvg(node);
            if (!svg.isEmpty())
                paintNodeArtwork(painter, *artworkOf(svg), node.box());
            paintNodeText(painter, node, node.box());
            painter.restore();
            if (artworks.size() > kArtworksKept)
                artworks.clear();
            if (!step())
                return false;
        }
        return true;
    };
    if (!paintNodes(true))
        return false;
    const QList<DiagramEdge>& edges = m_diagram.edges();
    for (int i = 0; i < edges.size(); ++i) {
        if (m_index.drawn(i))
            paintConnector(painter, edges.at(i), m_index.line(i), false);
        if (!step())
            return false;
    }
    if (!paintNodes(false))
        return false;
    if (progress)
        progress(total, total);
    return true;
}

bool DiagramExport::writeSvg(QIODevice* device, const QString& title, const Progress& progress)
{
    m_error.clear();
    // Qt's generator escapes the texts it draws but writes the title and font families as
    // given, and no escaping makes control characters valid XML: the document is made in
    // memory and made valid before it is written.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setTitle(xmlText(title).toHtmlEscaped());
    svg.setResolution(int(kUnitsPerInch));
    svg.setSize(m_bounds.size().toSize());
    svg.setViewBox(m_bounds);
    QPainter painter(&svg);
    const QFont font = m_font;
    if (m_font.family().contains(QRegularExpression(R"([<>&"])")))
        m_font.setFamily(QStringLiteral("sans-serif"));
    const bool finished = paint(painter, progress);
    m_font = font;
    painter.end();
    if (!finished)
        return false;
    const QByteArray document = withoutXmlControls(buffer.data());
    if (device->write(document) != document.size()) {
        m_error = device->errorString();
        return false;
    }
    return true;
}

bool DiagramExport::writePdf(QIODevice* device, const QString& title, const Progress& progress)
{
    m_error.clear();
    QPdfWriter pdf(device);
    pdf.setTitle(title);
    pdf.setCreator("LumoraDraw");
    pdf.setResolution(int(kUnitsPerInch));
    // One page the diagram's size; one too large for readers is scaled down to fit.
    const QSizeF points = m_bounds.size() * kPointsPerUnit;
    const double scale = std::min({ 1.0, kMaxPagePoints / points.width(), kMaxPagePoints / points.height() });
    pdf.setPageMargins(QMarginsF());
    pdf.setPageSize(QPageSize(points * scale, QPageSize::Point, QString(), QPageSize::ExactMatch));
    QPainter painter;
    if (!painter.begin(&pdf)) {
        m_error = device->errorString();
        return false;
    }
    painter.scale(scale, scale);
    painter.translate(-m_bounds.topLeft());
    const bool finished = paint(painter, progress);
    painter.end();
    return finished;
}

QImage DiagramExport::image(double scale, bool transparent, const Progress& progress)
{
    m_error.clear();
    const QSize size = (m_bounds.size() * scale).toSize();
    if (size.width() > kMaxImageSide || size.height() > kMaxImageSide
        || qint64(size.width()) * size.height() > kMaxImagePixels) {
        m_error = QStringLiteral("the picture is too large at this scale");
        return QImage();
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        m_error = QStringLiteral("not enough memory for the picture");
        return QImage();
    }
    image.fill(transparent ? Qt::transparent : Qt::white);
    QPainter painter(&image);
    painter.scale(scale, scale);
    painter.translate(-m_bounds.topLeft());
    const bool finished = paint(painter, progress);
    painter.end();
    return finished ? image : QImage();
}
