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
    if (currentId.isEmpty())
        return;
    showDriveDialog(api.driveFiles().value);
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
        dialog.accept();
        const ApiResult<QJsonObject> imported = api.driveImport(row->data(Qt::UserRole).toString());
        if (!imported.ok || !imported.value.contains("id")) {
            statusLabel->setText("Import failed");
            return;
        }
        refresh(readString(imported.value, "id"));
        statusLabel->setText("Opened " + readString(imported.value, "title"));
    });
    connect(saveButton, &QPushButton::clicked, &dialog, [this, &dialog] {
        save(); // the drive gets what the canvas shows
        const bool stored = !unsavedChanges && api.driveSave(currentId).ok;
        dialog.accept();
        statusLabel->setText(
            stored ? QStringLiteral("Saved to LumoraDrive") : QStringLiteral("Save to LumoraDrive failed"));
    });
    connect(closeButton, &QPushButton::clicked, &dialog, &QDialog::reject);
    prompts->runDialog(&dialog);
}
