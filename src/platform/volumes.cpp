/*
 * Lists the mounted volumes sorted by root path, taken from Qt or from a fixed list that overrides
 * the system. Both sources pass through the same sort.
 */
#include "platform/volumes.h"

#include <QStorageInfo>
#include <algorithm>

namespace zeb {

namespace {

std::mutex g_fixedLock;  // guards g_fixed; a leaf lock
std::optional<std::vector<volume_info>> g_fixed;

void SortByRoot(std::vector<volume_info>& volumes) {
    std::stable_sort(volumes.begin(), volumes.end(),
                     [](const volume_info& a, const volume_info& b) {
                         return QString::compare(a.rootPath, b.rootPath, Qt::CaseSensitive) < 0;
                     });
}

std::vector<volume_info> SystemVolumes() {
    std::vector<volume_info> volumes;
    for (const QStorageInfo& storage : QStorageInfo::mountedVolumes()) {
        if (!storage.isValid() || !storage.isReady())
            continue;
        QString root = storage.rootPath();
        // Gives each root one form: "/media/card" becomes "/media/card/", while "/" stays as it
        // is.
        if (!root.endsWith(u'/'))
            root += u'/';
        volumes.push_back({root, storage.name()});
    }
    return volumes;
}

}  // namespace

std::vector<volume_info> MountedVolumes() {
    std::optional<std::vector<volume_info>> fixed;
    {
        // The list is copied under the lock, so the system query and the sort run without it.
        std::lock_guard lock(g_fixedLock);
        fixed = g_fixed;
    }
    // A fixed list that is empty still counts, and gives no volumes.
    std::vector<volume_info> volumes = fixed ? std::move(*fixed) : SystemVolumes();
    SortByRoot(volumes);
    return volumes;
}

ScopedVolumeList::ScopedVolumeList(std::vector<volume_info> fixed) {
    std::lock_guard lock(g_fixedLock);
    m_previous = std::move(g_fixed);
    g_fixed = std::move(fixed);
}

// Nested lists must be destroyed in reverse order of creation, or an outer one's list would come
// back too late.
ScopedVolumeList::~ScopedVolumeList() {
    std::lock_guard lock(g_fixedLock);
    g_fixed = std::move(m_previous);
}

}  // namespace zeb
