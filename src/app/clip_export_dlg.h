#pragma once
// The "Export clip…" dialog and the export it runs: the format (MP4 by default, or Matroska),
// whether the date, time, speed and position are drawn into the picture (off by default), and
// the output path, proposed from the clip's date, time and length in the folder last used, with
// a Save-as choice. Export asks before replacing an existing file, then runs export_clip on a
// worker thread under a progress dialog whose Cancel raises the export's stop flag (a stopped
// export leaves no file). A failure is shown with export_clip's message.
//
// Threads: the dialogs live on the user-interface thread; the worker runs export_clip only, and
// posts its progress to the progress dialog as queued calls. RunClipExport joins the worker
// before it returns, so nothing the worker uses outlives it.

#include <QDialog>
#include <QString>
#include <atomic>

#include "app/clip_job.h"
#include "app/trip_settings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zeb {

struct clip_choice {
    exporting::clip_format format = exporting::clip_format::mp4;
    bool burnIn = false;
    QString path;
};

class clip_export_dialog : public QDialog {
    Q_OBJECT

  public:
    // `folder`: where the proposed file goes (an absolute path).
    clip_export_dialog(const clip_job& job, const QString& folder, QWidget* parent = nullptr);

    clip_choice choice() const;

    // The parts, for tests.
    QComboBox* formatBox() const { return m_format; }
    QCheckBox* burnInBox() const { return m_burnIn; }
    QLineEdit* pathEdit() const { return m_path; }
    QPushButton* saveAsButton() const { return m_saveAs; }
    QPushButton* exportButton() const { return m_export; }
    QLabel* jobLabel() const { return m_what; }
    QLabel* notice() const { return m_notice; }

  private:
    void OnFormatChanged();
    void OnSaveAs();
    void OnExport();
    void UpdateNotice();

    clip_job m_job;
    QLabel* m_what = nullptr;
    QComboBox* m_format = nullptr;
    QCheckBox* m_burnIn = nullptr;
    QLineEdit* m_path = nullptr;
    QPushButton* m_saveAs = nullptr;
    QLabel* m_notice = nullptr;
    QPushButton* m_export = nullptr;
};

// Runs export_clip of `job` as chosen on a worker thread under a modal progress dialog before
// `parent`; returns once the worker has ended.
exporting::clip_result RunClipExport(QWidget* parent, const clip_job& job,
                                     const clip_choice& choice);

enum class clip_outcome { not_started, written, stopped, failed };

// The whole flow of the menu entry: the dialog, the export, the message of a failure or of the
// file written. `folder` is the folder last used (empty: none yet); it becomes that of the file
// written and is kept in the settings.
clip_outcome ExportClipInteractively(QWidget* parent, const clip_job& job, QString& folder,
                                     const settings_files& settings);

}  // namespace zeb
