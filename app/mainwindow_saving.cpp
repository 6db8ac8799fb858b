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

// Calls `done` with the new diagram's id, or with nothing when it could not be stored whole.
void storeAsNewDiagram(const ApiClient& api, const QString& title, const JournalEntry& entry,
    QObject* context, std::function<void(const QString&)> done)
{
    api.createDiagram(title).then(context, [=](const ApiResult<QJsonObject>& created) {
        const QString id = created.ok ? readString(created.value, "id") : QString();
        if (id.isEmpty()) {
            done({});
            return;
        }
        api.saveDiagram(id, title, entry.nodes, entry.edges)
            .then(context, [=](const ApiResult<QJsonObject>& saved) {
                if (saved.ok) {
                    done(id);
                    return;
                }
                // An empty diagram beside the journal would only puzzle; the journal keeps the edits.
                api.deleteDiagram(id);
                done({});
            });
    });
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

void MainWindow::offerRecovery()
{
    tellOfUnreadableJournals(document.journal(), diagramList, *prompts, this);
    // The account is known once the diagram list has loaded; before that nothing can be
    // recovered anyway, and the journal waits for the next start.
    recoverNext(document.journal().pending(Session::serviceAddress(), Session::accountEmail));
}

void MainWindow::recoverNext(QList<JournalEntry> left)
{
    if (left.isEmpty())
        return;
    const JournalEntry entry = left.takeFirst();
    api.getDiagram(entry.diagramId).then(this, [this, entry, left](const ApiResult<QJsonObject>& fetched) {
        recover(entry, fetched, left);
    });
}

void MainWindow::recover(
    const JournalEntry& entry, const ApiResult<QJsonObject>& fetched, QList<JournalEntry> left)
{
    const QString title = storedTitle(entry.title);
    // Deleted meanwhile, perhaps still in the trash: the edits become a new diagram rather
    // than bringing the deleted one back behind the user's back.
    const bool deleted = fetched.httpStatus == 404;
    const QString question = deleted ? QString("Recover unsaved changes to %1? The diagram was deleted, "
                                               "so they will be saved as a new diagram.")
                                           .arg(title)
                                     : QString("Recover unsaved changes to %1?").arg(title);
    if (!prompts->confirm(this, "Unsaved changes", question)) {
        document.forgetJournal(entry);
        recoverNext(left);
        return;
    }
    const QString notNow = QString("Couldn't recover the changes to %1 now").arg(title);
    if (deleted) {
        storeAsNewDiagram(api, title, entry, this, [this, entry, left, notNow](const QString& newId) {
            if (newId.isEmpty()) {
                statusLabel->setText(notNow);
                recoverNext(left);
                return;
            }
            document.forgetJournal(entry);
            refresh(newId, [this, left] {
                statusLabel->setText("Saved as a new diagram");
                recoverNext(left);
            });
        });
        return;
    }
    if (!fetched.ok || !fetched.value.value("nodes").isArray()) {
        // Kept for the next start: the service may only be away for now.
        statusLabel->setText(notNow);
        recoverNext(left);
        return;
    }
    selectRowQuietly(entry.diagramId);
    document.restore(entry);
    document.whenSaved(this, [this, left](bool stored) {
        if (stored)
            recoverNext(left);
    });
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!document.hasUnsavedChanges() || !document.isOpen() || std::exchange(m_closeSaveDone, false)) {
        event->accept();
        return;
    }
    // One more try first; the window closes, or asks, once it is over.
    event->ignore();
    document.saveThen(this, [this](bool stored) {
        if (!stored
            && !prompts->confirm(this, "Unsaved changes",
                "The latest changes to this diagram could not be saved to the service. They stay on this "
                "computer and are offered again when LumoraDraw starts. Close LumoraDraw now?"))
            return;
        m_closeSaveDone = true;
        close();
    });
}
