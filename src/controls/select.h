#pragma once
// Puts a painter's pen, brush, font, clip and transform back when the scope ends, so that a
// helper can change them freely while drawing for its caller.

#include <QPainter>

namespace zeb {

class CSelect {
  public:
    explicit CSelect(QPainter& painter) : m_painter(painter) { m_painter.save(); }
    ~CSelect() { m_painter.restore(); }
    CSelect(const CSelect&) = delete;
    CSelect& operator=(const CSelect&) = delete;

  private:
    QPainter& m_painter;
};

}  // namespace zeb
