#include "mainwindow.h"

#include "drawcanvas.h"
#include "recordreaders.h"
#include "session.h"

#include <QCloseEvent>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <utility>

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

// The new diagram's id, or empty when it could not be stored whole.
QString storeAsNewDiagram(const ApiClient& api, const QString& title, const JournalEntry& entry)
{
    const ApiResult<QJsonObject> created = api.createDiagram(title);
    const QString id = created.ok ? readString(created.value, "id") : QString();
    if (id.isEmpty())
        return {};
    if (api.saveDiagram(id, title, entry.nodes, entry.edges).ok)
        return id;
    // An empty diagram beside the journal would only puzzle; the journal keeps the edits.
    api.deleteDiagram(id);
    return {};
}

// Said once per start: the files may be someone's only copy of their work, so they stay where
// they are, and the user learns where that is.
void tellOfUnreadableJournals(
    const EditJournal& journal, const QListWidget* diagramList, UserPrompts& prompts, QWidget* parent)
{
    QStringList paragraphs;
    for (const QString& path : journal.unreadable()) {
        QString diagram = QStringLiteral("a diagram");
        for (int i = 0; i < diagramList->count(); ++i) {
            const QListWidgetItem* row = diagramList->item(i);
            const QString id = row->data(Qt::UserRole).toString();
            if (journal.fileFor(Session::serviceAddress(), Session::accountEmail, id) == path)
                diagram = row->text().left(row->text().lastIndexOf('\n')); // the title, without the count
        }
        paragraphs << QString("Unsaved changes to %1 could not be read. Their file is kept as it is: %2")
                          .arg(diagram, QDir::toNativeSeparators(path));
    }
    if (!paragraphs.isEmpty())
        prompts.inform(parent, "Unsaved changes", paragraphs.join("\n\n"));
}

} // namespace

void MainWindow::save()
{
    if (currentId.isEmpty())
        return;
    // The snapshot shares the canvas's records, so taking it costs next to nothing; its journal
    // copy is written before it or anything newer is sent, so a crash or power cut loses nothing.
    queuedSave = saveWorker.journal({ Session::serviceAddress(), Session::accountEmail, currentId,
        currentTitle, currentRevision, canvas->diagram().records() });
    if (saveInFlight) {
        saveQueued = true;
        return;
    }
    saveInFlight = true;
    QString status;
    do {
        saveQueued = false;
        statusLabel->setText("Saving…");
        const SaveOutcome outcome = sendSnapshot(std::exchange(queuedSave, {}));
        unsavedChanges = !outcome.stored;
        status = outcome.status;
    } while (saveQueued);
    saveInFlight = false;
    statusLabel->setText(status);
}

MainWindow::SaveOutcome MainWindow::sendSnapshot(const SaveSnapshot& snapshot)
{
    const QString& id = snapshot.diagramId;
    const QString title = storedTitle(snapshot.title);
    const QByteArray body = saveWorker.body(snapshot, title);

    ApiResult<QJsonObject> saved = saveWorker.put(id, body, snapshot.baseRevision);
    while (saved.httpStatus == 412) {
        switch (prompts->conflict(this, title)) {
        case ConflictChoice::KeepMine:
            // Stored over the version that beat it; that one stays in the history.
            saved = saveWorker.put(id, body, ApiClient::revisionOf(saved));
            break;
        case ConflictChoice::OpenTheirs:
            return openOtherVersion(snapshot);
        case ConflictChoice::Undecided:
            return { false, QStringLiteral("Not saved: this diagram was changed on another device") };
        }
    }
    if (!saved.ok)
        return { false, failureText(saved, saved.value) };

    const qint64 revision = ApiClient::revisionOf(saved);
    if (currentId == id)
        currentRevision = revision;
    // Edits made while this save was under way build on what it stored.
    if (queuedSave.diagramId == id)
        queuedSave.baseRevision = revision;
    if (!saveQueued)
        saveWorker.forget(snapshot.service, snapshot.account, id);
    for (int i = 0; i < diagramList->count(); ++i) {
        QListWidgetItem* row = diagramList->item(i);
        if (row->data(Qt::UserRole).toString() == id)
            row->setText(rowText(snapshot.title, snapshot.records.nodes.size(), true));
    }
    return { true, QStringLiteral("Saved") };
}

MainWindow::SaveOutcome MainWindow::openOtherVersion(const SaveSnapshot& mine)
{
    const QString& id = mine.diagramId;
    // Mine goes to a copy first: the other version is only shown once mine is safe.
    const QString copyTitle = storedTitle(mine.title) + " (my changes)";
    const ApiResult<QJsonObject> created = api.createDiagram(copyTitle);
    const QString copyId = created.ok ? readString(created.value, "id") : QString();
    if (copyId.isEmpty() || !saveWorker.put(copyId, saveWorker.body(mine, copyTitle), 0).ok)
        return { false, QStringLiteral("Not saved: couldn't keep your version as a copy") };

    const ApiResult<QJsonObject> theirs = api.getDiagram(id);
    if (!theirs.ok || !theirs.value.value("nodes").isArray())
        return {
            false,
            QStringLiteral("Your version is saved as \"%1\"; couldn't open the other version").arg(copyTitle)
        };
    saveWorker.forget(mine.service, mine.account, id);
    // Edits queued behind this save were made on my version, which the copy now holds.
    saveQueued = false;
    queuedSave = {};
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

void MainWindow::offerRecovery()
{
    tellOfUnreadableJournals(journal, diagramList, *prompts, this);
    // The account is known once the diagram list has loaded; before that nothing can be
    // recovered anyway, and the journal waits for the next start.
    const QList<JournalEntry> left = journal.pending(Session::serviceAddress(), Session::accountEmail);
    for (const JournalEntry& entry : left) {
        const QString title = storedTitle(entry.title);
        const ApiResult<QJsonObject> fetched = api.getDiagram(entry.diagramId);
        // Deleted meanwhile, perhaps still in the trash: the edits become a new diagram rather
        // than bringing the deleted one back behind the user's back.
        const bool deleted = fetched.httpStatus == 404;
        const QString question = deleted ? QString("Recover unsaved changes to %1? The diagram was deleted, "
                                                   "so they will be saved as a new diagram.")
                                               .arg(title)
                                         : QString("Recover unsaved changes to %1?").arg(title);
        if (!prompts->confirm(this, "Unsaved changes", question)) {
            saveWorker.forget(entry.service, entry.account, entry.diagramId);
            continue;
        }
        if (deleted) {
            const QString newId = storeAsNewDiagram(api, title, entry);
            if (newId.isEmpty()) {
                statusLabel->setText(QString("Couldn't recover the changes to %1 now").arg(title));
                continue;
            }
            saveWorker.forget(entry.service, entry.account, entry.diagramId);
            refresh(newId);
            statusLabel->setText("Saved as a new diagram");
            continue;
        }
        if (!fetched.ok || !fetched.value.value("nodes").isArray()) {
            // Kept for the next start: the service may only be away for now.
            statusLabel->setText(QString("Couldn't recover the changes to %1 now").arg(title));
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
