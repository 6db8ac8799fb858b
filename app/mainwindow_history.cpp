/*
 * Shows a dialog that lists the open diagram's saved revisions, newest first and in pages, with a
 * read-only preview of the chosen one and a button to restore it. The dialog, its widgets and the
 * previewed Diagram live on the stack of showVersionHistory, and the lambdas capture them by
 * reference. Every reply is delivered with the dialog as its context, which bounds it to the
 * dialog's life. Choosing a row loads that revision into shownRevision, which the preview canvas
 * draws. Restoring sends the document's current revision, reopens the diagram and, on status 412,
 * restarts the list.
 */
#include "mainwindow.h"

#include "diagramgeometry.h"
#include "drawcanvas.h"
#include "recordreaders.h"

#include <QDateTime>
#include <QDialog>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Number of entries asked for in each revisions request; only a full page leaves "Show older
// versions" enabled.
constexpr int kPageSize = 50;

QString savedAtText(const QJsonObject& entry)
{
    const QString text = readString(entry, "saved_at");
    const QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    // A time that does not parse as ISO with milliseconds is shown exactly as the service sent it.
    return at.isValid() ? at.toLocalTime().toString("yyyy-MM-dd HH:mm:ss") : text;
}

// Second role next to the revision number in UserRole; it holds the formatted time used in
// messages.
constexpr int kSavedAtRole = Qt::UserRole + 1;

// "2026-12-13 18:40:12 · 12 shapes · LumoraDraw/0.3.0 (Linux)", the newest marked "(current)"
// after its time, where a narrow list still shows it.
QString revisionRow(const QJsonObject& entry, bool current)
{
    // A missing count reads as 0, giving "0 shapes"; only a count of 1 drops the s.
    const qsizetype shapes = qsizetype(readNumber(entry, "node_count", 0));
    QString row = savedAtText(entry) + (current ? " (current)" : "")
        + QString(" · %1 shape%2").arg(shapes).arg(shapes == 1 ? "" : "s");
    const QString client = readString(entry, "client");
    return client.isEmpty() ? row : row + " · " + client;
}

// The chosen revision as it was: shown, never edited.
DrawCanvas* previewCanvas(Diagram& revision)
{
    auto* preview = new DrawCanvas(revision);
    preview->setObjectName("historyPreview");
    // Mouse events pass through and focus never lands here, so the preview cannot be edited.
    preview->setAttribute(Qt::WA_TransparentForMouseEvents);
    preview->setFocusPolicy(Qt::NoFocus);
    preview->zoomBy(0.5);
    return preview;
}

} // namespace

