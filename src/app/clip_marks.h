#pragma once
// The clip marks of the recording opened for playing: where I and O put the start and the end of
// the clip that "Export clip…" writes, each at the picture on show (its frame in the position
// slider's list and its record timestamp). Setting a mark again moves it. A mark set on the other
// side of the other one swaps the two, so that the range always runs forwards; a mark set on the
// other's own frame replaces it (an empty range is never held). The view forgets the marks when
// another recording opens.
//
// Thread: user-interface thread only; a plain value, no Qt.

#include <cstdint>
#include <optional>

#include "export/clip_plan.h"

namespace zeb {

struct clip_mark {
    int64_t frame = 0;        // index in the position slider's frame list
    int64_t time_ms = 0;      // the frame's record timestamp, on the recording's own clock
    calendar_time date_time;  // of the frame's group
    bool operator==(const clip_mark&) const = default;
};

class clip_marks {
  public:
    void SetStart(const clip_mark& mark);
    void SetEnd(const clip_mark& mark);
    void Clear();

    const std::optional<clip_mark>& start() const { return m_start; }
    const std::optional<clip_mark>& end() const { return m_end; }
    bool any() const { return m_start || m_end; }

    // The range on the clip time line of this one recording, whose first usable index record
    // carries the timestamp `base_ms`: from the start mark (none: the beginning) to the end mark
    // (none: the end), the picture at the end mark itself no longer in it.
    exporting::clip_range Range(int64_t base_ms) const;

  private:
    std::optional<clip_mark> m_start, m_end;
};

}  // namespace zeb
