// The command line: a folder to list, a record file to play, and one line for anything else.

#include "app/command_line.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/gsensor_series.h"
#include "device/find_recorder_drive.h"
#include "recfile/telemetry_units.h"

namespace zeb {
namespace {

// Checks how program arguments turn into a folder, a file or a problem line, and how raw sensor
// bytes turn into thousandths of g. Before each fixture test a new temporary folder gets three
// empty files, so the paths given to ParseCommandLine really exist and can be compared with its
// result. The help tests also cover the raw argument array and compare the label quoted in the
// usage text with IsRecorderLabel. The last test needs no files and ties the series to the shared
// conversion.
class CommandLine : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        for (const char* name : {"C_250614-083005.cpd", "SETUP.CPD", "notes.txt"}) {
            QFile f(Path(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }
    QString Path(const char* name) const {
        return QDir(m_dir.path()).filePath(QString::fromLatin1(name));
    }
    // cleanPath drops a trailing slash, so exactly one is added here; the parsed folder has to
    // match this form character for character.
    QString Folder() const { return QDir::cleanPath(m_dir.path()) + u'/'; }
    QTemporaryDir m_dir;
};

TEST_F(CommandLine, NothingGivenListsTheProgramsFolder) {
    const command_line line = ParseCommandLine({});
    EXPECT_FALSE(line.help);
    EXPECT_TRUE(line.folder.isEmpty());
    EXPECT_TRUE(line.file.isEmpty());
    EXPECT_TRUE(line.problems.isEmpty());
}

TEST_F(CommandLine, AFolderIsListed) {
    // Three spellings of one folder, plain, with a slash and with "/.", must give the same string.
    for (const QString& given : {m_dir.path(), m_dir.path() + u'/', m_dir.path() + u"/."_qs}) {
        const command_line line = ParseCommandLine({given});
        EXPECT_EQ(line.folder, Folder()) << given.toStdString();
        EXPECT_TRUE(line.file.isEmpty());
        EXPECT_TRUE(line.problems.isEmpty());
    }
}

TEST_F(CommandLine, ARecordFileIsListedWithItsFolderAndPlayed) {
    const command_line line = ParseCommandLine({Path("C_250614-083005.cpd")});
    EXPECT_EQ(line.folder, Folder());
    EXPECT_EQ(line.file, QDir::cleanPath(Path("C_250614-083005.cpd")));
    EXPECT_TRUE(line.problems.isEmpty());
}

TEST_F(CommandLine, AnythingElseIsOneLineAndTheUsualListing) {
    struct row {
        QStringList arguments;
        const char* says;
    };
    // SETUP.CPD and notes.txt exist on disk, so they are refused as files of the wrong kind, while
    // missing.cpd fails because nothing is there.
    const row rows[] = {
        {{Path("missing.cpd")}, "no such file or folder"},
        {{Path("SETUP.CPD")}, "not a record file"},
        {{Path("notes.txt")}, "not a record file"},
        {{u"--fullscreen"_qs}, "unknown option --fullscreen"},
        {{m_dir.path(), m_dir.path()}, "only one folder or file"},
    };
    for (const row& r : rows) {
        const command_line line = ParseCommandLine(r.arguments);
        // Must be an ASSERT: problems[0] is read next and would be out of range on an empty list.
        ASSERT_EQ(line.problems.size(), 1) << r.says;
        EXPECT_TRUE(line.problems[0].contains(QString::fromLatin1(r.says)))
            << line.problems[0].toStdString();
        EXPECT_FALSE(line.problems[0].contains(u'\n'));
        EXPECT_TRUE(line.file.isEmpty());
    }
    // The folder of a valid first path is kept when a second one is refused.
    EXPECT_EQ(ParseCommandLine({m_dir.path(), m_dir.path()}).folder, Folder());
}

TEST_F(CommandLine, HelpIsAskedForBeforeTheToolkitStarts) {
    char program[] = "zeb-manager";
    char help[] = "--help";
    char shortHelp[] = "-h";
    char folder[] = "/tmp";
    // The option stands after a folder, so looking at the first argument alone would miss it. The
    // count passed below leaves out the closing nullptr.
    char* withHelp[] = {program, folder, help, nullptr};
    char* withShort[] = {program, shortHelp, nullptr};
    char* without[] = {program, folder, nullptr};
    EXPECT_TRUE(AsksForHelp(3, withHelp));
    EXPECT_TRUE(AsksForHelp(2, withShort));
    EXPECT_FALSE(AsksForHelp(2, without));
    EXPECT_TRUE(ParseCommandLine({u"--help"_qs}).help);
    EXPECT_TRUE(UsageText().startsWith(u"Usage: zeb-manager [FOLDER | FILE]"));
}

// The help says how the recorder's card is found: the quoted name is exactly the label prefix
// the search takes, and a mount folder stands in for a missing label.
TEST(CommandLineHelp, NamesTheCardsLabelPrefix) {
    const QString usage = UsageText();
    const qsizetype open = usage.indexOf(u'"');
    const qsizetype close = usage.indexOf(u'"', open + 1);
    // indexOf gives -1 when no quote is found, so these two checks keep mid() from cutting at a
    // meaningless place.
    ASSERT_GT(open, 0) << qPrintable(usage);
    ASSERT_GT(close, open) << qPrintable(usage);
    // With quotes at 10 and 15 this is mid(11, 4), the four characters between them.
    const QString prefix = usage.mid(open + 1, close - open - 1);
    EXPECT_TRUE(IsRecorderLabel(prefix)) << qPrintable(prefix);
    // Letter case doesn't matter, and further text may follow the prefix.
    EXPECT_TRUE(IsRecorderLabel(prefix.toLower() + u" CARD"_qs));
    EXPECT_FALSE(IsRecorderLabel(prefix.chopped(1))) << "the whole prefix is needed";
    EXPECT_TRUE(usage.contains(u"label"_qs));
    EXPECT_TRUE(usage.contains(u"/media/USER/"_qs + prefix));
}

TEST(GSensorSeries, RawBytesBecomeThousandthsOfG) {
    // Bytes are signed steps of 16: 0x80 is -128 and gives -2048, 0xFF is -1 and gives -16, 0x3E
    // is 62 and gives 992.
    const gsensor_series s = GSensorSeriesOf({0x80, 0x7F, 0xFF, 0x00}, {0x10, 0xF0, 0x01, 0x3E},
                                             {0x3E, 0x3E, 0x3E, 0x3E});
    ASSERT_EQ(s.size(), 4u);
    const double x[] = {-2048, 2032, -16, 0}, y[] = {256, -256, 16, 992};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(s.MilliGX(i), x[i]) << i;
        EXPECT_EQ(s.MilliGY(i), y[i]) << i;
        EXPECT_EQ(s.MilliGZ(i), 992) << i;
    }
    // Lists of different lengths give as many values as the shortest.
    const gsensor_series cut = GSensorSeriesOf({1, 2, 3}, {1, 2}, {1, 2, 3});
    EXPECT_EQ(cut.size(), 2u);
    // z came in with three values, so the stored list itself is cut, not just the reported size.
    EXPECT_EQ(cut.z.size(), 2u);
    EXPECT_EQ(GSensorSeriesOf({}, {}, {}).size(), 0u);
    // Every byte as the overlay and the report read it, and as the chart scales it.
    std::vector<uint8_t> every(256);
    // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop.
    for (int raw = 0; raw < 256; ++raw)
        every[static_cast<size_t>(raw)] = static_cast<uint8_t>(raw);
    const gsensor_series all = GSensorSeriesOf(every, every, every);
    for (int raw = 0; raw < 256; ++raw) {
        EXPECT_EQ(all.MilliGX(static_cast<size_t>(raw)), GRawToMilliG(raw)) << raw;
        // Raw 200 is -56 as a signed byte, so both sides must agree on -56 steps.
        EXPECT_EQ(static_cast<int8_t>(raw) * kMilliGPerStep, GRawToMilliG(raw)) << raw;
    }
}

}  // namespace
}  // namespace zeb
