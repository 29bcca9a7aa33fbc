// Which files the record list shows, in which order, and the texts of its rows.

#include "app/record_list.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>

namespace zeb {
namespace {

// Sets down, as literal input and expected result, how a recording's file name becomes a row of
// the list. The tests follow the name through its steps: the digit that ranks its group, the sort
// key, the split into type, date and time, and the texts made from those parts. BuildRecordRows is
// then run on a whole list of names, which shows whether the steps fit together, and the last test
// searches a real temporary folder. The locales are fixed constants, so the expected texts do not
// follow the machine's own language.
const QLocale kUs(QLocale::English, QLocale::UnitedStates);
const QLocale kGerman(QLocale::German, QLocale::Germany);
const QLocale kKorean(QLocale::Korean, QLocale::SouthKorea);

// A leading C gives 4 at once. Otherwise the fourth character decides: s gives 2, p gives 3 and
// anything else 1. "xp" giving 3 shows that the name need not start with EVT.
TEST(RecordNames, GroupDigitIsTestedInOrderAndExactly) {
    struct row {
        const char16_t* name;
        char16_t digit;
    };
    const row rows[] = {
        {u"C_250614-083005.cpd", u'4'},
        {u"Cxxs_250614-083005.cpd", u'4'},  // the C wins over the fourth character
        {u"c_250614-083005.cpd", u'1'},     // lower-case c is not the continuous group
        {u"EVTp_250614-094018.cpd", u'3'},
        {u"EVTs_250614-091240.cpd", u'2'},
        {u"EVTP_250614-094018.cpd", u'1'},  // compared without case conversion
        {u"EVTx_250614-094018.cpd", u'1'},
        {u"Es", u'2'},  // shorter than four: its last character
        {u"xp", u'3'},
        {u"", u'1'},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(QString::fromUtf16(r.name).toStdString());
        EXPECT_EQ(RecordGroupDigit(QString::fromUtf16(r.name)), QChar(r.digit));
    }
}

TEST(RecordNames, SortKeyIsTheDigitAndTheLastSeventeenCharacters) {
    // The last seventeen characters are the date (6), a dash, the time (6) and ".cpd" (4), so the
    // type drops out and keys of one group compare by recording time.
    EXPECT_EQ(RecordSortKey(u"4C_250614-083005.cpd"_qs), u"4250614-083005.cpd");
    EXPECT_EQ(RecordSortKey(u"2EVTs_250614-091240.cpd"_qs), u"2250614-091240.cpd");
    // A short name contributes its digit a second time.
    EXPECT_EQ(RecordSortKey(u"1a_b.cpd"_qs), u"11a_b.cpd");
}

TEST(RecordNames, SplitUsesTheFirstUnderscoreAndLeavesSettingsFilesOut) {
    // A second underscore shifts the fields: after the first one comes "s_250614-091240", whose
    // six characters "s_2506" are the date, the next one is skipped, and "4-0912" is the time.
    const auto parts = SplitRecordName(u"EVT_s_250614-091240.cpd"_qs);
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->type, u"EVT");
    EXPECT_EQ(parts->date, u"s_2506");
    EXPECT_EQ(parts->time, u"4-0912");
    const auto normal = SplitRecordName(u"C_250614-083005.cpd"_qs);
    ASSERT_TRUE(normal);
    EXPECT_EQ(normal->type, u"C");
    EXPECT_EQ(normal->date, u"250614");
    EXPECT_EQ(normal->time, u"083005");
    // SETUP.CPD has no underscore to split at. The others have CPD before it, in differing case,
    // and the last one also carries a full date and time, so those alone do not make a name a
    // recording.
    for (const char16_t* left_out :
         {u"SETUP.CPD", u"CPD_TIME.CPD", u"cpd_format.cpd", u"CpD_x_250614-083005.cpd"})
        EXPECT_FALSE(SplitRecordName(QString::fromUtf16(left_out)))
            << QString::fromUtf16(left_out).toStdString();
    // Fields are taken as far as the name reaches.
    const auto cut = SplitRecordName(u"C_2506"_qs);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->date, u"2506");
    EXPECT_EQ(cut->time, u"");
}

TEST(RecordNames, EventTypeFromTheFirstAndLastCharacterOfTheTypePart) {
    struct row {
        const char16_t* type;
        const char16_t* text;
    };
    // Here case does not matter, unlike in RecordGroupDigit: "c" is Continuous and "EVTP" is
    // Manual, though names starting so fall in group 1. The last character counts only after an E,
    // so "Xs" has no text.
    const row rows[] = {
        {u"C", u"Continuous"},
        {u"c", u"Continuous"},
        {u"Cxyz", u"Continuous"},
        {u"evs", u"Sensor"},
        {u"EVTs", u"Sensor"},
        {u"Ep", u"Manual"},
        {u"EVTP", u"Manual"},
        {u"E", u"Unknown"},
        {u"EVTx", u"Unknown"},
        {u"Xs", u""},
        {u"", u""},
    };
    for (const row& r : rows)
        EXPECT_EQ(EventTypeText(QString::fromUtf16(r.type)), QString::fromUtf16(r.text))
            << QString::fromUtf16(r.type).toStdString();
}

