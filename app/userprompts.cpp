#include "userprompts.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPrintDialog>

QString UserPrompts::saveFileName(
    QWidget* parent, const QString& caption, const QString& proposed, const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, caption, proposed, filter);
}

QString UserPrompts::openFileName(QWidget* parent, const QString& caption, const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
}

bool UserPrompts::text(QWidget* parent, const QString& title, const QString& label, QString* text)
{
    bool ok = false;
    const QString answer = QInputDialog::getText(parent, title, label, QLineEdit::Normal, *text, &ok);
    if (ok)
        *text = answer;
    return ok;
}

bool UserPrompts::setUpPrinter(QWidget* parent, QPrinter* printer)
{
    QPrintDialog dialog(printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

bool UserPrompts::confirm(QWidget* parent, const QString& title, const QString& question)
{
    return QMessageBox::question(parent, title, question) == QMessageBox::Yes;
}

int UserPrompts::runDialog(QDialog* dialog)
{
    return dialog->exec();
}
