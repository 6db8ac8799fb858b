/*
 * Keeps the diagram list in step with the service and moves the Document from one diagram to
 * another. refresh() rebuilds the list with its signals blocked, then selects and opens a
 * requested id. When the account's e-mail is still unknown, refresh() learns it first.
 * openDiagram() gives unsaved edits one more save before fetchAndOpen() replaces the shown
 * diagram, and only a complete fetch reaches Document::open. Copies and renames go through the
 * Document's save path, and selectRowQuietly keeps the highlight on the open diagram without
 * emitting the list's signals.
 */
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

QString MainWindow::rowText(const QString& title, qsizetype shapes, bool pluralAlways)
{
    // With pluralAlways false, a count of 1 gives "1 shape" and any other count gives "shapes";
    // with it true, every count gives "shapes".
    const QString noun = (shapes == 1 && !pluralAlways) ? QStringLiteral("shape") : QStringLiteral("shapes");
    return title + QString("\n%1 %2").arg(shapes).arg(noun);
}

void MainWindow::refresh(const QString& selectId, std::function<void()> then)
{
    api.listDiagrams().then(this, [this, selectId, then](const ApiResult<QJsonArray>& listing) {
        {
            // The blocker keeps clear() and addItem() from emitting the list's selection signals
            // while the list is rebuilt.
            const QSignalBlocker blocker(diagramList);
            diagramList->clear();
            for (const QJsonValue& entry : listing.value) {
                const QJsonObject diagram = entry.toObject();
                const double count = readNumber(diagram, "node_count", 0);
                // A count that is not a whole number, such as 2.5, fails the round-trip comparison
                // and shows as 0.
                const qsizetype shapes = count == qsizetype(count) ? qsizetype(count) : 0;
                auto* row = new QListWidgetItem(rowText(readString(diagram, "title"), shapes, false));
                row->setData(Qt::UserRole, readString(diagram, "id"));
                diagramList->addItem(row);
            }
        }
        // The list is rebuilt from whatever the reply held even when the request failed; the
        // status line then reports the failure.
        if (!listing.ok)
            statusLabel->setText("Couldn't load your diagrams");
        const auto select = [this, selectId, then] {
            // An id that is not in the new list is not opened. `then` still runs in that case, so
            // a caller waiting on it carries on.
            for (int i = 0; !selectId.isEmpty() && i < diagramList->count(); ++i) {
                if (diagramList->item(i)->data(Qt::UserRole).toString() == selectId) {
                    selectRowQuietly(selectId);
                    openDiagram(selectId, then);
                    return;
                }
            }
            if (then)
                then();
        };
        // A saved sign-in carries no e-mail address, and unsaved edits are journalled under the
        // account: a window started while the service was away learns it once the service
        // answers again, so its journal is not kept under no account, where no later start
        // would look for it.
        if (!listing.ok || !Session::accountEmail.isEmpty()) {
            select();
            return;
        }
        // The e-mail is filled in only if nothing set it while this request was out.
        api.me().then(this, [select](const ApiResult<QJsonObject>& me) {
            if (me.ok && Session::accountEmail.isEmpty())
                Session::accountEmail = readString(me.value.value("user").toObject(), "email");
            select();
        });
    });
}

void MainWindow::newDiagram()
{
    api.createDiagram("Untitled diagram").then(this, [this](const ApiResult<QJsonObject>& created) {
        const QString id = created.ok ? readString(created.value, "id") : QString();
        // refresh() with an empty id only reloads the list, so a failed creation still shows the
        // current list.
        if (id.isEmpty())
            statusLabel->setText("Couldn't create a diagram");
        refresh(id);
    });
}

void MainWindow::openDiagram(const QString& id, std::function<void()> then)
{
    // Changes the service has not taken yet get one more try before the diagram goes away.
    if (document.hasUnsavedChanges() && document.isOpen()) {
        // saveThen calls back once no save is under way, with whether the service has every edit.
        document.saveThen(this, [this, id, then](bool stored) {
            // When the last try fails, the current diagram stays open and the highlight goes back
            // to its row.
            if (!stored) {
                selectRowQuietly(document.id());
                if (then)
                    then();
                return;
            }
            fetchAndOpen(id, then);
        });
        return;
    }
    fetchAndOpen(id, then);
}

void MainWindow::fetchAndOpen(const QString& id, std::function<void()> then)
{
    api.getDiagram(id).then(this, [this, id, then](const ApiResult<QJsonObject>& fetched) {
        // A diagram that did not arrive must never become the open one: its next save would
        // overwrite the stored diagram with nothing.
        if (!fetched.ok || !fetched.value.value("nodes").isArray()) {
            statusLabel->setText("Couldn't open the diagram");
            // The highlight returns to the diagram still shown; its edits and revision are left as
            // they were.
            selectRowQuietly(document.id());
        } else {
            document.open(id, fetched);
        }
        if (then)
            then();
    });
}

void MainWindow::selectRowQuietly(const QString& id)
{
    const QSignalBlocker blocker(diagramList);
    // Clearing first leaves no row highlighted when the id is empty or not listed.
    diagramList->setCurrentItem(nullptr);
    for (int i = 0; i < diagramList->count(); ++i)
        if (!id.isEmpty() && diagramList->item(i)->data(Qt::UserRole).toString() == id)
            diagramList->setCurrentRow(i);
}

void MainWindow::renameDiagram()
{
    if (!document.isOpen())
        return;
    QString title = document.title();
    if (!prompts->text(this, "Rename diagram", "Title:", &title))
        return;
    // The field shows the new title at once; the Document saves it the same way it saves an edit.
    titleEdit->setText(title);
    document.setTitle(title);
}

void MainWindow::saveCopy()
{
    if (!document.isOpen())
        return;
    // The copy holds what the window shows now, whatever the save meets.
    const QJsonArray nodes = document.diagram().nodesJson();
    const QJsonArray edges = document.diagram().edgesJson();
    const QString title
        = (document.title().isEmpty() ? QStringLiteral("Untitled") : document.title()) + " copy";
    // The copy is created whatever the save's result, from the content captured above.
    document.saveThen(this, [this, nodes, edges, title](bool) { storeCopy(title, nodes, edges); });
}

void MainWindow::storeCopy(const QString& title, const QJsonArray& nodes, const QJsonArray& edges)
{
    api.createDiagram(title).then(this, [this, nodes, edges](const ApiResult<QJsonObject>& created) {
        const QString copyId = created.ok ? readString(created.value, "id") : QString();
        if (copyId.isEmpty()) {
            statusLabel->setText("Copy failed");
            return;
        }
        // The copy is filled under the title the service returned for it, not the one computed
        // locally.
        api.saveDiagram(copyId, readString(created.value, "title"), nodes, edges)
            .then(this, [this, copyId](const ApiResult<QJsonObject>& filled) {
                if (!filled.ok) {
                    statusLabel->setText("Copy failed");
                    return;
                }
                // Selecting the copy also opens it, so the message appears once it is shown or its
                // opening has failed.
                refresh(copyId, [this] { statusLabel->setText("Saved a copy"); });
            });
    });
}
