#pragma once
// The clip of the main view: the start and end marks of the recording opened for playing (I, O,
// X and the right-click menu), drawn as a band with brackets on the position slider and the
// G-sensor chart, and "Export clip…", which exports the marked clip, or without marks the play
// list merged or the whole recording (clip_job.h), through its dialog (clip_export_dlg.h).
//
// Thread: user-interface thread only. Ownership: it owns the marks and the folder last used; the
// chart and the slider belong to the view and outlive it.

#include <QString>
#include <QStringList>
#include <functional>

#include "app/clip_export_dlg.h"
#include "app/clip_marks.h"
#include "app/trip_settings.h"

class QMenu;
class QWidget;

namespace zeb {

class CBitmapSlider;
class CVelaChart;

class clip_panel {
  public:
    explicit clip_panel(settings_files files) : m_files(std::move(files)) {}

    void Attach(CVelaChart* chart, CBitmapSlider* position);
    // Another recording is opened for playing (or none is): its marks are forgotten.
    void Forget();

    void SetStart(const clip_mark& mark);
    void SetEnd(const clip_mark& mark);
    void Clear();
    const clip_marks& marks() const { return m_marks; }

    // Adds the clip's entries with their keys: "Set clip start (I)", "Set clip end (O)" (enabled
    // when `canMark`), "Clear marks (X)" (while a mark is set) and "Export clip… (E)" (when
    // `canExport`); each calls `choose` with its command (key_commands.h).
    void FillMenu(QMenu& menu, bool canMark, bool canExport,
                  const std::function<void(int command)>& choose) const;

    // The dialog and the export of the job for `current` (the recording opened for playing) and
    // the play list, before `parent`.
    clip_outcome Export(QWidget* parent, const QString& current, const QStringList& playList);

  private:
    void Show();

    settings_files m_files;
    CVelaChart* m_chart = nullptr;
    CBitmapSlider* m_position = nullptr;
    clip_marks m_marks;
    QString m_folder;  // where the last clip went this session; empty: the settings' choice
};

}  // namespace zeb
