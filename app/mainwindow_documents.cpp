#include "mainwindow.h"

#include "drawcanvas.h"
#include "recordreaders.h"

#include <QCloseEvent>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>

namespace {

QString rowText(const QString& title, qsizetype shapes, bool pluralAlways)
{
    const QString noun = (shapes == 1 && !pluralAlways) ? QStringLiteral("shape") : QStringLiteral("shapes");
    return title + QString("\n%1 %2").arg(shapes).arg(noun);
}

} // namespace

void MainWindow::refresh(const QString& selectId)
{
    const ApiResult<QJsonArray> listing = api.listDiagrams();
    {
        const QSignalBlocker blocker(diagramList);
        diagramList->clear();
        for (const QJsonValue& entry : listing.value) {
            const QJsonObject diagram = entry.toObject();
            const double count = readNumber(diagram, "node_count", 0);
            const qsizetype shapes = count == qsizetype(count) ? qsizetype(count) : 0;
            auto* row = new QListWidgetItem(rowText(readString(diagram, "title"), shapes, false));
            row->setData(Qt::UserRole, readString(diagram, "id"));
            diagramList->addItem(row);
        }
    }
    if (!listing.ok)
        statusLabel->setText("Couldn't load your diagrams");
    if (selectId.isEmpty())
        return;
    for (int i = 0; i < diagramList->count(); ++i) {
        if (diagramList->item(i)->data(Qt::UserRole).toString() == selectId) {
            diagramList->setCurrentRow(i); // the selection handler opens it
            return;
        }
    }
}

void MainWindow::newDiagram()
{
    const ApiResult<QJsonObject> created = api.createDiagram("Untitled diagram");
    const QString id = created.ok ? readString(created.value, "id") : QString();
    if (id.isEmpty())
        statusLabel->setText("Couldn't create a diagram");
    refresh(id);
}

void MainWindow::openDiagram(const QString& id)
{
    // Changes the service has not taken yet get one more try before the diagram goes away.
    if (unsavedChanges && !currentId.isEmpty()) {
        save();
        if (unsavedChanges) {
            selectRowQuietly(currentId);
            return;
        }
    }
    const ApiResult<QJsonObject> fetched = api.getDiagram(id);
    // A diagram that did not arrive must never become the open one: its next save would
    // overwrite the stored diagram with nothing.
    if (!fetched.ok || !fetched.value.value("nodes").isArray()) {
        statusLabel->setText("Couldn't open the diagram");
        selectRowQuietly(currentId);
        return;
    }
    currentId = id;
    currentTitle = readString(fetched.value, "title");
    titleEdit->setText(currentTitle);
    unsavedChanges = false;
    canvas->replaceDocument(fetched.value);
}

void MainWindow::selectRowQuietly(const QString& id)
{
    const QSignalBlocker blocker(diagramList);
    diagramList->setCurrentItem(nullptr);
    for (int i = 0; i < diagramList->count(); ++i)
        if (!id.isEmpty() && diagramList->item(i)->data(Qt::UserRole).toString() == id)
            diagramList->setCurrentRow(i);
}

void MainWindow::save()
{
    if (currentId.isEmpty())
        return;
    if (saveInFlight) {
        saveQueued = true;
        return;
    }
    saveInFlight = true;
    do {
        saveQueued = false;
        statusLabel->setText("Saving…");
        unsavedChanges = !sendCurrentDiagram();
    } while (saveQueued);
    saveInFlight = false;
    statusLabel->setText(unsavedChanges ? QStringLiteral("Save failed") : QStringLiteral("Saved"));
}

bool MainWindow::sendCurrentDiagram()
{
    // Everything is read before the request: edits made while it waits are queued, not mixed in.
    const QString id = currentId;
    const QString title = currentTitle;
    const QJsonArray nodes = canvas->nodes;
    const QJsonArray edges = canvas->edges;
    if (!api.saveDiagram(id, title.isEmpty() ? QStringLiteral("Untitled diagram") : title, nodes, edges).ok)
        return false;
    for (int i = 0; i < diagramList->count(); ++i) {
        QListWidgetItem* row = diagramList->item(i);
        if (row->data(Qt::UserRole).toString() == id)
            row->setText(rowText(title, nodes.size(), true));
    }
    return true;
}

void MainWindow::renameDiagram()
{
    if (currentId.isEmpty())
        return;
    QString title = currentTitle;
    if (!prompts->text(this, "Rename diagram", "Title:", &title))
        return;
    currentTitle = title;
    titleEdit->setText(title);
    save();
}

void MainWindow::saveCopy()
{
    if (currentId.isEmpty())
        return;
    save();
    const ApiResult<QJsonObject> created
        = api.createDiagram((currentTitle.isEmpty() ? QStringLiteral("Untitled") : currentTitle) + " copy");
    const QString copyId = created.ok ? readString(created.value, "id") : QString();
    if (copyId.isEmpty()
        || !api.saveDiagram(copyId, readString(created.value, "title"), canvas->nodes, canvas->edges).ok) {
        statusLabel->setText("Copy failed");
        return;
    }
    refresh(copyId);
    statusLabel->setText("Saved a copy");
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (unsavedChanges && !currentId.isEmpty()) {
        save();
        if (unsavedChanges
            && !prompts->confirm(this, "Unsaved changes",
                "The latest changes to this diagram could not be saved to the service. "
                "Close LumoraDraw and discard them?")) {
            event->ignore();
            return;
        }
    }
    event->accept();
}
