#pragma once
// The real main window for the window benchmarks, offscreen: made over a folder of recordings as
// the program makes it, shown, and pumped until what is measured has happened.
// Threads: the user-interface thread only.

#include <QCoreApplication>
#include <QLocale>
#include <QRect>
#include <QString>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/main_frame.h"
#include "app/main_view.h"

namespace zeb::bench {

// Runs the event loop until pred holds (true) or limit_seconds have passed (false).
inline bool pump_until(const std::function<bool()>& pred, double limit_seconds) {
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(limit_seconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// The services of a window listing `folder`, in a fixed locale.
inline view_services window_services(const std::filesystem::path& folder) {
    view_services services;
    services.programFolder = QString::fromStdString(folder.string() + "/");
    services.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    return services;
}

// A shown 1280 x 1024 main window with its view initialised.
class bench_window {
  public:
    explicit bench_window(const view_services& services) {
        m_frame.PreCreateWindow(QRect(0, 0, 1280, 1024));
        m_frame.CreateView(std::make_unique<C_vela_eye_player_exe_view>(
            &m_frame, C_vela_eye_player_exe_view::image_loader{}, services));
        m_view = m_frame.GetActiveView();
        m_view->OnInitialUpdate();
        m_frame.show();
    }
    C_vela_eye_player_exe_view* view() const { return m_view; }

  private:
    CMainFrame m_frame;
    C_vela_eye_player_exe_view* m_view = nullptr;
};

}  // namespace zeb::bench
