// The search for the recorder's card over a fixed list of volumes.

#include <gtest/gtest.h>

#include "device/find_recorder_drive.h"
#include "platform/volumes.h"

namespace zeb {
namespace {

// The search takes no argument, so each row's volumes have to be put in place before the call. The
// answer is compared whole: finding the right volume but returning its root without the trailing
// separator would fail.
TEST(FindRecorderDrive, TakesTheFirstVolumeWhoseLabelNamesTheCard) {
    // Each volume is its root followed by its label. An expected nullopt means that no volume may
    // be taken.
    struct search_case {
        const char* what;
        std::vector<volume_info> volumes;
        std::optional<QString> expected;
    };
    // A label matches when it begins with "ZEB K2", ignoring ASCII case only: U+212A, which
    // Unicode case folding turns into k, must not match. The folder's own name counts only when
    // the label is empty. Root order decides between two cards, so E:/ wins although G:/ is listed
    // first.
    const search_case cases[] = {
        {"one other drive and the card on F",
         {{u"C:/"_qs, u"SYSTEM"_qs}, {u"F:/"_qs, u"ZEB K2"_qs}},
         u"F:/"_qs},
        {"two cards: the first in root order",
         {{u"G:/"_qs, u"ZEB K2"_qs}, {u"E:/"_qs, u"ZEB K2"_qs}, {u"C:/"_qs, u"OS"_qs}},
         u"E:/"_qs},
        {"lower-case label", {{u"/media/a/"_qs, u"zeb k2"_qs}}, u"/media/a/"_qs},
        {"mixed case with more after the name",
         {{u"/mnt/x/"_qs, u"Zeb K2 card"_qs}},
         u"/mnt/x/"_qs},
        {"a label sharing only the first characters",
         {{u"/media/u/"_qs, u"ZEBRA"_qs}},
         std::nullopt},
        {"the name cut short", {{u"/media/u/"_qs, u"ZEB K"_qs}}, std::nullopt},
        {"another model", {{u"/media/u/"_qs, u"ZEB K3"_qs}}, std::nullopt},
        {"no blank", {{u"/media/u/"_qs, u"ZEBK2"_qs}}, std::nullopt},
        {"a non-ASCII letter that folds to k is no k",
         {{u"/media/u/"_qs, u"ZEB \u212A2"_qs}},
         std::nullopt},
        {"empty label on an ordinary mount folder is skipped",
         {{u"/mnt/usb/"_qs, QString()}, {u"/run/media/zeb/"_qs, u"ZEB K2"_qs}},
         u"/run/media/zeb/"_qs},
        {"empty label, mount folder named after the card",
         {{u"/"_qs, QString()}, {u"/media/user/ZEB K2/"_qs, QString()}},
         u"/media/user/ZEB K2/"_qs},
        {"mount folder without the trailing separator",
         {{u"/media/user/zeb k2"_qs, QString()}},
         u"/media/user/zeb k2/"_qs},
        {"a label wins over the folder's name",
         {{u"/media/user/ZEB K2/"_qs, u"BACKUP"_qs}},
         std::nullopt},
        {"root with no label", {{u"/"_qs, QString()}}, std::nullopt},
        {"no volumes", {}, std::nullopt},
    };
    for (const search_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Lives for one iteration, so a row's list is gone before the next one is set.
        ScopedVolumeList volumes(c.volumes);
        EXPECT_EQ(FindRecorderDrive(), c.expected);
    }
}

}  // namespace
}  // namespace zeb
