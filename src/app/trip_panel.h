#pragma once
// The trip at a glance in the main view: the speed curve on the chart (shown or hidden, the
// choice kept by trip_settings.h), the G-sensor events marked on the chart and the position
// slider, the lookups of the event keys, the right-click menu, and the summary as the tooltip of
// the chart and of the opened file's row.
//
// Thread: user-interface thread only. Ownership: it owns the opened file's glance; the chart,
// the slider and the list belong to the view and outlive it.

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include "app/trip_glance.h"
#include "app/trip_settings.h"

class QMenu;

namespace zeb {

class CBitmapSlider;
class CVelaChart;
class record_list_panel;

class trip_panel {
  public:
    trip_panel(settings_files files) : m_files(std::move(files)) {}

    // The chart, the slider and the list, once the view has made them; the speed curve takes
    // the kept choice.
    void Attach(CVelaChart* chart, CBitmapSlider* position, const record_list_panel* records);
    // The glance of the file just opened for playing (`path`); an empty glance forgets it. Its
    // speeds are handed to the chart (millions of values for a long recording, not copied):
    // glance() keeps them only without a chart.
    void Apply(const QString& path, trip_glance glance);
    const trip_glance& glance() const { return m_glance; }

    // Hides or shows the speed curve and keeps the choice; false when it could not be kept.
    bool ToggleSpeed();
    bool speedShown() const { return m_speedShown; }

    // The frame of the next / previous event after / before `frame`; none at the ends.
    std::optional<int64_t> NextEventFrame(int64_t frame) const;
    std::optional<int64_t> PreviousEventFrame(int64_t frame) const;

    // Fills the right-click menu: the speed curve's switch, then each event with its time,
    // which calls seek with its frame.
    void FillMenu(QMenu& menu, const std::function<void(int64_t)>& seek);

  private:
    settings_files m_files;
    CVelaChart* m_chart = nullptr;
    CBitmapSlider* m_position = nullptr;
    const record_list_panel* m_records = nullptr;
    trip_glance m_glance;
    bool m_hasSpeeds = false;  // the glance had GPS speeds
    bool m_speedShown = true;
};

}  // namespace zeb
