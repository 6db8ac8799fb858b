/*
 * Lists the user's drive diagrams in a modal dialog and carries out the two actions it offers.
 * openDrive fetches the file list asynchronously, and the dialog is built only when that reply
 * arrives. Activating a row closes the dialog and asks the service to import that id; refresh is
 * then called with the new id and a callback that sets the status. Saving first stores the open
 * document with saveThen, and only when that succeeds asks the service to copy it to the drive, so
 * each path ends in one status message.
 */
#include "mainwindow.h"

#include "recordreaders.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

void MainWindow::openDrive()
{
    if (!document.isOpen())
        return;
    // The reply is handled on this window, so the dialog opens after the request completes, not
    // when the command is chosen.
    api.driveFiles().then(this, [this](const ApiResult<QJsonArray>& files) { showDriveDialog(files.value); });
}

void MainWindow::showDriveDialog(const QJsonArray& files)
{
    QDialog dialog(this);
    dialog.setWindowTitle("LumoraDrive");
    dialog.resize(380, 420);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel("Open a diagram from your Drive, or save this one."));
    auto* list = new QListWidget;
    list->setAccessibleName("Diagrams in LumoraDrive");
    list->setAccessibleDescription("Opening one makes a copy in your diagram list");
    for (const QJsonValue& entry : files) {
        const QJsonObject file = entry.toObject();
        auto* row = new QListWidgetItem(readString(file, "title"), list);
        // The row shows the title but carries the id in UserRole, and activation reads it back
        // from there.
        row->setData(Qt::UserRole, readString(file, "id"));
    }
    layout->addWidget(list, 1);
    auto* buttons = new QHBoxLayout;
    auto* saveButton = new QPushButton("Save to Drive");
    auto* closeButton = new QPushButton("Close");
    buttons->addWidget(saveButton);
    buttons->addWidget(closeButton);
    layout->addLayout(buttons);

    // Activated by a double click and by Enter alike.
    connect(list, &QListWidget::itemActivated, &dialog, [this, &dialog](QListWidgetItem* row) {
        // The dialog is closed before the request goes out, and the reply lambda captures only
        // this, so neither the dialog nor the row is used once the reply arrives.
        dialog.accept();
        api.driveImport(row->data(Qt::UserRole).toString())
            .then(this, [this](const ApiResult<QJsonObject>& imported) {
                // A reply without an id counts as a failure even when ok, because refresh is given
                // that id.
                if (!imported.ok || !imported.value.contains("id")) {
                    statusLabel->setText("Import failed");
                    return;
                }
                const QString title = readString(imported.value, "title");
                refresh(readString(imported.value, "id"),
                    [this, title] { statusLabel->setText("Opened " + title); });
            });
    });
    connect(saveButton, &QPushButton::clicked, &dialog, [this, &dialog] {
        dialog.accept();
        // The drive gets what the canvas shows.
        const QString id = document.id();
        // The id is read before saving and copied into the callback, so the drive save uses the
        // document that was open when the button was pressed.
        document.saveThen(this, [this, id](bool stored) {
            // One reporter serves both the failed local save and the drive reply, so both paths
            // show the same two messages.
            const auto report = [this](bool saved) {
                statusLabel->setText(saved ? QStringLiteral("Saved to LumoraDrive")
                                           : QStringLiteral("Save to LumoraDrive failed"));
            };
            if (!stored) {
                report(false);
                return;
            }
            // report is captured by value, so it is still valid when the drive reply arrives after
            // this callback has returned.
            api.driveSave(id).then(this, [report](const ApiResult<QJsonObject>& sent) { report(sent.ok); });
        });
    });
    connect(closeButton, &QPushButton::clicked, &dialog, &QDialog::reject);
    prompts->runDialog(&dialog);
}
