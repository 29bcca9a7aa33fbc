#pragma once
// The mounted volumes of the computer with their labels, in the order of their root paths (the
// drive letters' order where drives have letters). Tests replace the list with a fixed one.
//
// Thread safety: MountedVolumes may be called from any thread; a ScopedVolumeList is made and
// destroyed on one thread while no other thread reads the list.

#include <QString>
#include <mutex>
#include <optional>
#include <vector>

namespace zeb {

struct volume_info {
    QString rootPath;  // e.g. "/media/user/CARD/" or "E:/"
    QString label;     // volume label; empty when the volume has none
    bool operator==(const volume_info&) const = default;
};

// The volumes that are mounted and ready (or the fixed list a test installed), ordered by root
// path (ordinal comparison).
std::vector<volume_info> MountedVolumes();

// While it lives, MountedVolumes answers `fixed` (ordered by root path) instead of the system's
// volumes. Nested lists restore the one before them.
class ScopedVolumeList {
  public:
    explicit ScopedVolumeList(std::vector<volume_info> fixed);
    ~ScopedVolumeList();
    ScopedVolumeList(const ScopedVolumeList&) = delete;
    ScopedVolumeList& operator=(const ScopedVolumeList&) = delete;

  private:
    std::optional<std::vector<volume_info>> m_previous;
};

}  // namespace zeb
