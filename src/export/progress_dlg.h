#pragma once
// The small modal window in front of the main window while a long job runs on a worker thread:
// one skinned progress bar with a percentage text. Frameless, topmost and application-modal;
// Enter, Escape and the close command leave it open: only WM_PROGRESS_DONE closes it.
//
// Running a worker under it (user-interface thread):
//
//     CProgressDlg dlg(CProgressDlg::kModeExport, mainWindow);
//     dlg.m_files = ...;                       // inputs, fixed before the run
//     dlg.m_target_folder = ...;
//     dlg.DoModal([&](CProgressDlg& d) {       // runs on the worker thread
//         for (...) {
//             d.PostCaption(...);              // the window text
//             d.PostProgress(WM_PROGRESS_SAVE, done, total);
//         }
//         d.PostProgress(WM_PROGRESS_DONE, 0, 0);  // last use of `d`
//     });
//     // the worker has ended here; read what it left in variables the lambda captured
//
// The G-sensor loading runs the same way in kModeLoadGSensor with m_view set, posting
// WM_PROGRESS_LOAD (i, n) as it goes; the bar then reads "Loading n%...".
//
// Thread contract: DoModal starts the worker once the dialog is shown and its modal loop runs, so
// no message is posted before the window exists, and returns after the dialog has closed and the
// worker thread has been joined; everything the worker wrote is then visible to the caller. The
// worker may read the public input members (nobody changes them during the run) and call only
// the Post* functions, which post to the dialog's event queue and never touch a widget. A worker
// that returns (or throws) without posting WM_PROGRESS_DONE gets it posted for it, so the dialog
// cannot stay open for ever.

#include <QDialog>
#include <QFont>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "controls/progress_ctrl_x.h"
#include "export/progress_messages.h"

class QFrame;

namespace zeb {

class CProgressDlg : public QDialog {
    Q_OBJECT

  public:
    // What the dialog stands in front of; it chooses the first window text.
    enum progress_mode : int {
        kModeExport = 0,       // backup copy or AVI conversion: " AVI Converting..."
        kModeLoadGSensor = 1,  // the G-sensor loading: " G-Sensor Value Loading..."
    };
    static constexpr int kProgressControl = 849;

    using worker = std::function<void(CProgressDlg& dlg)>;

    explicit CProgressDlg(progress_mode mode, QWidget* parent = nullptr);
    ~CProgressDlg() override;

    // Runs `work` on a worker thread under the modal dialog (see the contract above); once per
    // dialog. Returns QDialog::Accepted.
    int DoModal(worker work);

    // Worker side, any thread: post a progress message (WM_PROGRESS_SAVE, WM_PROGRESS_LOAD with
    // done and total; WM_PROGRESS_DONE with 0, 0). 64-bit amounts are scaled down together when
    // they do not fit a message parameter, so the shown share stays right.
    void PostProgress(int message, uint64_t done, uint64_t total);
    // Worker side, any thread: the dialog's window text, set when the dialog handles it (in order
    // with the progress messages posted before and after).
    void PostCaption(const QString& text);

    progress_mode mode() const { return m_mode; }
    const CProgressCtrlX& bar() const { return *m_progress; }

    // Inputs of the export workers and the G-sensor worker; see the contract above.
    std::vector<QString> m_files;  // full paths, in list order
    QString m_target_folder;       // absolute path of an existing folder
    QWidget* m_view = nullptr;     // the main view, for the G-sensor worker

  protected:
    void customEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  public slots:
    // Closing is reserved to WM_PROGRESS_DONE: these do nothing before it has arrived.
    void done(int result) override;
    void accept() override;
    void reject() override;

  private:
    // constructed -> (shown) running -> (WM_PROGRESS_DONE) closing -> closed
    enum class state { constructed, running, closing, closed };

    void StyleBar();
    void StartWorker();
    void OnProgress(int message, uintptr_t done, intptr_t total);
    void OnDone();

    CProgressCtrlX* m_progress = nullptr;  // the bar (control 849), owned by its frame
    QFrame* m_edge = nullptr;              // the bar's sunken static edge
    progress_mode m_mode;
    QFont m_font;                        // the bar's text font
    state m_state = state::constructed;  // user-interface thread only
    worker m_work;
    std::thread m_thread;
    std::atomic<bool> m_donePosted{false};  // set by whichever thread posts WM_PROGRESS_DONE
};

}  // namespace zeb
