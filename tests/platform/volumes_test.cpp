/*
 * Checks that the mounted volume list is sorted by root path, and that nested scoped lists stand
 * in for the system's and give way in reverse order.
 */
#include "platform/volumes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <algorithm>

namespace zeb {
namespace {

TEST(Volumes, SystemVolumesAreOrderedByRootAndIncludeTheRoot) {
    const auto volumes = MountedVolumes();
    ASSERT_FALSE(volumes.empty());
    // A strict less-than lets equal neighbours pass, so duplicate roots would not fail here.
    EXPECT_TRUE(std::is_sorted(volumes.begin(), volumes.end(), [](const auto& a, const auto& b) {
        return QString::compare(a.rootPath, b.rootPath) < 0;
    }));
    const QString root = QDir::rootPath();
    EXPECT_TRUE(std::any_of(volumes.begin(), volumes.end(),
                            [&](const volume_info& v) { return v.rootPath == root; }));
    for (const auto& v : volumes)
        EXPECT_TRUE(v.rootPath.endsWith(u'/')) << v.rootPath.toStdString();
}

TEST(Volumes, FixedListsReplaceAndRestore) {
    const auto system = MountedVolumes();
    {
        // Given F before C, so the match with sorted below shows that fixed lists are ordered too.
        ScopedVolumeList outer({{u"F:/"_qs, u"ZEB K2"_qs}, {u"C:/"_qs, u"SYSTEM"_qs}});
        const std::vector<volume_info> sorted = {{u"C:/"_qs, u"SYSTEM"_qs},
                                                 {u"F:/"_qs, u"ZEB K2"_qs}};
        EXPECT_EQ(MountedVolumes(), sorted);
        {
            // An empty list still replaces the outer one; it does not mean falling back to the
            // system's volumes.
            ScopedVolumeList empty({});
            EXPECT_TRUE(MountedVolumes().empty());
        }
        EXPECT_EQ(MountedVolumes(), sorted);
    }
    EXPECT_EQ(MountedVolumes().size(), system.size());
}

}  // namespace
}  // namespace zeb