void MainWindow::showVersionHistory()
{
    if (!document.isOpen())
        return;
    // The history shows what the service has, so edits it hasn't taken yet go there first.
    if (document.hasUnsavedChanges())
        save();

    // Outlives the dialog and the canvas in it that shows it.
    Diagram shownRevision;
    QDialog dialog(this);
    dialog.setWindowTitle("Version history");
    dialog.resize(980, 600);
    auto* layout = new QVBoxLayout(&dialog);
    auto* heading = new QLabel;
    heading->setTextFormat(Qt::PlainText);
    heading->setText(
        QString("Versions of \"%1\", newest first. Choose one to look at it.")
            .arg(document.title().isEmpty() ? QStringLiteral("Untitled diagram") : document.title()));
    layout->addWidget(heading);

    auto* panes = new QHBoxLayout;
    auto* list = new QListWidget;
    list->setObjectName("historyList");
    list->setFixedWidth(440);
    panes->addWidget(list);
    auto* area = new QScrollArea;
    // Not resizable, so the canvas keeps its own size and the area scrolls around it.
    area->setWidgetResizable(false);
    area->setStyleSheet("background:#eef1f5;");
    DrawCanvas* preview = previewCanvas(shownRevision);
    area->setWidget(preview);
    panes->addWidget(area, 1);
    layout->addLayout(panes, 1);

    auto* note = new QLabel;
    note->setObjectName("historyNote");
    note->setTextFormat(Qt::PlainText);
    layout->addWidget(note);
    auto* buttons = new QHBoxLayout;
    auto* older = new QPushButton("Show older versions");
    auto* restore = new QPushButton("Restore this version");
    auto* close = new QPushButton("Close");
    // Restore stays off until a revision other than the newest has loaded.
    restore->setEnabled(false);
    buttons->addWidget(older);
    buttons->addStretch();
    buttons->addWidget(restore);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    const QString id = document.id();
    // Paging cursor: the revision of the last row listed, sent with the next request and reset to
    // 0 when the list starts over.
    qint64 oldestListed = 0;
    // Replies are taken while the dialog is open; one arriving after it closed is dropped.
    const auto loadPage = [&, id] {
        api.revisions(id, oldestListed, kPageSize).then(&dialog, [&](const ApiResult<QJsonArray>& page) {
            if (!page.ok) {
                note->setText("Couldn't load the version history");
                return;
            }
            for (const QJsonValue& value : page.value) {
                const QJsonObject entry = value.toObject();
                const qint64 revision = qint64(readNumber(entry, "revision", 0));
                // Only the first row ever added is marked current, because pages come newest
                // first.
                auto* row = new QListWidgetItem(revisionRow(entry, list->count() == 0), list);
                row->setData(Qt::UserRole, revision);
                row->setData(kSavedAtRole, savedAtText(entry));
                // Rows arrive newest first, so after the loop this holds the oldest row of the
                // page, where the next page starts.
                oldestListed = revision;
            }
            // A short page means the end was reached: 37 rows disables the button, while 50 leaves
            // it on even if nothing older remains.
            older->setEnabled(page.value.size() == kPageSize);
        });
    };

    connect(list, &QListWidget::currentItemChanged, &dialog, [&, id](QListWidgetItem* row) {
        restore->setEnabled(false);
        if (!row)
            return;
        const qint64 revision = row->data(Qt::UserRole).toLongLong();
        const QString savedAt = row->data(kSavedAtRole).toString();
        // The newest row is the diagram as it stands, so restoring it is not offered.
        const bool newest = list->row(row) == 0;
        api.revision(id, revision)
            .then(&dialog, [&, revision, savedAt, newest](const ApiResult<QJsonObject>& shown) {
                // The user may have chosen another version meanwhile.
                if (!list->currentItem() || list->currentItem()->data(Qt::UserRole).toLongLong() != revision)
                    return;
                // On failure the preview is cleared instead of still showing the previous choice.
                if (!shown.ok || !shown.value.value("nodes").isArray()) {
                    shownRevision.load({}, {});
                    note->setText("Couldn't load this version");
                    return;
                }
                shownRevision.load(diagramArray(shown.value, "nodes"), diagramArray(shown.value, "edges"));
                note->setText(
                    QString("%1 as it was saved on %2").arg(readString(shown.value, "title"), savedAt));
                restore->setEnabled(!newest);
            });
    });
    connect(older, &QPushButton::clicked, &dialog, loadPage);
    connect(close, &QPushButton::clicked, &dialog, &QDialog::reject);
    connect(restore, &QPushButton::clicked, &dialog, [&, id] {
        QListWidgetItem* row = list->currentItem();
        if (!row)
            return;
        // Restoring replaces the diagram, so unsaved edits block it.
        if (document.hasUnsavedChanges()) {
            note->setText("Your latest changes aren't saved yet; restoring now would lose them.");
            return;
        }
        const QString savedAt = row->data(kSavedAtRole).toString();
        // The document's revision is sent as the base, and a 412 reply is read below as a change
        // made elsewhere.
        api.restoreRevision(id, row->data(Qt::UserRole).toLongLong(), document.revision())
            .then(&dialog, [&, id, savedAt](const ApiResult<QJsonObject>& restored) {
                // The diagram is reopened whatever the restore result, so the window shows the
                // service's latest state in every case.
                api.getDiagram(id).then(
                    &dialog, [&, id, savedAt, restored](const ApiResult<QJsonObject>& reopened) {
                        if (reopened.ok && reopened.value.value("nodes").isArray())
                            document.open(id, reopened);
                        // The revisions have changed, so the list restarts from the newest.
                        if (restored.httpStatus == 412) {
                            list->clear();
                            oldestListed = 0;
                            loadPage();
                            note->setText("This diagram was changed on another device meanwhile; the window "
                                          "and this list now "
                                          "show that. Choose the version to restore again.");
                            return;
                        }
                        if (!restored.ok) {
                            note->setText("Couldn't restore this version");
                            return;
                        }
                        // refresh gets an empty id, and its callback then selects the restored
                        // diagram's row.
                        refresh(QString(), [this, id, savedAt] {
                            selectRowQuietly(id);
                            statusLabel->setText("Restored the version of " + savedAt);
                        });
                        // The refresh callback captures only this, id and savedAt, so accepting
                        // the dialog here does not affect it.
                        dialog.accept();
                    });
            });
    });

    // The first page is requested before the dialog runs, and its reply fills the list once the
    // dialog is showing.
    loadPage();
    prompts->runDialog(&dialog);
}
