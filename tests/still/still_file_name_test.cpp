// Names of stills: the proposed name and the numbered variants tried when a name is taken.

#include "display/still_file_name.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <set>

#include "common/calendar.h"
#include "display/still_image_save_file.h"
#include "still_test_support.h"

namespace zeb {
namespace {

using testing::scratch_folder;

// Checks how a still's name is built from a time, how a number is worked into it, and how
// FreeStillName picks the first candidate that is not taken. The tests go from pure string work,
// through a search over a made-up set of taken names, to real entries in a scratch folder. The
// last one uses up the numbered variants and hands the result to the writer, whose refusal to
// overwrite then protects the existing file.
TEST(StillFileName, proposedNameHasFourteenDigitsInTheFolder) {
    const calendar_time t = test_support::calendar_at(2024, 1, 31, 23, 5, 8);
    EXPECT_EQ(ProposedStillName(QStringLiteral("/home/u"), t),
              QStringLiteral("/home/u/20240131230508.jpg"));
    // The root already ends in a slash, so no second one may appear.
    EXPECT_EQ(ProposedStillName(QStringLiteral("/"), t), QStringLiteral("/20240131230508.jpg"));
}

TEST(StillFileName, numberedVariantsChangeOnlyTheFileName) {
    const struct {
        const char* given;
        int number;
        const char* expected;
    } cases[] = {
        {"/d/a.jpg", 1, "/d/a_001.jpg"},
        {"/d/x.jpeg", 0, "/d/x._000.jpeg"},  // four characters cut, extension from the dot
        {"/d/shot.BMP", 12, "/d/shot_012.BMP"},
        {"/my.photos/a.jpg", 0, "/my.photos/a_000.jpg"},  // a dot in the folder
        {"/my.photos/snap", 0, "/my.photos/snap_000"},    // no dot in the name
        {"/d/a.b", 0, "/d/a_000.b"},                      // shorter than four characters
        {"/d/ab", 998, "/d/ab_998"},
        {"a.jpg", 5, "a_005.jpg"},  // no folder
        {"/d/.jpg", 0, "/d/_000.jpg"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NumberedStillName(QString::fromUtf8(c.given), c.number),
                  QString::fromUtf8(c.expected))
            << c.given;
    }
}

TEST(StillFileName, freeNameIsTheFirstNotTaken) {
    const std::set<QString> taken = {QStringLiteral("/d/a.jpg"), QStringLiteral("/d/a_000.jpg")};
    const auto isTaken = [&](const QString& n) { return taken.count(n) > 0; };
    EXPECT_EQ(FreeStillName(QStringLiteral("/d/a.jpg"), isTaken), QStringLiteral("/d/a_001.jpg"));
    EXPECT_EQ(FreeStillName(QStringLiteral("/d/b.jpg"), isTaken), QStringLiteral("/d/b.jpg"));
    // A number already in the name is not counted up: a_000.jpg is taken, so its own first variant
    // is a_000_000.jpg.
    EXPECT_EQ(FreeStillName(QStringLiteral("/d/a_000.jpg"), isTaken),
              QStringLiteral("/d/a_000_000.jpg"));
}

// The file closes on return, so the content is on disk before the name search starts. A failed
// ASSERT leaves only this helper; the calling test goes on.
void Touch(const QString& path, const QByteArray& content) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(content);
}

TEST(StillFileName, onTheFileSystemEveryKindOfEntryCountsAsTaken) {
    scratch_folder dir;
    Touch(dir.file("a.jpg"), "x");
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("a_000.jpg")));
    // A check that follows links reports a dangling one as absent, so the search has to look at
    // the entry itself to get on to a_002.
    ASSERT_EQ(::symlink("/nonexistent", dir.file("a_001.jpg").toLocal8Bit().constData()), 0);
    EXPECT_EQ(FreeStillName(dir.file("a.jpg")), dir.file("a_002.jpg"));
}

TEST(StillFileName, allNamesTakenGivesFalseAndChangesNothing) {
    scratch_folder dir;
    const QString given = dir.file("full.jpg");
    Touch(given, "given");
    // Each variant holds its own number, so the loop after the save can tell which one was
    // touched.
    for (int n = 0; n < kStillNumberedNames; ++n)
        Touch(NumberedStillName(given, n), QByteArray::number(n));
    const QString chosen = FreeStillName(given);
    EXPECT_EQ(chosen, given);
    c_still_image_save_file writer;
    // 48 bytes are right for 4 x 4 pixels, so the refusal comes from the name and not from the
    // arguments.
    const std::vector<uint8_t> data(4 * 4 * 3, 0x80);
    EXPECT_FALSE(writer.save(chosen, data.data(), int(data.size()), 4, 4, 70));
    EXPECT_EQ(testing::ReadAll(given), QByteArray("given"));
    for (int n = 0; n < kStillNumberedNames; ++n)
        ASSERT_EQ(testing::ReadAll(NumberedStillName(given, n)), QByteArray::number(n)) << n;
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), kStillNumberedNames + 1);
}

}  // namespace
}  // namespace zeb
