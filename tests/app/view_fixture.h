#pragma once
// A started main window over a folder of generator recordings, for the view's tests: the frame
// with a view whose program folder is that folder, the US locale for the row texts, no sound
// device, and scripted dialogs.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/main_frame.h"
#include "app/main_view.h"
#include "common/calendar.h"
#include "controls/ui_track_look_button.h"
#include "cpd_generator.h"
#include "platform/dialogs.h"
#include "platform/scripted_dialogs.h"

namespace zeb::testing {

inline calendar_time StartAt(int day, int hour, int minute, int second) {
    return test_support::calendar_at(2025, 6, day, hour, minute, second);
}

// Runs the event loop until pred holds; false when it still does not after the limit (a hang
// guard, never a measurement).
inline bool PumpUntil(const std::function<bool()>& pred,
                      std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

inline void Pump() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

class view_fixture : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString Folder() const { return QDir::cleanPath(m_dir.path()) + u'/'; }

    // Writes a recording into the folder under the recorder's name for `kind` and `start`.
    QString Write(char kind, const calendar_time& start, gen::recording_plan plan) {
        plan.start = start;
        const std::string name = gen::recorder_file_name(kind, start);
        const QString path = Folder() + QString::fromStdString(name);
        std::string error;
        EXPECT_TRUE(gen::write_recording(path.toStdString(), plan, nullptr, &error)) << error;
        return path;
    }
    QString Write(char kind, const calendar_time& start, int groups = 3, int frames = 10,
                  int rate = 10) {
        return Write(kind, start, gen::simple_plan(groups, frames, rate));
    }
    // A file of the folder with any bytes, e.g. a settings file.
    void Touch(const QString& name, const QByteArray& bytes = QByteArray("x")) {
        QFile f(Folder() + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Starts the window over the folder.
    void Start() {
        view_services services;
        services.programFolder = Folder();
        services.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        services.scanCacheFolder = m_scanCache;
        m_frame = std::make_unique<CMainFrame>();
        m_frame->PreCreateWindow(QRect(0, 0, 1280, 1024));
        m_frame->CreateView(std::make_unique<C_vela_eye_player_exe_view>(
            m_frame.get(), C_vela_eye_player_exe_view::image_loader{}, services));
        m_view = m_frame->GetActiveView();
        m_view->OnInitialUpdate();
        m_frame->show();
        Pump();
    }

    void TearDown() override {
        m_frame.reset();
        Pump();
    }

    QTreeWidget* List() const { return m_view->records().recordList(); }
    int Rows() const { return List()->topLevelItemCount(); }
    int RowOf(const QString& path) const {
        const auto& paths = m_view->records().recordPaths();
        for (size_t i = 0; i < paths.size(); ++i) {
            if (paths[i] == path)
                return static_cast<int>(i);
        }
        return -1;
    }
    void Select(int row) {
        List()->setCurrentItem(List()->topLevelItem(row));
        Pump();
    }
    void DoubleClick(int row) {
        QTreeWidgetItem* item = List()->topLevelItem(row);
        List()->setCurrentItem(item);
        // On the date text, right of the check box; the first click of the two selects.
        const QPoint at = List()->visualItemRect(item).center() - QPoint(100, 0);
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, at);
        Pump();
        QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, at);
        Pump();
    }
    void Tick(int row, bool on) {
        List()->topLevelItem(row)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
        Pump();
    }
    // A click on a skinned button as the user makes it (a disabled button takes none).
    void Click(int id) {
        CUITrackLookButton* b = m_view->controls().button(id);
        ASSERT_NE(b, nullptr) << id;
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        Pump();
    }

    QTemporaryDir m_dir;
    // The folder map's scan cache; none unless a test sets one before Start.
    std::optional<std::filesystem::path> m_scanCache = std::filesystem::path();
    ScriptedDialogs m_dialogs;
    ScopedDialogs m_scoped{m_dialogs};
    std::unique_ptr<CMainFrame> m_frame;
    C_vela_eye_player_exe_view* m_view = nullptr;
};

}  // namespace zeb::testing