// Reading stops at the first character that is no digit. Without any digit the result is 0, not an
// error, so a caller cannot tell "xx" from "00".
TEST(RecordNames, NumbersAreReadLikeTheirDigits) {
    EXPECT_EQ(ReadLeadingInt(u"25"_qs), 25);
    EXPECT_EQ(ReadLeadingInt(u"07"_qs), 7);
    EXPECT_EQ(ReadLeadingInt(u" 7"_qs), 7);
    EXPECT_EQ(ReadLeadingInt(u"-3"_qs), -3);
    EXPECT_EQ(ReadLeadingInt(u"+4"_qs), 4);
    EXPECT_EQ(ReadLeadingInt(u"1x"_qs), 1);
    EXPECT_EQ(ReadLeadingInt(u"xx"_qs), 0);
    EXPECT_EQ(ReadLeadingInt(u""_qs), 0);
}

TEST(RecordRows, PicturesAreWidenedToFourDigitYearsAndTwoDigitHours) {
    EXPECT_EQ(RowPictures(kUs).date, u"M/d/yyyy");
    EXPECT_EQ(RowPictures(kUs).time, u"hh:mm:ss tt");
    EXPECT_EQ(RowPictures(kGerman).date, u"dd.MM.yyyy");
    EXPECT_EQ(RowPictures(kGerman).time, u"HH:mm:ss");
    // Already four digits: every "yy" is widened, the formatter prints the year once.
    const QLocale swedish(QLocale::Swedish, QLocale::Sweden);
    EXPECT_EQ(RowPictures(swedish).date, u"yyyyyyyy-MM-dd");
    const record_name_parts parts{u"C"_qs, u"250614"_qs, u"083005"_qs};
    EXPECT_EQ(RowDateText(parts, RowPictures(swedish), swedish), u"2025-06-14");
}

TEST(RecordRows, TextsInTwoLocales) {
    const record_name_parts parts{u"C"_qs, u"250614"_qs, u"153005"_qs};
    EXPECT_EQ(RowDateText(parts, RowPictures(kUs), kUs), u"6/14/2025");
    EXPECT_EQ(RowTimeText(parts, RowPictures(kUs), kUs), u"03:30:05 PM");
    EXPECT_EQ(RowDateText(parts, RowPictures(kGerman), kGerman), u"14.06.2025");
    EXPECT_EQ(RowTimeText(parts, RowPictures(kGerman), kGerman), u"15:30:05");
}

