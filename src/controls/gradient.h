#pragma once
// A multi-colour gradient drawn as bands of flat colour. Between two neighbouring colours the
// number of bands is the largest difference of their red, green and blue components (at most
// one band per pixel), so two equal colours give one flat band.

#include <QColor>
#include <QPainter>
#include <QRect>
#include <vector>

namespace zeb {

class CGradient {
  public:
    enum class direction { left_to_right, right_to_left, top_to_bottom, bottom_to_top };

    CGradient();
    virtual ~CGradient() = default;

    // Replaces the colours; without shares (or with a wrong count) the segments share the
    // length equally. Shares are relative weights of the colour-to-colour segments.
    void SetColors(const std::vector<QColor>& colors, const std::vector<double>& shares = {});
    const std::vector<QColor>& GetColors() const { return m_colors; }

    void SetDirection(direction d) { m_direction = d; }
    direction GetDirection() const { return m_direction; }
    // The gradient runs over stretch x the target length (1.0: exactly the target).
    void SetStretch(double stretch) { m_stretch = stretch > 0 ? stretch : 1.0; }
    double GetStretch() const { return m_stretch; }

    // Fills `clip` with the gradient laid over `extent` (the part of `extent` outside `clip`
    // is not painted); `offset` shifts the gradient along its direction, wrapping around.
    void Fill(QPainter& p, const QRect& extent, const QRect& clip, int offset = 0) const;
    void Fill(QPainter& p, const QRect& extent) const { Fill(p, extent, extent); }

  private:
    struct band {
        double start;  // in pixels from the gradient's origin
        double end;
        QColor color;
    };
    std::vector<band> Bands(double length) const;
    double ShareOf(size_t segment) const;

    std::vector<QColor> m_colors;
    std::vector<double> m_shares;  // one per segment, or empty for equal shares
    direction m_direction = direction::left_to_right;
    double m_stretch = 1.0;
};

}  // namespace zeb
