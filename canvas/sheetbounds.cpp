#include "sheetbounds.h"

#include <algorithm>
#include <cmath>

namespace {

// Coordinates far outside any drawing (a corrupt record) keep the sheet within what a
// widget can be at the largest zoom.
constexpr double kLimit = 2e6;

} // namespace

void SheetBounds::include(const QRectF& area)
{
    const QRectF normal = area.normalized();
    if (!m_any) {
        m_content = normal;
        m_any = true;
        return;
    }
    const double left = std::min(m_content.left(), normal.left());
    const double top = std::min(m_content.top(), normal.top());
    const double right = std::max(m_content.right(), normal.right());
    const double bottom = std::max(m_content.bottom(), normal.bottom());
    m_content = QRectF(QPointF(left, top), QPointF(right, bottom));
}

QRect SheetBounds::sheet() const
{
    int left = 0;
    int top = 0;
    int right = kMinimumWidth;
    int bottom = kMinimumHeight;
    if (m_any) {
        auto down = [](double v) { return int(std::floor(std::max(v, -kLimit) / kStep) * kStep); };
        auto up = [](double v) { return int(std::ceil(std::min(v, kLimit) / kStep) * kStep); };
        if (m_content.left() < 0)
            left = down(m_content.left() - kMargin);
        if (m_content.top() < 0)
            top = down(m_content.top() - kMargin);
        if (m_content.right() > kMinimumWidth)
            right = up(m_content.right() + kMargin);
        if (m_content.bottom() > kMinimumHeight)
            bottom = up(m_content.bottom() + kMargin);
    }
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

double fitZoom(const QRectF& area, const QSizeF& view, double minZoom, double maxZoom)
{
    const double width = view.width() - 2 * kFitMargin;
    const double height = view.height() - 2 * kFitMargin;
    if (width <= 0 || height <= 0)
        return minZoom;
    // A point or a line is measured as one unit across, so it shows at the largest zoom.
    const double zoom = std::min(width / std::max(area.width(), 1.0), height / std::max(area.height(), 1.0));
    return std::clamp(zoom, minZoom, maxZoom);
}
