#pragma once

#include "diagramsearch.h"

#include <QWidget>

class DrawCanvas;
class QLabel;
class QLineEdit;
class QToolButton;

// Searches the open diagram's texts: Enter and Shift+Enter (or the arrow buttons) step
// through the shapes and connector labels holding the text, selecting each and scrolling
// it into view; Escape closes the bar and gives the keyboard back to the canvas.
class FindBar : public QWidget {
    Q_OBJECT

public:
    explicit FindBar(DrawCanvas* canvas, QWidget* parent = nullptr);

    // Shows the bar with the search text selected, ready to type over.
    void open();
    void dismiss();
    // Steps to the next or previous hit, round the end; false when nothing matches.
    bool step(bool forward);

    QLineEdit* field() const { return m_field; }
    // "2 of 5", "5 matches", "No matches" or nothing while the field is empty.
    QString countText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void search();
    void showCount();

    DrawCanvas* m_canvas;
    QLineEdit* m_field;
    QLabel* m_count;
    QToolButton* m_previous;
    QToolButton* m_next;
    QToolButton* m_close;
    QList<SearchHit> m_hits;
    // The hit shown, -1 before the first step.
    int m_at = -1;
    // The diagram changed since the search: searched again at the next step.
    bool m_stale = false;
};
