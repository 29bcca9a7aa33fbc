/*
 * Spreads one recording's trip glance over the widgets of the main view and answers from the kept
 * copy afterwards. Apply stores the glance, gives the curve and event frames to the chart and the
 * marks to the slider, and builds the tooltip; the event lookups and the menu then read the stored
 * events. Attach comes first, since a widget still null is passed over and gets nothing later.
 */
#include "app/trip_panel.h"

#include <QAction>
#include <QMenu>
#include <QTreeWidget>
#include <utility>

#include "app/record_list_panel.h"
#include "controls/bitmap_slider.h"
#include "lang/lang_string.h"
#include "views/c_vela_chart.h"

namespace zeb {

void trip_panel::Attach(CVelaChart* chart, CBitmapSlider* position,
                        const record_list_panel* records) {
    m_chart = chart;
    m_position = position;
    m_records = records;
    m_speedShown = SpeedCurveShown(m_files);
    if (m_chart)
        m_chart->SetSpeedShown(m_speedShown);
}

void trip_panel::Apply(const QString& path, trip_glance glance) {
    m_glance = std::move(glance);
    // Noted before the curve is moved out to the chart below, after which the glance no longer
    // tells whether there were speeds; FillMenu needs it.
    m_hasSpeeds = !m_glance.speedKmh.empty();
    // The slider's maximum serves as the frame count, so its range must already be that of this
    // file.
    const int64_t frames = m_position ? m_position->GetRangeMax() : 0;
    std::vector<int64_t> eventFrames;
    std::vector<int> marks;
    for (const g_event& e : m_glance.events) {
        eventFrames.push_back(e.peak_frame);
        marks.push_back(static_cast<int>(e.peak_frame));
    }
    // Stays empty for an empty path, which clears the chart's tooltip.
    QString tip;
    if (!path.isEmpty()) {
        tip = SummaryText(m_glance.summary);
        tip += u'\n' + GetLangString(u"TRIP_EVENTS"_qs, u"G-sensor events"_qs) +
               QString::asprintf(" : %zu", m_glance.events.size());
    }
    if (m_chart) {
        m_chart->SetSpeedCurve(std::exchange(m_glance.speedKmh, {}));
        m_chart->SetEventFrames(std::move(eventFrames), frames);
        m_chart->setToolTip(tip);
    }
    if (m_position)
        m_position->SetMarks(std::move(marks));
    QTreeWidget* list = m_records ? m_records->recordList() : nullptr;
    if (list && !path.isEmpty()) {
        const auto& paths = m_records->recordPaths();
        // Rows and paths are paired by index; a path listed twice gets the tooltip on both rows.
        for (size_t i = 0; i < paths.size(); ++i) {
            QTreeWidgetItem* row = list->topLevelItem(static_cast<int>(i));
            if (paths[i] != path || !row)
                continue;
            for (int c = 0; c < list->columnCount(); ++c)
                row->setToolTip(c, tip);
        }
    }
}

bool trip_panel::ToggleSpeed() {
    m_speedShown = !m_speedShown;
    if (m_chart)
        m_chart->SetSpeedShown(m_speedShown);
    // The new state holds for this session even when keeping it fails.
    return SetSpeedCurveShown(m_files, m_speedShown);
}

std::optional<int64_t> trip_panel::NextEventFrame(int64_t frame) const {
    const int i = next_event(m_glance.events, frame);
    if (i < 0)
        return std::nullopt;
    return m_glance.events[static_cast<size_t>(i)].peak_frame;
}

std::optional<int64_t> trip_panel::PreviousEventFrame(int64_t frame) const {
    const int i = previous_event(m_glance.events, frame);
    if (i < 0)
        return std::nullopt;
    return m_glance.events[static_cast<size_t>(i)].peak_frame;
}

void trip_panel::FillMenu(QMenu& menu, const std::function<void(int64_t)>& seek) {
    QAction* speed = menu.addAction(GetLangString(u"MENU_SPEED_CURVE"_qs, u"Speed curve (S)"_qs));
    speed->setCheckable(true);
    speed->setChecked(m_speedShown);
    speed->setEnabled(m_hasSpeeds);
    QObject::connect(speed, &QAction::triggered, &menu, [this] { ToggleSpeed(); });
    menu.addSeparator();
    if (m_glance.events.empty()) {
        menu.addAction(GetLangString(u"MENU_NO_EVENTS"_qs, u"No G-sensor events"_qs))
            ->setEnabled(false);
        return;
    }
    for (const g_event& e : m_glance.events) {
        QAction* a = menu.addAction(EventText(m_glance, e));
        const int64_t frame = e.peak_frame;
        // Seek and frame are captured by value, so the entry does not depend on the stored events
        // after the menu is filled.
        QObject::connect(a, &QAction::triggered, &menu, [seek, frame] { seek(frame); });
    }
}

}  // namespace zeb
