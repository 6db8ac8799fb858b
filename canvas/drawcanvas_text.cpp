// DrawCanvas: editing a shape's text or a connector's label, in place or in the dialog.

#include "drawcanvas.h"

#include "diagrampaint.h"
#include "texteditor.h"

#include <QFontInfo>
#include <QInputDialog>
#include <algorithm>
#include <utility>

namespace {

// The least room the editor gets, in canvas units, so a short or empty text has space.
constexpr double kMinimumEditorWidth = 120;
constexpr double kMinimumEditorHeight = 32;

// Grows the area about its centre to the minimum and never shrinks it: a 40 by 10 box centred at
// (100, 50) becomes 120 by 32, from (40, 34) to (160, 66).
QRectF atLeastEditorSize(const QRectF& area)
{
    const double w = std::max(area.width(), kMinimumEditorWidth);
    const double h = std::max(area.height(), kMinimumEditorHeight);
    return QRectF(area.center().x() - w / 2, area.center().y() - h / 2, w, h);
}

} // namespace

// A selected node takes precedence over a selected connector; with neither, nothing happens.
void DrawCanvas::editSelectedText()
{
    if (m_diagram.isNode(selNode))
        editText(selNode);
    else if (m_diagram.isEdge(selEdge))
        editLabel(selEdge);
}

void DrawCanvas::askSelectedText()
{
    const bool node = m_diagram.isNode(selNode);
    if (!node && !m_diagram.isEdge(selEdge))
        return;
    // Recorded before the dialog, so finishTextEdit resolves the target as for the in-place
    // editor; the other field is -1.
    m_textNode = node ? selNode : -1;
    m_textEdge = node ? -1 : selEdge;
    bool ok = false;
    const QString text
        = askText(node ? m_diagram.nodes().at(selNode).text() : m_diagram.edges().at(selEdge).label(), &ok);
    // The dialog runs its own event loop; the owner may have replaced the document
    // meanwhile, which leaves nothing to write.
    finishTextEdit(ok, text);
}

void DrawCanvas::editText(int node)
{
    // An open editor is committed while the target fields still name what it edits.
    if (m_textEditor)
        m_textEditor->commit();
    m_textNode = node;
    m_textEdge = -1;
    const DiagramNode& record = m_diagram.nodes().at(node);
    // The box grown to the minimum, mapped to widget pixels at the current zoom, rounded outward
    // to whole pixels.
    const QRect area = toWidget(atLeastEditorSize(record.box())).toAlignedRect();
    openTextEditor(record.text(), area, zoomedFont(nodeFontPixels(record)));
}

void DrawCanvas::editLabel(int edge)
{
    if (m_textEditor)
        m_textEditor->commit();
    ensureIndex();
    // A connector with nothing drawn has no label place, so no editor opens, though any open one
    // was committed above.
    if (!m_index.drawn(edge))
        return;
    m_textNode = -1;
    m_textEdge = edge;
    const DiagramEdge& record = m_diagram.edges().at(edge);
    const ConnectorLabel place = connectorLabel(record, m_index.line(edge), QFontMetricsF(font()));
    const QRect area = toWidget(atLeastEditorSize(place.box)).toAlignedRect();
    const QFont labelFont = font();
    // The font's own pixel size when it is set in pixels, else the size QFontInfo resolves for its
    // point size.
    openTextEditor(record.label(), area,
        zoomedFont(labelFont.pixelSize() > 0 ? labelFont.pixelSize() : QFontInfo(labelFont).pixelSize()));
}

QFont DrawCanvas::zoomedFont(int pixelSize) const
{
    QFont zoomed = font();
    // At least one pixel: 10 pixels at zoom 0.25 give 3, as 2.5 rounds up; 1 pixel gives 0.25,
    // raised to 1.
    zoomed.setPixelSize(std::max(1, qRound(pixelSize * zoom)));
    return zoomed;
}

QString DrawCanvas::askText(const QString& current, bool* ok)
{
    return QInputDialog::getText(this, "Edit text", "Text:", QLineEdit::Normal, current, ok);
}

void DrawCanvas::openTextEditor(const QString& current, const QRect& area, const QFont& font)
{
    m_textEditor = new TextEditor(this, area, current, font, Qt::AlignHCenter);
    connect(m_textEditor, &TextEditor::finished, this, &DrawCanvas::finishTextEdit);
}

void DrawCanvas::finishTextEdit(bool kept, const QString& text)
{
    const int node = std::exchange(m_textNode, -1);
    const int edge = std::exchange(m_textEdge, -1);
    // deleteLater rather than delete, because this slot runs from the editor's own finished
    // signal.
    if (m_textEditor)
        std::exchange(m_textEditor, nullptr)->deleteLater();
    if (!kept)
        return;
    // A node target is tried first; an index the diagram no longer has, or unchanged text, writes
    // nothing and emits no change.
    if (m_diagram.isNode(node) && m_diagram.nodes().at(node).text() != text)
        m_diagram.editNode(node, NodeEdit::text(text));
    else if (m_diagram.isEdge(edge) && m_diagram.edges().at(edge).label() != text)
        m_diagram.editEdge(edge, EdgeEdit::label(text));
    else
        return;
    update();
    emit changed();
}
