/*
 * Writes the open diagram to raster images, SVG, PDF, .drawio and .vsdx files, prints it, and
 * imports .vsdx and .drawio files through the service. Image, SVG, PDF and printed output are
 * drawn from the canvas's diagram by DiagramExport, and ExportProgress supplies the progress
 * callback and records a cancel. .drawio text is built from the document's records by toDrawio.
 * The .vsdx export and both imports run asynchronously through the api, and a successful import
 * ends in showImported. Every command ends in a single status message.
 */
#include "mainwindow.h"

#include "diagramexport.h"
#include "drawcanvas.h"
#include "drawio.h"
#include "exportprogress.h"
#include "recordreaders.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSaveFile>
#include <algorithm>

void MainWindow::exportImage(const QString& format)
{
    if (!document.isOpen())
        return;
    // Any format other than "jpg" is treated as PNG, including an unknown string.
    const bool jpeg = format == "jpg";
    const QString extension = jpeg ? "jpg" : "png";
    // The scale and, for PNG, the background, asked before the file name.
    ImageExportOptions options;
    // Cancelling the options ends the command before any file dialog appears.
    if (!prompts->imageOptions(this, jpeg, &options))
        return;
    const QString path = prompts->saveFileName(
        this, "Export", exportName() + "." + extension, jpeg ? "JPEG (*.jpg)" : "PNG (*.png)");
    if (path.isEmpty())
        return;
    DiagramExport picture(canvas->diagram(), canvas->font());
    ExportProgress progress(this, picture.elementCount());
    // Transparency is requested only for PNG: with jpeg true and transparent true, false is
    // passed.
    const QImage image = picture.image(options.scale, !jpeg && options.transparent, progress.report());
    // A null image means either a cancel or a failure, and the progress object tells the two
    // apart.
    if (image.isNull()) {
        statusLabel->setText(
            progress.cancelled() ? QStringLiteral("Export cancelled") : "Export failed: " + picture.error());
        return;
    }
    // The format follows the command, not the file name the user typed.
    const bool written = image.save(path, jpeg ? "JPG" : "PNG");
    statusLabel->setText(written ? "Exported " + extension : QStringLiteral("Export failed"));
}

void MainWindow::exportSvg()
{
    exportVector(VectorFormat::Svg);
}

void MainWindow::exportPdf()
{
    exportVector(VectorFormat::Pdf);
}

void MainWindow::exportVector(VectorFormat format)
{
    if (!document.isOpen())
        return;
    const bool svg = format == VectorFormat::Svg;
    const QString kind = svg ? QStringLiteral("SVG") : QStringLiteral("PDF");
    const QString path = prompts->saveFileName(this, "Export " + kind,
        exportName() + (svg ? ".svg" : ".pdf"), svg ? "SVG (*.svg)" : "PDF (*.pdf)");
    if (path.isEmpty())
        return;
    DiagramExport picture(canvas->diagram(), canvas->font());
    ExportProgress progress(this, picture.elementCount());
    // Written beside the target first, so a cancelled or failed export leaves no half file
    // and an existing one untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        statusLabel->setText("Export failed: " + file.errorString());
        return;
    }
    const bool written = svg ? picture.writeSvg(&file, exportName(), progress.report())
                             : picture.writePdf(&file, exportName(), progress.report());
    if (!written) {
        // Discards what was written, so the target keeps its earlier contents or is never created.
        file.cancelWriting();
        if (progress.cancelled())
            statusLabel->setText("Export cancelled");
        else
            statusLabel->setText(picture.error().isEmpty() ? QStringLiteral("Export failed")
                                                           : "Export failed: " + picture.error());
        return;
    }
    // Only commit replaces the target, and it can still fail, in which case the file's own error
    // is shown.
    statusLabel->setText(file.commit() ? "Exported " + kind : "Export failed: " + file.errorString());
}

void MainWindow::exportDrawio()
{
    if (!document.isOpen())
        return;
    const QString path
        = prompts->saveFileName(this, "Export .drawio", exportName() + ".drawio", "Draw.io (*.drawio)");
    if (path.isEmpty())
        return;
    // Unlike the vector exports, this writes the target directly, so opening it truncates an
    // existing file before the drawing is built.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        statusLabel->setText("Export failed");
        return;
    }
    const QByteArray drawing = toDrawio(exportName(), document.diagram().records()).toUtf8();
    // The write counts only if every UTF-8 byte was written and then flushed; a short write is a
    // failure.
    const bool written = file.write(drawing) == drawing.size() && file.flush();
    file.close();
    statusLabel->setText(written ? QStringLiteral("Exported .drawio") : QStringLiteral("Export failed"));
}

