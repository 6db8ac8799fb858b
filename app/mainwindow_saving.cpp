#include "mainwindow.h"

#include "drawcanvas.h"
#include "recordreaders.h"
#include "session.h"

#include <QCloseEvent>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

namespace {

// What the service stores when the title field is empty.
QString storedTitle(const QString& title)
{
    return title.isEmpty() ? QStringLiteral("Untitled diagram") : title;
}

QString failureText(const ApiStatus& status, const QJsonObject& reply)
{
    if (status.httpStatus == 401)
        return QStringLiteral("Not saved: sign in again to save your changes");
    const QString detail = reply.value("detail").toString();
    // A refusal that gives its reason (a limit, the quota, a character the service won't store)
    // says so; without a reply the service or the network failed.
    if (status.httpStatus >= 400 && !detail.isEmpty())
        return "Not saved: " + detail;
    return QStringLiteral("Save failed");
}

} // namespace

void MainWindow::save()
{
    if (currentId.isEmpty())
        return;
    // Written before anything is sent, so a crash or power cut from here on loses nothing.
    journalCurrentDiagram();
    if (saveInFlight) {
        saveQueued = true;
        return;
    }
    saveInFlight = true;
    QString status;
    do {
        saveQueued = false;
        statusLabel->setText("Saving…");
        const SaveOutcome outcome = sendCurrentDiagram();
        unsavedChanges = !outcome.stored;
        status = outcome.status;
    } while (saveQueued);
    saveInFlight = false;
    statusLabel->setText(status);
}

MainWindow::SaveOutcome MainWindow::sendCurrentDiagram()
{
    // Everything is read before the request: edits made while it waits are queued, not mixed in.
    const QString id = currentId;
    const QString title = currentTitle;
    const QJsonArray nodes = canvas->diagram().nodesJson();
    const QJsonArray edges = canvas->diagram().edgesJson();

    ApiResult<QJsonObject> saved = api.saveDiagram(id, storedTitle(title), nodes, edges, currentRevision);
    while (saved.httpStatus == 412) {
        switch (prompts->conflict(this, storedTitle(title))) {
        case ConflictChoice::KeepMine:
            // Stored over the version that beat it; that one stays in the history.
            saved = api.saveDiagram(id, storedTitle(title), nodes, edges, ApiClient::revisionOf(saved));
            break;
        case ConflictChoice::OpenTheirs:
            return openOtherVersion(id, storedTitle(title), nodes, edges);
        case ConflictChoice::Undecided:
            return { false, QStringLiteral("Not saved: this diagram was changed on another device") };
        }
    }
    if (!saved.ok)
        return { false, failureText(saved, saved.value) };

    if (currentId == id)
        currentRevision = ApiClient::revisionOf(saved);
    if (!saveQueued)
        journal.remove(Session::serviceAddress(), Session::accountEmail, id);
    for (int i = 0; i < diagramList->count(); ++i) {
        QListWidgetItem* row = diagramList->item(i);
        if (row->data(Qt::UserRole).toString() == id)
            row->setText(rowText(title, nodes.size(), true));
    }
    return { true, QStringLiteral("Saved") };
}

MainWindow::SaveOutcome MainWindow::openOtherVersion(
    const QString& id, const QString& title, const QJsonArray& nodes, const QJsonArray& edges)
{
    // Mine goes to a copy first: the other version is only shown once mine is safe.
    const QString copyTitle = title + " (my changes)";
    const ApiResult<QJsonObject> created = api.createDiagram(copyTitle);
    const QString copyId = created.ok ? readString(created.value, "id") : QString();
    if (copyId.isEmpty() || !api.saveDiagram(copyId, copyTitle, nodes, edges).ok)
        return { false, QStringLiteral("Not saved: couldn't keep your version as a copy") };

    const ApiResult<QJsonObject> theirs = api.getDiagram(id);
    if (!theirs.ok || !theirs.value.value("nodes").isArray())
        return {
            false,
            QStringLiteral("Your version is saved as \"%1\"; couldn't open the other version").arg(copyTitle)
        };
    journal.remove(Session::serviceAddress(), Session::accountEmail, id);
    // Edits queued behind this save were made on my version, which the copy now holds.
    saveQueued = false;
    showDiagram(id, theirs);
    refresh(QString());
    selectRowQuietly(id);
    return { true, QStringLiteral("Opened the other version; yours is saved as \"%1\"").arg(copyTitle) };
}

void MainWindow::showDiagram(const QString& id, const ApiResult<QJsonObject>& fetched)
{
    currentId = id;
    currentTitle = readString(fetched.value, "title");
    currentRevision = ApiClient::revisionOf(fetched);
    titleEdit->setText(currentTitle);
    unsavedChanges = false;
    canvas->replaceDocument(fetched.value);
}

void MainWindow::journalCurrentDiagram()
{
    journal.write({ Session::serviceAddress(), Session::accountEmail, currentId, currentTitle,
        currentRevision, canvas->diagram().nodesJson(), canvas->diagram().edgesJson() });
}

void MainWindow::offerRecovery()
{
    if (Session::accountEmail.isEmpty()) {
        const ApiResult<QJsonObject> me = api.me();
        if (me.ok)
            Session::accountEmail = readString(me.value.value("user").toObject(), "email");
    }
    const QList<JournalEntry> left = journal.pending(Session::serviceAddress(), Session::accountEmail);
    for (const JournalEntry& entry : left) {
        if (!prompts->confirm(this, "Unsaved changes",
                QString("Recover unsaved changes to %1?").arg(storedTitle(entry.title)))) {
            journal.remove(entry.service, entry.account, entry.diagramId);
            continue;
        }
        const ApiResult<QJsonObject> fetched = api.getDiagram(entry.diagramId);
        if (!fetched.ok || !fetched.value.value("nodes").isArray()) {
            // Kept for the next start: the service may only be away for now.
            statusLabel->setText(
                QString("Couldn't recover the changes to %1 now").arg(storedTitle(entry.title)));
            continue;
        }
        showDiagram(entry.diagramId, fetched);
        selectRowQuietly(entry.diagramId);
        // The edits go back on the revision they were made on, so the conflict rule decides
        // if the diagram has moved on since.
        currentTitle = entry.title;
        titleEdit->setText(entry.title);
        currentRevision = entry.baseRevision;
        canvas->replaceDocument(QJsonObject { { "nodes", entry.nodes }, { "edges", entry.edges } });
        save();
        if (unsavedChanges)
            return;
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (unsavedChanges && !currentId.isEmpty()) {
        save();
        if (unsavedChanges
            && !prompts->confirm(this, "Unsaved changes",
                "The latest changes to this diagram could not be saved to the service. They stay on this "
                "computer and are offered again when LumoraDraw starts. Close LumoraDraw now?")) {
            event->ignore();
            return;
        }
    }
    event->accept();
}
