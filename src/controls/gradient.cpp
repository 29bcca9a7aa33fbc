/*
 * Paints a multi-colour gradient as a run of flat rectangles. Fill asks Bands for the colour steps
 * along the stretched length, then mirrors, shifts and rounds them to pixels. Bands sizes each
 * colour-to-colour segment through ShareOf and picks its number of steps with BandCount.
 */
#include "controls/gradient.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "controls/select.h"

namespace zeb {
namespace {

// Black to white differs by 255, so 100 pixels get 100 bands and 400 pixels get 255. The lower
// limit of 1 keeps a segment of equal colours visible.
int BandCount(const QColor& a, const QColor& b, double length) {
    const int diff = std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                               std::abs(a.blue() - b.blue())});
    const int pixels = std::max(1, static_cast<int>(std::ceil(length)));
    return std::clamp(diff, 1, pixels);
}

QColor Mix(const QColor& a, const QColor& b, double t) {
    auto lerp = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
    return QColor(lerp(a.red(), b.red()), lerp(a.green(), b.green()), lerp(a.blue(), b.blue()));
}

}  // namespace

CGradient::CGradient() {
    m_colors = {Qt::black, Qt::white};
}

void CGradient::SetColors(const std::vector<QColor>& colors, const std::vector<double>& shares) {
    m_colors = colors;
    // Three colours make two segments and so need two shares; another count leaves the list empty,
    // which ShareOf reads as equal parts.
    m_shares = shares.size() + 1 == colors.size() ? shares : std::vector<double>{};
}

// Needs at least two colours, as the segment count is a divisor. Shares 1 and 3 give 0.25 and
// 0.75; negative shares count as zero, and a total of zero falls back to equal parts.
double CGradient::ShareOf(size_t segment) const {
    const size_t segments = m_colors.size() - 1;
    if (m_shares.empty())
        return 1.0 / static_cast<double>(segments);
    double total = 0;
    for (double s : m_shares)
        total += std::max(0.0, s);
    if (total <= 0)
        return 1.0 / static_cast<double>(segments);
    return std::max(0.0, m_shares[segment]) / total;
}

std::vector<CGradient::band> CGradient::Bands(double length) const {
    std::vector<band> bands;
    if (m_colors.empty())
        return bands;
    if (m_colors.size() == 1) {
        bands.push_back({0, length, m_colors.front()});
        return bands;
    }
    double start = 0;
    for (size_t s = 0; s + 1 < m_colors.size(); ++s) {
        const double segment = length * ShareOf(s);
        const QColor& from = m_colors[s];
        const QColor& to = m_colors[s + 1];
        const int count = BandCount(from, to, segment);
        for (int i = 0; i < count; ++i) {
            // Dividing by count - 1 gives the first and last bands the exact end colours; a single
            // band takes the first colour and avoids a division by zero.
            const double t = count == 1 ? 0.0 : static_cast<double>(i) / (count - 1);
            bands.push_back(
                {start + segment * i / count, start + segment * (i + 1) / count, Mix(from, to, t)});
        }
        start += segment;
    }
    return bands;
}

void CGradient::Fill(QPainter& p, const QRect& extent, const QRect& clip, int offset) const {
    const QRect area = extent.intersected(clip);
    if (area.isEmpty())
        return;
    const bool horizontal =
        m_direction == direction::left_to_right || m_direction == direction::right_to_left;
    const bool backwards =
        m_direction == direction::right_to_left || m_direction == direction::bottom_to_top;
    const int extentLength = horizontal ? extent.width() : extent.height();
    const double length = extentLength * m_stretch;
    const std::vector<band> bands = Bands(length);

    CSelect keep(p);
    p.setClipRect(area, Qt::IntersectClip);
    p.setPen(Qt::NoPen);
    const int origin = horizontal ? extent.left() : extent.top();
    // With an offset the gradient repeats, so the shifted copy fills the gap it leaves.
    const double shift = length > 0 ? std::fmod(offset, length) : 0;
    // Offset 130 on a length of 100 gives shift 30, so copies start at -70 and 30 and together
    // cover 0 to 100. Without an offset one copy is enough.
    for (double base : {shift - length, shift}) {
        if (offset == 0 && base != 0)
            continue;
        for (const band& b : bands) {
            double from = base + b.start;
            double to = base + b.end;
            if (backwards) {
                // Mirrors the band within the extent: 0 to 10 of 100 becomes 90 to 100. The swap
                // keeps from below to.
                std::swap(from, to);
                from = extentLength - from;
                to = extentLength - to;
            }
            const int a = origin + static_cast<int>(std::lround(from));
            const int z = origin + static_cast<int>(std::lround(to));
            if (z <= a)
                continue;
            const QRect r = horizontal ? QRect(a, extent.top(), z - a, extent.height())
                                       : QRect(extent.left(), a, extent.width(), z - a);
            p.fillRect(r, b.color);
        }
    }
}

}  // namespace zeb