void MainWindow::printDiagram()
{
    if (!document.isOpen())
        return;
    // HighResolution uses the printer's full device resolution, which printOnto then fills through
    // its scale.
    QPrinter printer(QPrinter::HighResolution);
    // Cancelling the printer setup ends the command without changing the status.
    if (!prompts->setUpPrinter(this, &printer))
        return;
    printOnto(printer);
    statusLabel->setText("Sent to printer");
}

void MainWindow::printPreview()
{
    if (!document.isOpen())
        return;
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle("Print preview");
    // The preview asks for pages whenever it needs them redrawn, for example after an orientation
    // change, and each request repaints through printOnto onto the preview's printer.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
        [this](QPrinter* target) { printOnto(*target); });
    // Only an accepted preview, meaning the user printed from it, reports that it was sent.
    if (prompts->runDialog(&preview) == QDialog::Accepted)
        statusLabel->setText("Sent to printer");
}

void MainWindow::printOnto(QPrinter& printer)
{
    // The whole diagram on one page, as large as the page allows, its proportions kept.
    DiagramExport picture(canvas->diagram(), canvas->font());
    QPainter painter(&printer);
    const QRectF page = painter.viewport();
    const QRectF bounds = picture.bounds();
    // The smaller ratio wins so both sides fit: a 2000×1000 diagram on a 1000×1000 viewport gives
    // min(0.5, 1.0) = 0.5, which draws it at 1000×500.
    const double scale = std::min(page.width() / bounds.width(), page.height() / bounds.height());
    // The three transforms apply to drawing in reverse order: the diagram's top-left moves to the
    // origin, is scaled, and is then placed at the page's top-left.
    painter.translate(page.topLeft());
    painter.scale(scale, scale);
    painter.translate(-bounds.topLeft());
    picture.paint(painter);
    // Ends painting explicitly so the page is finished before the printer is used further.
    painter.end();
}

void MainWindow::exportVsdx()
{
    if (!document.isOpen())
        return;
    const QString path
        = prompts->saveFileName(this, "Export .vsdx", exportName() + ".vsdx", "Visio (*.vsdx)");
    if (path.isEmpty())
        return;
    // The service converts what the canvas shows.
    const QString id = document.id();
    // The conversion is requested once the save completes, whatever its result.
    document.saveThen(this, [this, id, path](bool) {
        // path is copied into the callback because the file is written only when the reply
        // arrives.
        api.exportVsdx(id).then(this, [this, path](const ApiResult<QByteArray>& file) {
            // An error reply is no drawing: nothing is written, and an existing file stays as it was.
            if (!file.ok || file.value.isEmpty()) {
                statusLabel->setText("Export failed");
                return;
            }
            QFile target(path);
            // The target is opened, and so truncated, only after a non-empty reply; the && chain
            // stops at the first step that fails.
            const bool written = target.open(QIODevice::WriteOnly | QIODevice::Truncate)
                && target.write(file.value) == file.value.size() && target.flush();
            statusLabel->setText(
                written ? QStringLiteral("Exported .vsdx") : QStringLiteral("Export failed"));
        });
    });
}

void MainWindow::importVsdx()
{
    const QString path = prompts->openFileName(this, "Import .vsdx", "Visio (*.vsdx)");
    if (path.isEmpty())
        return;
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly)) {
        statusLabel->setText("Import failed");
        return;
    }
    // The whole file is read into memory, and only its base name is sent with it, not its folder.
    const QByteArray bytes = source.readAll();
    source.close();
    api.importVsdx(bytes, QFileInfo(path).fileName())
        .then(this, [this](const ApiResult<QJsonObject>& imported) {
            if (!imported.ok || !imported.value.contains("id")) {
                statusLabel->setText("Import failed");
                return;
            }
            showImported(imported.value);
        });
}

void MainWindow::showImported(const QJsonObject& imported)
{
    const QString title = readString(imported, "title");
    // title is copied so the message can be shown after refresh runs its callback.
    refresh(readString(imported, "id"), [this, title] { statusLabel->setText("Imported " + title); });
}

void MainWindow::importDrawio()
{
    const QString path = prompts->openFileName(this, "Import draw.io", "draw.io (*.drawio *.xml)");
    if (path.isEmpty())
        return;
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly)) {
        // Unlike the .vsdx import, the reason the file could not be opened is shown.
        statusLabel->setText("Import failed: " + source.errorString());
        return;
    }
    api.importDrawio(source.readAll(), QFileInfo(path).fileName())
        .then(this, [this](const ApiResult<QJsonObject>& imported) {
            if (!imported.ok || !imported.value.contains("id")) {
                // The service says what it refused and why; a lost connection has nothing to add.
                const QString detail = readString(imported.value, "detail");
                statusLabel->setText(
                    detail.isEmpty() ? QStringLiteral("Import failed") : "Import failed: " + detail);
                return;
            }
            showImported(imported.value);
        });
}
