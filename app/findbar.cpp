/*
 * Runs a text search over the canvas's diagram and walks the canvas selection through the hits.
 * search() rebuilds the hit list from the field and starts from the canvas's current selection
 * when it is a hit. step() moves round that list and asks the canvas to reveal the hit.
 * showCount() renders the position. A canvas edit or a diagram reset only marks the hits stale, so
 * the search runs again at the next open() or step(), not on every change.
 */
#include "findbar.h"

#include "drawcanvas.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

FindBar::FindBar(DrawCanvas* canvas, QWidget* parent)
    : QWidget(parent)
    , m_canvas(canvas)
    , m_field(new QLineEdit)
    , m_count(new QLabel)
    , m_previous(new QToolButton)
    , m_next(new QToolButton)
    , m_close(new QToolButton)
{
    setAccessibleName("Find bar");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 3, 6, 3);
    auto* caption = new QLabel("Find:");
    caption->setBuddy(m_field);
    m_field->setAccessibleName("Find");
    m_field->setPlaceholderText("Text in shapes and connector labels");
    m_field->setClearButtonEnabled(true);
    // The bar filters its own field, so Enter, Shift+Enter and Escape reach eventFilter before the
    // line edit handles them.
    m_field->installEventFilter(this);
    m_count->setTextFormat(Qt::PlainText);
    m_count->setMinimumWidth(90);
    m_previous->setText("▲");
    m_previous->setAccessibleName("Previous match");
    m_previous->setToolTip("Previous match (Shift+Enter)");
    m_next->setText("▼");
    m_next->setAccessibleName("Next match");
    m_next->setToolTip("Next match (Enter)");
    m_close->setText("✕");
    m_close->setAccessibleName("Close find bar");
    m_close->setToolTip("Close (Escape)");
    row->addWidget(caption);
    row->addWidget(m_field, 1);
    row->addWidget(m_count);
    row->addWidget(m_previous);
    row->addWidget(m_next);
    row->addWidget(m_close);

    // Every change of the text searches again at once, which also resets the position to the
    // canvas's selection.
    connect(m_field, &QLineEdit::textChanged, this, &FindBar::search);
    connect(m_previous, &QToolButton::clicked, this, [this] { step(false); });
    connect(m_next, &QToolButton::clicked, this, [this] { step(true); });
    connect(m_close, &QToolButton::clicked, this, &FindBar::dismiss);
    // Hits are indices into the diagram; any edit or another diagram may move them.
    auto stale = [this] { m_stale = true; };
    connect(canvas, &DrawCanvas::changed, this, stale);
    connect(&canvas->diagram(), &Diagram::reset, this, stale);
    hide();
}

void FindBar::open()
{
    show();
    m_field->setFocus(Qt::ShortcutFocusReason);
    m_field->selectAll();
    // If nothing changed since the last search, reopening keeps the position the user had reached.
    if (m_stale)
        search();
}

void FindBar::dismiss()
{
    hide();
    m_canvas->setFocus(Qt::OtherFocusReason);
}

void FindBar::search()
{
    const Diagram& diagram = m_canvas->diagram();
    m_hits = findText(diagram.nodes(), diagram.edges(), m_field->text());
    m_stale = false;
    // Carries on from the element the user sits on, when it still matches.
    const SearchHit current = m_canvas->selNode >= 0
        ? SearchHit { SearchHit::Kind::Node, m_canvas->selNode }
        : SearchHit { SearchHit::Kind::Connector, m_canvas->selEdge };
    // indexOf gives -1 when the selection is not among the hits, so the next step starts from the
    // first hit (forward) or the last (backward).
    m_at = int(m_hits.indexOf(current));
    showCount();
}

bool FindBar::step(bool forward)
{
    if (m_stale)
        search();
    if (m_hits.isEmpty()) {
        showCount();
        return false;
    }
    const int n = int(m_hits.size());
    // Going back adds n - 1 instead of subtracting 1, which keeps the modulo non-negative: with 5
    // hits, back from 0 gives (0 + 4) % 5 = 4, and forward from 4 gives 5 % 5 = 0.
    if (m_at < 0)
        m_at = forward ? 0 : n - 1;
    else
        m_at = (m_at + (forward ? 1 : n - 1)) % n;
    const SearchHit hit = m_hits.at(m_at);
    // A hit's index is only valid for the diagram it was found in, which is why a stale list is
    // searched again first.
    if (hit.kind == SearchHit::Kind::Node)
        m_canvas->revealNode(hit.index);
    else
        m_canvas->revealEdge(hit.index);
    showCount();
    return true;
}

QString FindBar::countText() const
{
    // An empty field shows no count at all, whatever the hit list holds.
    if (m_field->text().isEmpty())
        return QString();
    if (m_hits.isEmpty())
        return QStringLiteral("No matches");
    if (m_at >= 0)
        return QString("%1 of %2").arg(m_at + 1).arg(m_hits.size());
    return m_hits.size() == 1 ? QStringLiteral("1 match") : QString("%1 matches").arg(m_hits.size());
}

void FindBar::showCount()
{
    m_count->setText(countText());
}

bool FindBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Shift reverses the direction; returning true keeps the key from the line edit.
            step(!(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            dismiss();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
