/*
 * Default answers to the window's modal questions, each built on a stock Qt dialog and run with
 * exec(), so every call blocks in a nested event loop until the user responds. text() and
 * imageOptions() write their out-parameters only when the dialog is accepted, and leave them
 * untouched on cancel. The message boxes use plain-text format, so a quoted diagram title is never
 * read as markup. Every method is virtual, so a subclass can answer without showing anything.
 */
#include "userprompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>

QString UserPrompts::saveFileName(
    QWidget* parent, const QString& caption, const QString& proposed, const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, caption, proposed, filter);
}

QString UserPrompts::openFileName(QWidget* parent, const QString& caption, const QString& filter)
{
    // No starting directory is passed, so the dialog picks its default.
    return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
}

bool UserPrompts::text(QWidget* parent, const QString& title, const QString& label, QString* text)
{
    bool ok = false;
    // `text` must not be null: it is read as the initial value before the dialog opens.
    const QString answer = QInputDialog::getText(parent, title, label, QLineEdit::Normal, *text, &ok);
    if (ok)
        *text = answer;
    return ok;
}

bool UserPrompts::imageOptions(QWidget* parent, bool jpeg, ImageExportOptions* options)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(jpeg ? "Export JPEG" : "Export PNG");
    auto* form = new QFormLayout(&dialog);
    auto* scale = new QComboBox;
    scale->setAccessibleName("Scale");
    // The item data holds the multiplier and the text shows it as a percentage: 2 becomes "200 %".
    for (int times : { 1, 2, 3 })
        scale->addItem(QString("%1 %").arg(times * 100), times);
    // This selects the row whose data equals the caller's scale, so the dialog opens on the
    // previous choice.
    scale->setCurrentIndex(scale->findData(options->scale));
    form->addRow("&Scale:", scale);
    auto* transparent = new QCheckBox("&Transparent background");
    transparent->setChecked(options->transparent);
    // JPEG has no transparency.
    if (!jpeg)
        form->addRow(transparent);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    // On cancel, `options` keeps its values.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    options->scale = scale->currentData().toInt();
    // For JPEG this stores false even when the caller passed true.
    options->transparent = !jpeg && transparent->isChecked();
    return true;
}

bool UserPrompts::setUpPrinter(QWidget* parent, QPrinter* printer)
{
    QPrintDialog dialog(printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

bool UserPrompts::confirm(QWidget* parent, const QString& title, const QString& question)
{
    // Questions may quote a diagram's title: text, never markup.
    QMessageBox box(QMessageBox::Question, title, question, QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(Qt::PlainText);
    // Any answer but Yes, including closing the box, gives false.
    return box.exec() == QMessageBox::Yes;
}

void UserPrompts::inform(QWidget* parent, const QString& title, const QString& message)
{
    QMessageBox box(QMessageBox::Information, title, message, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

int UserPrompts::runDialog(QDialog* dialog)
{
    // This returns QDialog's result code, as set by accept(), reject() or done().
    return dialog->exec();
}

ConflictChoice UserPrompts::conflict(QWidget* parent, const QString& title)
{
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle("LumoraDraw");
    box.setTextFormat(Qt::PlainText);
    box.setText("This diagram was changed on another device");
    box.setInformativeText(
        QString("\"%1\" was saved somewhere else after you opened it.\n\n"
                "Keep my version: yours becomes the newest version; the other one stays in Version history.\n"
                "Open the other version: yours is first saved as the copy \"%1 (my changes)\".")
            .arg(title));
    // setTextFormat on the box covers only the main text. The informative label is found by its Qt
    // object name and switched to plain text as well; if no child has that name, this step is
    // skipped.
    if (auto* informative = box.findChild<QLabel*>("qt_msgbox_informativelabel"))
        informative->setTextFormat(Qt::PlainText);
    QPushButton* keep = box.addButton("Keep my version", QMessageBox::AcceptRole);
    QPushButton* open = box.addButton("Open the other version", QMessageBox::ActionRole);
    box.addButton(QMessageBox::Cancel);
    // As the default button, Keep my version is chosen by Enter.
    box.setDefaultButton(keep);
    box.exec();
    // exec() returns an opaque value for custom buttons, so the clicked button is compared
    // instead; Cancel, or closing the box, gives Undecided.
    if (box.clickedButton() == keep)
        return ConflictChoice::KeepMine;
    return box.clickedButton() == open ? ConflictChoice::OpenTheirs : ConflictChoice::Undecided;
}
