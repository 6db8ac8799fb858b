// Renders every palette shape twice (canvas size and palette icon size) into one
// labelled PNG, so the whole library can be checked by eye at once.
//   contactsheet [output.png]
#include "shapesvg.h"
#include "stencilcatalogue.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

namespace {

// Each category gets a header line, then its shapes wrap into rows of this many cells.
constexpr int kColumns = 8;
// This fits both boxes side by side: the small box ends at x + 134 + 80 = 214, inside 230.
constexpr int kCellWidth = 230;
// This holds the label, which ends at top + 72 + 18 = 90, inside 96.
constexpr int kCellHeight = 96;
constexpr int kHeaderHeight = 28;
constexpr int kMargin = 12;

void drawShape(
    QPainter& painter, const QString& key, const QRectF& box, const QString& fill, const QString& stroke)
{
    // The SVG text is generated at the box's own size and then rendered into that box.
    QSvgRenderer renderer(shapeSvgDoc(key, box.width(), box.height(), fill, stroke).toUtf8());
    renderer.render(&painter, box);
    // The box itself, faintly, to show where the artwork sits inside it.
    painter.setPen(QPen(QColor(0, 0, 0, 40), 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box);
}

int rowsNeeded()
{
    int rows = 0;
    for (const StencilCategory& category : stencilCategories())
        rows += (int(category.items.size()) + kColumns - 1) / kColumns;
    return rows;
}

QImage renderSheet()
{
    const int categories = int(stencilCategories().size());
    // The width is 2 × 12 + 8 × 230 = 1864 px; the height adds one 28 px header per category and
    // 96 px per row.
    QImage sheet(2 * kMargin + kColumns * kCellWidth,
        2 * kMargin + categories * kHeaderHeight + rowsNeeded() * kCellHeight, QImage::Format_ARGB32);
    // The image is filled white, so areas a shape leaves transparent show white.
    sheet.fill(Qt::white);

    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = painter.font();
    font.setPixelSize(11);
    int y = kMargin;
    for (const StencilCategory& category : stencilCategories()) {
        // The header is bold; the font is set back to regular for the shape labels below.
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QRect(kMargin, y, kColumns * kCellWidth, kHeaderHeight),
            Qt::AlignLeft | Qt::AlignVCenter, category.name.toUpper());
        y += kHeaderHeight;
        font.setBold(false);
        painter.setFont(font);
        for (int i = 0; i < category.items.size(); ++i) {
            const auto& [key, label] = category.items.at(i);
            // Item 9 lands in column 1 of row 1.
            const int x = kMargin + (i % kColumns) * kCellWidth;
            const int top = y + (i / kColumns) * kCellHeight;
            // The same shape is drawn twice: the large box with canvas colours, then the small box
            // to its right.
            drawShape(painter, key, QRectF(x + 4, top + 4, 120, 64), "#e3f2fd", "#1565c0");
            drawShape(painter, key, QRectF(x + 134, top + 16, 80, 52), "#ffffff", "#334155");
            painter.setPen(Qt::black);
            painter.drawText(QRect(x + 4, top + 72, kCellWidth - 8, 18), Qt::AlignLeft | Qt::AlignVCenter,
                key + "  (" + label + ")");
        }
        // This uses the same row count as rowsNeeded, so y ends exactly where the image height was
        // sized.
        y += (int(category.items.size()) + kColumns - 1) / kColumns * kCellHeight;
    }
    return sheet;
}

// The canvas regenerates every node's document on every paint, so generation must stay
// far below a frame's budget even for large diagrams.
void printGenerationFigures()
{
    // Many rounds spread the timer's resolution over many documents.
    constexpr int kRounds = 200;
    int documents = 0;
    qsizetype characters = 0;
    QElapsedTimer timer;
    timer.start();
    for (int round = 0; round < kRounds; ++round) {
        for (const StencilCategory& category : stencilCategories()) {
            for (const auto& item : category.items) {
                characters += shapeSvgDoc(item.first, 120, 64, "#e3f2fd", "#1565c0").size();
                ++documents;
            }
        }
    }
    // nsecsElapsed gives nanoseconds; dividing by 1000 turns them into microseconds.
    const double microseconds = double(timer.nsecsElapsed()) / 1000.0;
    std::printf("document generation: %.2f us per document\n", microseconds / documents);
    std::printf("document size: %.0f characters on average\n", double(characters) / documents);
}

} // namespace

int main(int argc, char* argv[])
{
    // The offscreen platform is the default so that the tool runs without a display; a platform
    // already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Without an argument, the sheet goes to contactsheet.png in the working directory.
    const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("contactsheet.png");
    const QImage sheet = renderSheet();
    // QImage::save picks the format from the file suffix.
    if (!sheet.save(path)) {
        std::fprintf(stderr, "Could not write %s\n", qPrintable(path));
        return 1;
    }
    int shapes = 0;
    for (const StencilCategory& category : stencilCategories())
        shapes += int(category.items.size());
    std::printf("shapes: %d\nimage: %d x %d px\nwritten: %s\n", shapes, sheet.width(), sheet.height(),
        qPrintable(path));
    // Timing runs only after the sheet is written.
    printGenerationFigures();
    return 0;
}
