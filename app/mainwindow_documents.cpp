#include "mainwindow.h"

#include "drawcanvas.h"
#include "recordreaders.h"
#include "session.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>

namespace {

// A saved sign-in carries no e-mail address, and unsaved edits are journalled under the account:
// a window started while the service was away learns it once the service answers again, so its
// journal is not kept under no account, where no later start would look for it.
void learnAccount(const ApiClient& api)
{
    if (!Session::accountEmail.isEmpty())
        return;
    const ApiResult<QJsonObject> me = api.me();
    if (me.ok)
        Session::accountEmail = readString(me.value.value("user").toObject(), "email");
}

} // namespace

QString MainWindow::rowText(const QString& title, qsizetype shapes, bool pluralAlways)
{
    const QString noun = (shapes == 1 && !pluralAlways) ? QStringLiteral("shape") : QStringLiteral("shapes");
    return title + QString("\n%1 %2").arg(shapes).arg(noun);
}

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
    else
        learnAccount(api);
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
    showDiagram(id, fetched);
}

void MainWindow::selectRowQuietly(const QString& id)
{
    const QSignalBlocker blocker(diagramList);
    diagramList->setCurrentItem(nullptr);
    for (int i = 0; i < diagramList->count(); ++i)
        if (!id.isEmpty() && diagramList->item(i)->data(Qt::UserRole).toString() == id)
            diagramList->setCurrentRow(i);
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
        || !api.saveDiagram(copyId, readString(created.value, "title"), canvas->diagram().nodesJson(),
                   canvas->diagram().edgesJson())
                .ok) {
        statusLabel->setText("Copy failed");
        return;
    }
    refresh(copyId);
    statusLabel->setText("Saved a copy");
}
