#pragma once
// Flicker-free drawing: paint into an off-screen image of the target rectangle and copy it to
// the target in one draw when the helper goes out of scope. Callers draw in the target's
// coordinates. On a printer or picture device there is nothing to flicker: the helper hands
// out the target painter itself.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <optional>

namespace zeb {

class CMemDC {
  public:
    // How the off-screen image starts: filled with a colour, or transparent so that whatever
    // the target already shows stays where nothing is drawn (transparent controls).
    enum class start_with { fill, transparent };

    CMemDC(QPainter& target, const QRect& rect, start_with start = start_with::transparent,
           const QColor& fill = Qt::black);
    ~CMemDC();
    CMemDC(const CMemDC&) = delete;
    CMemDC& operator=(const CMemDC&) = delete;

    QPainter& painter() { return m_painter ? *m_painter : m_target; }
    bool is_direct() const { return !m_painter; }

  private:
    QPainter& m_target;
    QRect m_rect;
    QImage m_image;
    std::optional<QPainter> m_painter;  // empty when drawing straight to the target
};

}  // namespace zeb
