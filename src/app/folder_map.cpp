// The folder map: the routes of the listed recordings, read on a worker and drawn at once.

#include "app/folder_map.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QProgressDialog>
#include <string>
#include <utility>

#include "app/record_list_panel.h"
#include "engine/aligned_buffer.h"
#include "lang/lang_string.h"
#include "platform/dialogs.h"
#include "source/recording_route.h"
#include "source/scan_cache.h"
#include "views/map_script.h"
#include "views/map_view.h"

namespace zeb {

namespace {

// The progress window comes up only when the reading takes longer than this: a folder the cache
// holds draws without it.
constexpr int kProgressDelayMs = 400;
constexpr int kProgressSteps = 1000;

}  // namespace

folder_routes ReadFolderRoutes(const std::vector<QString>& paths,
                               const std::filesystem::path& cacheFolder,
                               const std::atomic<bool>& cancel,
                               const std::function<void(int permille)>& progress) {
    folder_routes out;
    scan_cache cache(cacheFolder);
    aligned_buffer window;  // allocated by the first scan, reused by the others
    std::vector<map_route> routes;
    const size_t n = paths.size();
    int reported = -1;
    auto report = [&](size_t files, double fraction) {
        if (!progress || n == 0)
            return;
        const auto permille = static_cast<int>((static_cast<double>(files) + fraction) *
                                               kProgressSteps / static_cast<double>(n));
        if (permille != reported) {
            reported = permille;
            progress(permille);
        }
    };
    for (size_t i = 0; i < n; ++i) {
        read_control control;
        control.cancel = &cancel;
        control.progress = [&report, i](int64_t done, int64_t total) {
            if (total > 0)
                report(i, static_cast<double>(done) / static_cast<double>(total));
        };
        const recording_route route = read_recording_route(
            QFile::encodeName(paths[i]).toStdString(), cache, window, &control);
        if (route.status == route_read_status::cancelled || cancel.load()) {
            out.cancelled = true;
            return out;
        }
        report(i + 1, 0);
        if (route.status != route_read_status::complete)
            continue;
        ++out.listed;
        if (!route.from_cache)
            ++out.scanned;
        std::vector<map_position> fixes =
            route.has_gps ? TrackFixes(route.route) : std::vector<map_position>{};
        if (fixes.empty())
            continue;  // no GPS, or never a fix: nothing to draw
        routes.push_back({QFileInfo(paths[i]).fileName(), std::move(fixes)});
        out.paths.push_back(paths[i]);
    }
    out.call = ShowRoutesCall(routes);
    return out;
}

folder_map::folder_map(QWidget* dialogParent, std::optional<std::filesystem::path> cacheFolder)
    : m_dialogParent(dialogParent),
      m_cacheFolder(cacheFolder ? std::move(*cacheFolder) : default_scan_cache_folder()) {}

folder_map::~folder_map() {
    Stop();
}

void folder_map::Attach(MapView* map, record_list_panel* records, std::function<void()> showMap) {
    m_map = map;
    m_records = records;
    m_showMap = std::move(showMap);
    // Queued: the play that a click starts runs a modal loop, which must not run inside the
    // page's report.
    connect(m_map, &MapView::routeClicked, this, &folder_map::OnRouteClicked, Qt::QueuedConnection);
}

void folder_map::Stop() {
    m_cancel = true;
    if (m_worker.joinable())
        m_worker.join();
    delete m_progress.data();
    if (m_map)
        disconnect(m_map, nullptr, this, nullptr);
    m_map = nullptr;
    m_records = nullptr;
    m_showMap = nullptr;
}

void folder_map::ShowFolderRoutes() {
    if (Busy() || !m_records || !m_map)
        return;
    const std::vector<QString> paths = m_records->recordPaths();
    m_cancel = false;
    // Not modal: the window goes on working meanwhile, and Cancel ends the run.
    auto* dialog = new QProgressDialog(
        GetLangString(u"FOLDER_MAP_READING"_qs, u"Reading the routes of the folder..."_qs),
        GetLangString(u"CANCEL"_qs, u"Cancel"_qs), 0, kProgressSteps, m_dialogParent);
    dialog->setWindowTitle(GetLangString(u"MESSAGE_TITLE"_qs, u"ZEB Manager"_qs));
    dialog->setWindowModality(Qt::NonModal);
    dialog->setMinimumDuration(kProgressDelayMs);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    connect(dialog, &QProgressDialog::canceled, this, [this] { m_cancel = true; });
    dialog->setValue(0);
    m_progress = dialog;
    m_worker = std::thread([this, paths, folder = m_cacheFolder] {
        folder_routes result = ReadFolderRoutes(paths, folder, m_cancel, [this](int permille) {
            QMetaObject::invokeMethod(
                this, [this, permille] { OnProgress(permille); }, Qt::QueuedConnection);
        });
        QMetaObject::invokeMethod(
            this, [this, r = std::move(result)] { OnFinished(r); }, Qt::QueuedConnection);
    });
}

void folder_map::OnProgress(int permille) {
    if (m_progress && !m_progress->wasCanceled())
        m_progress->setValue(permille);
}

void folder_map::OnFinished(folder_routes result) {
    if (m_worker.joinable())
        m_worker.join();  // it has posted its result: it is ending
    if (m_progress) {
        m_progress->hide();
        m_progress->deleteLater();
        m_progress = nullptr;
    }
    if (!m_records || !m_map)
        return;  // stopped meanwhile
    m_last = std::move(result);
    if (!m_last.cancelled) {
        const auto count = static_cast<int>(m_last.paths.size());
        if (count == 0) {
            Dialogs().ShowMessageBox(
                m_dialogParent,
                GetLangString(u"FOLDER_MAP_NO_ROUTE"_qs,
                              u"No recording of this folder has a GPS route."_qs),
                GetLangString(u"MESSAGE_TITLE"_qs, u"ZEB Manager"_qs), MB_ICONINFORMATION);
        } else {
            m_drawn = m_last.paths;
            m_map->ShowRoutesCallText(m_last.call, count);
            if (m_showMap)
                m_showMap();
        }
    }
    emit finished();
}

void folder_map::OnRouteClicked(int index) {
    // The index has been checked against the count sent; the list may have changed since.
    if (!m_records || index < 0 || static_cast<size_t>(index) >= m_drawn.size())
        return;
    m_records->PlayListedFile(m_drawn[static_cast<size_t>(index)]);
}

}  // namespace zeb
