#pragma once

#include <QPlainTextEdit>

// The editor laid over a shape's text or a connector's label while it is edited in place.
// Enter starts a new line; Ctrl+Enter, Tab or a press anywhere else on the widget under it
// keeps the text, Escape drops it. It tells the outcome once, by finished(), and the
// owner then deletes it.
class TextEditor : public QPlainTextEdit {
    Q_OBJECT

public:
    // Opens over `area` of `under` (in its pixels) with the text, the font and the
    // alignment the text is drawn in, all of it selected and the focus in it.
    TextEditor(
        QWidget* under, const QRect& area, const QString& text, const QFont& font, Qt::Alignment alignment);

    // Keeps the text, or drops it; only the first outcome counts.
    void commit();
    void cancel();

signals:
    // `kept` is false when the edit was cancelled.
    void finished(bool kept, const QString& text);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void finish(bool kept);

    bool m_finished = false;
};
