/*
 * Keeps the clip's start and end marks and passes them to the slider and the chart after each
 * change. Every setter changes m_marks and then calls Show, which sends both marks out again, so
 * no caller updates a control by itself. Export turns the marks and the play list into a job,
 * reading the recordings' spans on a worker before ExportClipInteractively runs.
 */
#include "app/clip_panel.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QMenu>
#include <thread>

#include "app/key_commands.h"
#include "controls/bitmap_slider.h"
#include "lang/lang_string.h"
#include "views/c_vela_chart.h"

namespace zeb {

void clip_panel::Attach(CVelaChart* chart, CBitmapSlider* position) {
    m_chart = chart;
    m_position = position;
    // Marks set before the controls were attached are shown now; Show skips a control that is
    // still null.
    Show();
}

void clip_panel::Forget() {
    Clear();
}

void clip_panel::SetStart(const clip_mark& mark) {
    m_marks.SetStart(mark);
    Show();
}

void clip_panel::SetEnd(const clip_mark& mark) {
    m_marks.SetEnd(mark);
    Show();
}

void clip_panel::Clear() {
    m_marks.Clear();
    Show();
}

void clip_panel::Show() {
    std::optional<int64_t> start, end;
    if (m_marks.start())
        start = m_marks.start()->frame;
    if (m_marks.end())
        end = m_marks.end()->frame;
    if (m_position) {
        auto slider = [](const std::optional<int64_t>& f) {
            return f ? std::optional<int>(static_cast<int>(*f)) : std::nullopt;
        };
        m_position->SetClipMarks(slider(start), slider(end));
    }
    // Over the same count of frames as the chart's event marks.
    if (m_chart)
        m_chart->SetClipFrames(start, end, m_position ? m_position->GetRangeMax() : 0);
}

void clip_panel::FillMenu(QMenu& menu, bool canMark, bool canExport,
                          const std::function<void(int command)>& choose) const {
    auto add = [&](const QString& key, const QString& text, int command, bool enabled) {
        QAction* a = menu.addAction(GetLangString(key, text));
        a->setEnabled(enabled);
        // The action fires after this function may have returned, so it holds its own copy of
        // `choose`; with `menu` as context the connection ends with the menu.
        QObject::connect(a, &QAction::triggered, &menu, [choose, command] { choose(command); });
    };
    add(u"MENU_CLIP_START"_qs, u"Set clip start (I)"_qs, kClipStartCommand, canMark);
    add(u"MENU_CLIP_END"_qs, u"Set clip end (O)"_qs, kClipEndCommand, canMark);
    add(u"MENU_CLIP_CLEAR"_qs, u"Clear marks (X)"_qs, kClearMarksCommand, m_marks.any());
    add(u"MENU_CLIP_EXPORT"_qs, u"Export clip… (E)"_qs, kExportClipCommand, canExport);
}

namespace {

// The spans of the job's recordings, read on a thread of its own: the index searches of a
// damaged or slow file can read far. The window repaints meanwhile but takes no input.
std::vector<std::optional<recording_span>> ReadSpansAside(const QStringList& paths) {
    std::vector<std::string> files;
    for (const QString& path : paths)
        files.push_back(QFile::encodeName(path).toStdString());
    // Sized before the worker starts: it writes only into existing slots, and spans[i] belongs to
    // paths[i].
    std::vector<std::optional<recording_span>> spans(files.size());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QEventLoop loop;
    std::thread worker([&] {
        for (size_t i = 0; i < files.size(); ++i)
            spans[i] = ReadRecordingSpan(files[i]);
        // Queued, so a worker that finishes before exec() starts still ends the loop: the quit
        // waits in this thread's event queue. A direct quit at that point would be lost.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The worker uses files, spans and loop by reference, so it must have ended before they go.
    worker.join();
    QApplication::restoreOverrideCursor();
    return spans;
}

}  // namespace

clip_outcome clip_panel::Export(QWidget* parent, const QString& current,
                                const QStringList& playList) {
    // Chosen only while none is held; a folder already in m_folder is kept.
    if (m_folder.isEmpty())
        m_folder = ClipFolder(m_files);
    const auto spans = ReadSpansAside(ClipJobPaths(current, playList, m_marks));
    return ExportClipInteractively(parent, MakeClipJob(current, playList, m_marks, spans), m_folder,
                                   m_files);
}

}  // namespace zeb
