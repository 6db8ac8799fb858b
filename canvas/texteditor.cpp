#include "texteditor.h"

#include <QKeyEvent>
#include <QTextOption>
#include <utility>

namespace {

bool isEnter(const QKeyEvent* key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

// The keys the editor answers itself, ahead of any shortcut of the window.
bool isOwnKey(const QKeyEvent* key)
{
    return isEnter(key) || key->key() == Qt::Key_Escape || key->key() == Qt::Key_Tab
        || key->key() == Qt::Key_Backtab;
}

} // namespace

TextEditor::TextEditor(
    QWidget* under, const QRect& area, const QString& text, const QFont& font, Qt::Alignment alignment)
    : QPlainTextEdit(under)
{
    setAccessibleName("Text");
    setFont(font);
    setFrameShape(QFrame::Box);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    document()->setDocumentMargin(1);
    QTextOption option = document()->defaultTextOption();
    option.setAlignment(alignment);
    document()->setDefaultTextOption(option);
    setPlainText(text);
    selectAll();
    setGeometry(area);
    under->installEventFilter(this);
    show();
    setFocus(Qt::OtherFocusReason);
}

void TextEditor::commit()
{
    finish(true);
}

void TextEditor::cancel()
{
    finish(false);
}

void TextEditor::finish(bool kept)
{
    if (std::exchange(m_finished, true))
        return;
    parentWidget()->removeEventFilter(this);
    // The focus goes back to the widget under the editor, unless it has gone elsewhere.
    if (hasFocus())
        parentWidget()->setFocus(Qt::OtherFocusReason);
    hide();
    emit finished(kept, toPlainText());
}

bool TextEditor::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride && isOwnKey(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    // Tab keeps the text instead of moving the focus or typing a tab.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            commit();
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

void TextEditor::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        cancel();
    else if (isEnter(event) && event->modifiers() & Qt::ControlModifier)
        commit();
    else if (isEnter(event))
        insertPlainText(QStringLiteral("\n"));
    else
        QPlainTextEdit::keyPressEvent(event);
}

void TextEditor::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    // The editor's own context menu takes the focus for a moment only.
    if (event->reason() != Qt::PopupFocusReason)
        commit();
}

bool TextEditor::eventFilter(QObject* watched, QEvent* event)
{
    // A press elsewhere on the widget under the editor keeps the text, then goes on to do
    // what it does there.
    if (watched == parentWidget()
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick))
        commit();
    return QPlainTextEdit::eventFilter(watched, event);
}
