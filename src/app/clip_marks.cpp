/*
 * Keeps the two marks in running order however they are set, and converts them to the microsecond
 * range of an export.
 */
#include "app/clip_marks.h"

#include <algorithm>
#include <utility>

namespace zeb {

void clip_marks::SetStart(const clip_mark& mark) {
    m_start = mark;
    if (m_end && m_end->frame == mark.frame)
        m_end.reset();
    else if (m_end && m_end->frame < mark.frame)
        std::swap(m_start, m_end);
}

void clip_marks::SetEnd(const clip_mark& mark) {
    m_end = mark;
    if (m_start && m_start->frame == mark.frame)
        m_start.reset();
    else if (m_start && m_start->frame > mark.frame)
        std::swap(m_start, m_end);
}

void clip_marks::Clear() {
    m_start.reset();
    m_end.reset();
}

exporting::clip_range clip_marks::Range(int64_t base_ms) const {
    // A missing mark leaves its default in place. A mark earlier than base_ms counts as 0; 15000
    // with base_ms 5000 gives 10000000.
    exporting::clip_range range;
    if (m_start)
        range.from_us = std::max<int64_t>(0, m_start->time_ms - base_ms) * 1000;
    if (m_end)
        range.to_us = std::max<int64_t>(0, m_end->time_ms - base_ms) * 1000;
    return range;
}

}  // namespace zeb
