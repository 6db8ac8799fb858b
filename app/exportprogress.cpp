#include "exportprogress.h"

#include <QProgressDialog>

namespace {

// Diagrams below this many elements export in well under a second.
constexpr qsizetype kShownFrom = 2000;
constexpr int kShowAfterMs = 400;

} // namespace

ExportProgress::ExportProgress(QWidget* parent, qsizetype elements)
{
    if (elements < kShownFrom)
        return;
    m_dialog
        = std::make_unique<QProgressDialog>("Exporting the diagram…", "Cancel", 0, int(elements), parent);
    m_dialog->setWindowTitle("Export");
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->setMinimumDuration(kShowAfterMs);
    m_dialog->setAutoReset(false);
}

ExportProgress::~ExportProgress() = default;

DiagramExport::Progress ExportProgress::report()
{
    if (!m_dialog)
        return {};
    return [this](qsizetype done, qsizetype) {
        // setValue lets the dialog appear and take the Cancel click.
        m_dialog->setValue(int(done));
        m_cancelled = m_dialog->wasCanceled();
        return !m_cancelled;
    };
}
