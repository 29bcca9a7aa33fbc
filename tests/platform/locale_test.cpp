/*
 * Checks the path from a QLocale to a displayed date or time. Qt's format strings are first turned
 * into pictures, in which tt marks AM/PM and literal letters stand in single quotes. WidenYears
 * and WidenHours then lengthen the fields of a picture, and FormatDate and FormatTime fill it in
 * for a locale. The early tests take each step alone, one runs the conversion over every locale Qt
 * knows, and the last one chains the steps together.
 */
#include "platform/locale.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QTime>

#include "platform/date_time_format.h"

namespace zeb {
namespace {

const QLocale kUs(QLocale::English, QLocale::UnitedStates);
const QLocale kGerman(QLocale::German, QLocale::Germany);
const QLocale kKorean(QLocale::Korean, QLocale::SouthKorea);

TEST(LocalePictures, SystemPicturesOfSeveralLocales) {
    struct row {
        QLocale locale;
        const char* date;
        const char* time;
    };
    // The expected pictures follow from the locale data inside Qt, so a Qt with other data for one
    // of these locales can fail here without a change to the conversion.
    const row rows[] = {
        {kUs, "M/d/yy", "h:mm:ss tt"},
        {kGerman, "dd.MM.yy", "HH:mm:ss"},
        {QLocale(QLocale::Swedish, QLocale::Sweden), "yyyy-MM-dd", "HH:mm:ss"},
        {QLocale(QLocale::Spanish, QLocale::Spain), "d/M/yy", "H:mm:ss"},
        {QLocale(QLocale::Chinese, QLocale::China), "yyyy/M/d", "HH:mm:ss"},
        // Their time formats put a comma before the time zone.
        {QLocale(QLocale::Belarusian, QLocale::Belarus), "d.MM.yy", "HH:mm:ss"},
        {QLocale(QLocale::Albanian, QLocale::Albania), "d.M.yy", "h:mm:ss tt"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.locale.name().toStdString());
        EXPECT_EQ(ShortDatePicture(r.locale), QString::fromUtf8(r.date));
        EXPECT_EQ(TimePicture(r.locale), QString::fromUtf8(r.time));
    }
}

TEST(LocalePictures, QtFormatsBecomePictures) {
    struct row {
        const char* qt;
        const char* picture;
    };
    // Time formats: Qt's "h" is 24-hour unless AM/PM is shown; time zones and milliseconds go,
    // with the brackets and separators around them; letters of literal text are quoted.
    const row times[] = {
        {"h:mm:ss AP t", "h:mm:ss tt"},
        {"HH:mm:ss t", "HH:mm:ss"},
        {"H:mm:ss (t)", "H:mm:ss"},
        {"t HH:mm:ss", "HH:mm:ss"},
        {"h:mm:ss", "H:mm:ss"},
        {"hh:mm:ss.zzz", "HH:mm:ss"},
        {"AP h\xEC\x8B\x9C m\xEB\xB6\x84 s\xEC\xB4\x88 t",
         "tt h'\xEC\x8B\x9C 'm'\xEB\xB6\x84 's'\xEC\xB4\x88'"},
        {"HH 'h' mm 'min' ss 's' t", "HH' h 'mm' min 'ss' s'"},
        {"Bh:mm:ss [t]", "tth:mm:ss"},
        {"h:mm ap", "h:mm tt"},
        {"HH:mm:ss, t", "HH:mm:ss"},
        {"t, HH:mm:ss", "HH:mm:ss"},
    };
    for (const auto& r : times) {
        SCOPED_TRACE(r.qt);
        EXPECT_EQ(PictureFromQtTimeFormat(QString::fromUtf8(r.qt)), QString::fromUtf8(r.picture));
    }
    // Separators without letters stay bare, as in "yy. M. d.", but next to quoted text they are
    // drawn into the quotes, as the final dot of the fourth row is. A doubled quote inside literal
    // text stays doubled.
    const row dates[] = {
        {"d MMM yyyy", "d MMM yyyy"},
        {"dddd, d 'de' MMMM 'de' yyyy", "dddd, d' de 'MMMM' de 'yyyy"},
        {"yy. M. d.", "yy. M. d."},
        {"d.MM.yy '\xD0\xB3'.", "d.MM.yy' \xD0\xB3.'"},
        {"dd/MM/yyyy", "dd/MM/yyyy"},
        {"d 'o''clock'", "d' o''clock'"},
    };
    for (const auto& r : dates) {
        SCOPED_TRACE(r.qt);
        EXPECT_EQ(PictureFromQtDateFormat(QString::fromUtf8(r.qt)), QString::fromUtf8(r.picture));
    }
}

// The ASCII letters of a picture outside its quoted text.
QString UnquotedLetters(const QString& picture) {
    QString letters;
    bool quoted = false;
    for (QChar c : picture) {
        // A doubled quote flips the flag twice and so leaves it as it was, which is right for an
        // escaped quote inside literal text.
        if (c == u'\'')
            quoted = !quoted;
        // Letters beyond ASCII cannot be fields, so they are passed over even outside quotes.
        if (!quoted && c.unicode() < 128 && c.isLetter())
            letters += c;
    }
    return letters;
}

TEST(LocalePictures, EveryLocaleOfQtGivesPicturesOfKnownFields) {
    // Whatever Qt's data holds, a converted picture has only fields the formatter knows, and the
    // time picture shows hours, minutes and seconds.
    for (const QLocale& locale :
         QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyCountry)) {
        SCOPED_TRACE(locale.name().toStdString());
        const QString time = UnquotedLetters(TimePicture(locale));
        // A stray letter here would be a Qt code, such as a time zone, that the conversion failed
        // to remove or quote.
        for (QChar c : time)
            EXPECT_TRUE(QStringLiteral("hHmst").contains(c)) << time.toStdString();
        EXPECT_TRUE(time.contains(u'h') || time.contains(u'H')) << time.toStdString();
        EXPECT_TRUE(time.contains(u'm') && time.contains(u's')) << time.toStdString();
        const QString date = UnquotedLetters(ShortDatePicture(locale));
        for (QChar c : date)
            EXPECT_TRUE(QStringLiteral("dMyg").contains(c)) << date.toStdString();
        // Presence is tested, not order or count, because those differ between locales.
        EXPECT_TRUE(date.contains(u'd') && date.contains(u'M') && date.contains(u'y'))
            << date.toStdString();
    }
}

TEST(LocaleLanguage, EnglishNames) {
    EXPECT_EQ(EnglishLanguageName(kUs), u"English");
    EXPECT_EQ(EnglishLanguageName(kKorean), u"Korean");
    EXPECT_EQ(EnglishLanguageName(QLocale(QLocale::Japanese)), u"Japanese");
    // The country does not show in the name: German for Austria is plain "German".
    EXPECT_EQ(EnglishLanguageName(QLocale(QLocale::German, QLocale::Austria)), u"German");
    // Variants put the main language first and the variant in brackets, spelled in ASCII.
    EXPECT_EQ(EnglishLanguageName(QLocale(QLocale::NorwegianBokmal)), u"Norwegian (Bokmal)");
    EXPECT_EQ(EnglishLanguageName(QLocale(QLocale::SwissGerman)), u"German (Swiss)");
    EXPECT_EQ(EnglishLanguageName(QLocale(QLocale::LowGerman)), u"German (Low)");
    // The C locale has no language of its own and counts as English.
    EXPECT_EQ(EnglishLanguageName(QLocale::c()), u"English");
}

TEST(LocaleWidening, YearsAndHours) {
    // Each yy becomes yyyy, so four letters turn into eight and yyy into five (one pair widened,
    // one y left over).
    EXPECT_EQ(WidenYears(u"yyyy-MM-dd"_qs), u"yyyyyyyy-MM-dd");
    EXPECT_EQ(WidenYears(u"yy/MM/dd"_qs), u"yyyy/MM/dd");
    EXPECT_EQ(WidenYears(u"M/d/yy ddd"_qs), u"M/d/yyyy ddd");
    EXPECT_EQ(WidenYears(u"yyy"_qs), u"yyyyy");
    // Each lower-case h is doubled, so h gives hh and hh gives hhhh, while HH is left alone.
    EXPECT_EQ(WidenHours(u"HH:mm:ss"_qs), u"HH:mm:ss");
    EXPECT_EQ(WidenHours(u"tt h:mm:ss"_qs), u"tt hh:mm:ss");
    EXPECT_EQ(WidenHours(u"hh:mm:ss tt"_qs), u"hhhh:mm:ss tt");
    // Quoted text keeps its letters.
    EXPECT_EQ(WidenHours(u"HH' h 'mm"_qs), u"HH' h 'mm");
    EXPECT_EQ(WidenYears(u"'yy' yy"_qs), u"'yy' yyyy");
}

// The display path: widened system-style pictures formatted in two locales.
TEST(LocaleWidening, WidenedPicturesFormatInTwoLocales) {
    // Single-digit month, day, minute and second, so that missing zero padding would show.
    const QDate date(2024, 3, 7);
    const QTime afternoon(17, 4, 3);
    // Half past midnight: 00 on the 24-hour clock but 12 AM on the 12-hour one.
    const QTime morning(0, 30, 9);
    for (const QLocale& locale : {kUs, kKorean}) {
        SCOPED_TRACE(locale.name().toStdString());
        // The picture has eight y's after widening and must still print the year once, as 2024.
        EXPECT_EQ(FormatDate(WidenYears(u"yyyy-MM-dd"_qs), date, locale), u"2024-03-07");
        EXPECT_EQ(FormatDate(WidenYears(u"yy/MM/dd"_qs), date, locale), u"2024/03/07");
        EXPECT_EQ(FormatTime(WidenHours(u"HH:mm:ss"_qs), afternoon, locale), u"17:04:03");
        EXPECT_EQ(FormatTime(WidenHours(u"HH:mm:ss"_qs), morning, locale), u"00:30:09");
    }
    // 17 becomes 05 because the single h was widened to hh; the marker stands where tt does, in
    // the words of the locale.
    EXPECT_EQ(FormatTime(WidenHours(u"tt h:mm:ss"_qs), afternoon, kUs), u"PM 05:04:03");
    EXPECT_EQ(FormatTime(WidenHours(u"tt h:mm:ss"_qs), morning, kUs), u"AM 12:30:09");
    EXPECT_EQ(FormatTime(WidenHours(u"tt h:mm:ss"_qs), afternoon, kKorean),
              QString::fromUtf8("\xEC\x98\xA4\xED\x9B\x84 05:04:03"));  // "오후"
    EXPECT_EQ(FormatTime(WidenHours(u"tt h:mm:ss"_qs), morning, kKorean),
              QString::fromUtf8("\xEC\x98\xA4\xEC\xA0\x84 12:30:09"));  // "오전"
    // The system pictures themselves, widened.
    EXPECT_EQ(FormatDate(WidenYears(ShortDatePicture(kUs)), date, kUs), u"3/7/2024");
    EXPECT_EQ(FormatDate(WidenYears(ShortDatePicture(kGerman)), date, kGerman), u"07.03.2024");
    EXPECT_EQ(FormatTime(WidenHours(TimePicture(kUs)), afternoon, kUs), u"05:04:03 PM");
    EXPECT_EQ(FormatTime(WidenHours(TimePicture(kGerman)), afternoon, kGerman), u"17:04:03");
}

}  // namespace
}  // namespace zeb