// The midnight hour: only a designator-first 12-hour picture changes, and only its hour.
TEST(RecordRows, MidnightHourShowsAsZeroOnlyAfterALeadingDesignator) {
    struct row {
        const char16_t* picture;
        const char16_t* time;
        const char16_t* text;
    };
    // A 12-hour clock writes midnight as 12. With locale and time unchanged, moving tt to the
    // front turns 12:05:09 into 00:05:09, so the start of the picture is what decides.
    const row rows[] = {
        {u"tt hh:mm:ss", u"000509", u"AM 00:05:09"},
        {u"tt hh:mm:ss", u"120509", u"PM 12:05:09"},  // noon keeps its 12
        {u"tt hh:mm:ss", u"010509", u"AM 01:05:09"},
        {u"HH:mm:ss", u"000509", u"00:05:09"},  // the minutes stay
        {u"hh:mm:ss tt", u"000509", u"12:05:09 AM"},
        {u"hh:mm:ss", u"000509", u"12:05:09"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(QString::fromUtf16(r.picture).toStdString());
        const record_name_parts parts{u"C"_qs, u"250614"_qs, QString::fromUtf16(r.time)};
        const row_pictures pictures{u"M/d/yyyy"_qs, QString::fromUtf16(r.picture)};
        EXPECT_EQ(RowTimeText(parts, pictures, kUs), QString::fromUtf16(r.text));
    }
    // The Korean clock is written designator first with its own separators.
    const record_name_parts midnight{u"C"_qs, u"250614"_qs, u"000509"_qs};
    // The AM text comes from the locale itself and the comparison ends at the hour, so the
    // separators Qt has for Korean do not matter.
    const QString korean = RowTimeText(midnight, RowPictures(kKorean), kKorean);
    EXPECT_TRUE(korean.startsWith(kKorean.amText() + u" 00"_qs)) << korean.toStdString();
}

TEST(RecordRows, OutOfRangeDatesAndTimesGiveEmptyTexts) {
    const record_name_parts parts{u"C"_qs, u"251332"_qs, u"250000"_qs};
    EXPECT_EQ(RowDateText(parts, RowPictures(kUs), kUs), u"");
    EXPECT_EQ(RowTimeText(parts, RowPictures(kUs), kUs), u"");
    // Letters read as 0, and 0 is in range: "ab" becomes the year 2000 and "xx" the hour 0, so
    // texts appear where month 13 or hour 25 gave none.
    const record_name_parts letters{u"C"_qs, u"ab0614"_qs, u"xx0000"_qs};
    EXPECT_EQ(RowDateText(letters, RowPictures(kGerman), kGerman), u"14.06.2000");
    EXPECT_EQ(RowTimeText(letters, RowPictures(kGerman), kGerman), u"00:00:00");
}

TEST(RecordRows, OrderIsByGroupThenRecordingTimeAndSettingsFilesAreLeftOut) {
    // In a scrambled search order.
    const QStringList found{u"C_250614-150002.cpd"_qs,    u"SETUP.CPD"_qs,
                            u"EVTp_250614-094018.cpd"_qs, u"C_250613-230000.cpd"_qs,
                            u"cpd_format.cpd"_qs,         u"EVTs_250614-091240.cpd"_qs,
                            u"norecord.cpd"_qs,           u"X_250614-080000.cpd"_qs,
                            u"EVTs_250601-120000.cpd"_qs, u"CPD_TIME.CPD"_qs};
    const std::vector<record_row> rows = BuildRecordRows(u"/card/"_qs, found, kGerman);
    std::vector<QString> paths;
    for (const record_row& r : rows)
        paths.push_back(r.path);
    // Groups run from 1 to 4: X, EVTs, EVTp, C. Within a group the older comes first, and the date
    // outweighs the time, so 23:00 on the 13th precedes 15:00 on the 14th.
    const std::vector<QString> expected{
        u"/card/X_250614-080000.cpd"_qs,    u"/card/EVTs_250601-120000.cpd"_qs,
        u"/card/EVTs_250614-091240.cpd"_qs, u"/card/EVTp_250614-094018.cpd"_qs,
        u"/card/C_250613-230000.cpd"_qs,    u"/card/C_250614-150002.cpd"_qs};
    EXPECT_EQ(paths, expected);
    // Must stop the test on a mismatch, because the lines below index up to rows[5].
    ASSERT_EQ(rows.size(), expected.size());
    // An unknown type such as X still gets a row, only with no event text.
    EXPECT_EQ(rows[0].event, u"");
    EXPECT_EQ(rows[1].event, u"Sensor");
    EXPECT_EQ(rows[1].date, u"01.06.2025");
    EXPECT_EQ(rows[1].time, u"12:00:00");
    EXPECT_EQ(rows[3].event, u"Manual");
    EXPECT_EQ(rows[5].event, u"Continuous");
    // The order does not depend on the order of the search.
    QStringList reversed = found;
    std::reverse(reversed.begin(), reversed.end());
    std::vector<QString> again;
    for (const record_row& r : BuildRecordRows(u"/card/"_qs, reversed, kGerman))
        again.push_back(r.path);
    EXPECT_EQ(again, expected);
}

TEST(RecordRows, ExchangeSortIsDescending) {
    std::vector<QString> entries{u"1a"_qs, u"3c"_qs, u"2b"_qs, u"4d"_qs, u"1e"_qs};
    ExchangeSortDescending(entries);
    const std::vector<QString> expected{u"4d"_qs, u"3c"_qs, u"2b"_qs, u"1e"_qs, u"1a"_qs};
    EXPECT_EQ(entries, expected);
}

TEST(RecordFolder, SearchFindsCpdFilesInAnyCaseAndNothingElse) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The upper-case ending must be found on a case-sensitive file system too, and .cpd.bak must
    // not pass for having .cpd inside it.
    for (const char* name : {"C_250614-083005.cpd", "EVTs_250614-091240.CPD", "notes.txt",
                             "C_250614-083005.cpd.bak", "SETUP.CPD"}) {
        QFile f(QDir(dir.path()).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"D_250614-083005.cpd"_qs));  // a folder is no file
    QStringList found = FindRecordCandidates(dir.path() + u'/');
    // The order of the search is not what is tested, so the names are sorted first. SETUP.CPD is
    // found here and dropped only when rows are built.
    found.sort();
    EXPECT_EQ(found, QStringList({u"C_250614-083005.cpd"_qs, u"EVTs_250614-091240.CPD"_qs,
                                  u"SETUP.CPD"_qs}));
    EXPECT_TRUE(FindRecordCandidates(dir.path() + u"/missing/"_qs).isEmpty());
}

}  // namespace
}  // namespace zeb
