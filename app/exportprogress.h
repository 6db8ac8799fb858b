#pragma once

#include "diagramexport.h"

#include <memory>

class QProgressDialog;
class QWidget;

// The progress of an export of a large diagram, with a Cancel button; a small diagram's
// export is over before anything would show.
class ExportProgress {
public:
    ExportProgress(QWidget* parent, qsizetype elements);
    ~ExportProgress();

    DiagramExport::Progress report();
    bool cancelled() const { return m_cancelled; }

private:
    std::unique_ptr<QProgressDialog> m_dialog;
    bool m_cancelled = false;
};
