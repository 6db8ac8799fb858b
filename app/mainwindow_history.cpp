#include "mainwindow.h"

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

constexpr int kPageSize = 50;

QString savedAtText(const QJsonObject& entry)
{
    const QString text = readString(entry, "saved_at");
    const QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    return at.isValid() ? at.toLocalTime().toString("yyyy-MM-dd HH:mm:ss") : text;
}

constexpr int kSavedAtRole = Qt::UserRole + 1;

// "2026-12-13 18:40:12 · 12 shapes · LumoraDraw/0.3.0 (Linux)", the newest marked "(current)"
// after its time, where a narrow list still shows it.
QString revisionRow(const QJsonObject& entry, bool current)
{
    const qsizetype shapes = qsizetype(readNumber(entry, "node_count", 0));
    QString row = savedAtText(entry) + (current ? " (current)" : "")
        + QString(" · %1 shape%2").arg(shapes).arg(shapes == 1 ? "" : "s");
    const QString client = readString(entry, "client");
    return client.isEmpty() ? row : row + " · " + client;
}

// The chosen revision as it was: shown, never edited.
DrawCanvas* previewCanvas()
{
    auto* preview = new DrawCanvas(nullptr);
    preview->setObjectName("historyPreview");
    preview->setAttribute(Qt::WA_TransparentForMouseEvents);
    preview->setFocusPolicy(Qt::NoFocus);
    preview->zoomBy(0.5);
    return preview;
}

} // namespace

void MainWindow::showVersionHistory()
{
    if (currentId.isEmpty())
        return;
    // The history shows what the service has, so edits it hasn't taken yet go there first.
    if (unsavedChanges)
        save();

    QDialog dialog(this);
    dialog.setWindowTitle("Version history");
    dialog.resize(980, 600);
    auto* layout = new QVBoxLayout(&dialog);
    auto* heading = new QLabel;
    heading->setTextFormat(Qt::PlainText);
    heading->setText(QString("Versions of \"%1\", newest first. Choose one to look at it.")
                         .arg(currentTitle.isEmpty() ? QStringLiteral("Untitled diagram") : currentTitle));
    layout->addWidget(heading);

    auto* panes = new QHBoxLayout;
    auto* list = new QListWidget;
    list->setObjectName("historyList");
    list->setFixedWidth(440);
    panes->addWidget(list);
    auto* area = new QScrollArea;
    area->setWidgetResizable(false);
    area->setStyleSheet("background:#eef1f5;");
    DrawCanvas* preview = previewCanvas();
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
    restore->setEnabled(false);
    buttons->addWidget(older);
    buttons->addStretch();
    buttons->addWidget(restore);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    const QString id = currentId;
    qint64 oldestListed = 0;
    const auto loadPage = [&, id] {
        const ApiResult<QJsonArray> page = api.revisions(id, oldestListed, kPageSize);
        if (!page.ok) {
            note->setText("Couldn't load the version history");
            return;
        }
        for (const QJsonValue& value : page.value) {
            const QJsonObject entry = value.toObject();
            const qint64 revision = qint64(readNumber(entry, "revision", 0));
            auto* row = new QListWidgetItem(revisionRow(entry, list->count() == 0), list);
            row->setData(Qt::UserRole, revision);
            row->setData(kSavedAtRole, savedAtText(entry));
            oldestListed = revision;
        }
        older->setEnabled(page.value.size() == kPageSize);
    };

    connect(list, &QListWidget::currentItemChanged, &dialog, [&, id](QListWidgetItem* row) {
        restore->setEnabled(false);
        if (!row)
            return;
        const ApiResult<QJsonObject> shown = api.revision(id, row->data(Qt::UserRole).toLongLong());
        if (!shown.ok || !shown.value.value("nodes").isArray()) {
            preview->replaceDocument(QJsonObject());
            note->setText("Couldn't load this version");
            return;
        }
        preview->replaceDocument(shown.value);
        note->setText(QString("%1 as it was saved on %2")
                          .arg(readString(shown.value, "title"), row->data(kSavedAtRole).toString()));
        restore->setEnabled(list->row(row) > 0);
    });
    connect(older, &QPushButton::clicked, &dialog, loadPage);
    connect(close, &QPushButton::clicked, &dialog, &QDialog::reject);
    connect(restore, &QPushButton::clicked, &dialog, [&, id] {
        QListWidgetItem* row = list->currentItem();
        if (!row)
            return;
        if (unsavedChanges) {
            note->setText("Your latest changes aren't saved yet; restoring now would lose them.");
            return;
        }
        const ApiResult<QJsonObject> restored
            = api.restoreRevision(id, row->data(Qt::UserRole).toLongLong(), currentRevision);
        const ApiResult<QJsonObject> reopened = api.getDiagram(id);
        if (reopened.ok && reopened.value.value("nodes").isArray())
            showDiagram(id, reopened);
        if (restored.httpStatus == 412) {
            list->clear();
            oldestListed = 0;
            loadPage();
            note->setText(
                "This diagram was changed on another device meanwhile; the window and this list now "
                "show that. Choose the version to restore again.");
            return;
        }
        if (!restored.ok) {
            note->setText("Couldn't restore this version");
            return;
        }
        refresh(QString());
        selectRowQuietly(id);
        statusLabel->setText("Restored the version of " + row->data(kSavedAtRole).toString());
        dialog.accept();
    });

    loadPage();
    prompts->runDialog(&dialog);
}
