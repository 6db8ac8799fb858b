#include "mainwindow.h"

#include "drawcanvas.h"
#include "drawio.h"
#include "recordreaders.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>

void MainWindow::exportImage(const QString& format)
{
    if (currentId.isEmpty())
        return;
    const bool jpeg = format == "jpg";
    const QString extension = jpeg ? "jpg" : "png";
    const QString path = prompts->saveFileName(
        this, "Export", exportName() + "." + extension, jpeg ? "JPEG (*.jpg)" : "PNG (*.png)");
    if (path.isEmpty())
        return;
    // The format follows the command, not the file name the user typed.
    const bool written = canvas->picture().save(path, jpeg ? "JPG" : "PNG");
    statusLabel->setText(written ? "Exported " + extension : QStringLiteral("Export failed"));
}

void MainWindow::exportDrawio()
{
    if (currentId.isEmpty())
        return;
    const QString path
        = prompts->saveFileName(this, "Export .drawio", exportName() + ".drawio", "Draw.io (*.drawio)");
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        statusLabel->setText("Export failed");
        return;
    }
    const QByteArray document = toDrawio(exportName(), canvas->diagram().records()).toUtf8();
    const bool written = file.write(document) == document.size() && file.flush();
    file.close();
    statusLabel->setText(written ? QStringLiteral("Exported .drawio") : QStringLiteral("Export failed"));
}

void MainWindow::printDiagram()
{
    if (currentId.isEmpty())
        return;
    QPrinter printer(QPrinter::ScreenResolution);
    if (!prompts->setUpPrinter(this, &printer))
        return;
    const QPixmap picture = canvas->picture();
    QPainter painter(&printer);
    const QRect page = painter.viewport();
    const QSize fitted = picture.size().scaled(page.size(), Qt::KeepAspectRatio);
    painter.drawPixmap(QRect(page.topLeft(), fitted), picture);
    painter.end();
    statusLabel->setText("Sent to printer");
}

void MainWindow::exportVsdx()
{
    if (currentId.isEmpty())
        return;
    const QString path
        = prompts->saveFileName(this, "Export .vsdx", exportName() + ".vsdx", "Visio (*.vsdx)");
    if (path.isEmpty())
        return;
    save(); // the service converts what the canvas shows
    const ApiResult<QByteArray> file = api.exportVsdx(currentId);
    // An error reply is no drawing: nothing is written, and an existing file stays as it was.
    if (!file.ok || file.value.isEmpty()) {
        statusLabel->setText("Export failed");
        return;
    }
    QFile target(path);
    const bool written = target.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && target.write(file.value) == file.value.size() && target.flush();
    statusLabel->setText(written ? QStringLiteral("Exported .vsdx") : QStringLiteral("Export failed"));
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
    const QByteArray bytes = source.readAll();
    source.close();
    const ApiResult<QJsonObject> imported = api.importVsdx(bytes, QFileInfo(path).fileName());
    if (!imported.ok || !imported.value.contains("id")) {
        statusLabel->setText("Import failed");
        return;
    }
    refresh(readString(imported.value, "id"));
    statusLabel->setText("Imported " + readString(imported.value, "title"));
}

void MainWindow::importDrawio()
{
    const QString path = prompts->openFileName(this, "Import draw.io", "draw.io (*.drawio *.xml)");
    if (path.isEmpty())
        return;
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly)) {
        statusLabel->setText("Import failed: " + source.errorString());
        return;
    }
    const ApiResult<QJsonObject> imported = api.importDrawio(source.readAll(), QFileInfo(path).fileName());
    if (!imported.ok || !imported.value.contains("id")) {
        // The service says what it refused and why; a lost connection has nothing to add.
        const QString detail = readString(imported.value, "detail");
        statusLabel->setText(detail.isEmpty() ? QStringLiteral("Import failed") : "Import failed: " + detail);
        return;
    }
    refresh(readString(imported.value, "id"));
    statusLabel->setText("Imported " + readString(imported.value, "title"));
}
