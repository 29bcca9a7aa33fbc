/*
 * Checks how a text is looked up in an INI-style language file by language section and key, with
 * the caller's default as the usual fallback. Each fixture test has its own temporary program
 * folder: it writes zeb_lang.ini there and starts an application, whose language name picks the
 * section and whose folder gives the file. The lookups then go through a free function that
 * depends on that running application. The last test runs with no application at all.
 */
#include "lang/lang_string.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <thread>
#include <vector>

#include "app/application.h"
#include "app/main_frame.h"
#include "platform/locale.h"

namespace zeb {
namespace {

// An application started in a temporary program folder with the given system language name.
class LangString : public testing::Test {
  protected:
    // A second call in one test must follow m_app.reset(): make_unique builds the new application
    // before the old one is released, so two would otherwise exist at once.
    void Start(const QString& languageName) {
        m_app = std::make_unique<C_vela_eye_player_exe_app>(
            app_environment{languageName, m_folder.path(), QRect(0, 0, 1280, 1024), {}, {}});
        ASSERT_TRUE(m_app->InitInstance());
    }
    // Replaces the whole file; the QFile closes on return, so the bytes are on disk before the
    // next lookup.
    void WriteLangFile(const QByteArray& bytes) {
        QFile file(QDir(m_folder.path()).filePath(u"zeb_lang.ini"_qs));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    // Declared before m_app so that it is destroyed after it: the folder outlives the application
    // that uses it.
    QTemporaryDir m_folder;
    std::unique_ptr<C_vela_eye_player_exe_app> m_app;
};

TEST_F(LangString, LanguageNameIsCutAtItsFirstSpace) {
    WriteLangFile("[Norwegian]\nFILE_LIST=Filliste\n[Chinese]\nFILE_LIST=Chinese list\n");
    Start(u"Norwegian Bokmal"_qs);
    EXPECT_EQ(m_app->language(), u"Norwegian");
    EXPECT_EQ(GetLangString(u"FILE_LIST"_qs, u"File List"_qs), u"Filliste");
    m_app.reset();
    Start(u"Chinese (Simplified)"_qs);
    EXPECT_EQ(m_app->language(), u"Chinese");
    EXPECT_EQ(GetLangString(u"FILE_LIST"_qs, u"File List"_qs), u"Chinese list");
    m_app.reset();
    // A Swiss German system reads the German texts.
    WriteLangFile("[German]\nFILE_LIST=Dateiliste\n");
    Start(EnglishLanguageName(QLocale(QLocale::SwissGerman)));
    EXPECT_EQ(m_app->language(), u"German");
    EXPECT_EQ(GetLangString(u"FILE_LIST"_qs, u"File List"_qs), u"Dateiliste");
}

TEST_F(LangString, LanguageFileLiesInTheProgramFolder) {
    Start(u"English"_qs);
    EXPECT_EQ(m_app->langFile(), QDir(m_folder.path()).filePath(u"zeb_lang.ini"_qs));
}

// The default comes back unchanged, leading space included: the same key gives two different texts
// when its callers pass two different defaults.
TEST_F(LangString, WithoutLanguageFileEveryTextIsItsDefault) {
    Start(u"English"_qs);
    EXPECT_EQ(GetLangString(u"FILE_LIST"_qs, u"File List"_qs), u"File List");
    EXPECT_EQ(GetLangString(u"AVI_CONVERT"_qs, u" AVI Converting..."_qs), u" AVI Converting...");
    EXPECT_EQ(GetLangString(u"AVI_CONVERT"_qs, u"AVI Converting..."_qs), u"AVI Converting...");
}

// An entry with an empty value counts as missing, a value of 300 characters is cut to 260, and the
// case of a key does not matter. An empty or null key gives an empty text, neither the default nor
// the value of the line that starts with "=".
TEST_F(LangString, LookupRules) {
    const QString longValue(300, u'x');
    WriteLangFile(
        "[English]\n"
        "EMPTY=\n"
        "LONG=" +
        longValue.toUtf8() +
        "\n"
        "DATE=Datum\n"
        "=no key\n");
    Start(u"English"_qs);
    EXPECT_EQ(GetLangString(u"EMPTY"_qs, u"Default"_qs), u"Default");
    EXPECT_EQ(GetLangString(u"LONG"_qs, u"Default"_qs), QString(260, u'x'));
    EXPECT_EQ(GetLangString(u"date"_qs, u"Date"_qs), u"Datum");
    EXPECT_EQ(GetLangString(u"MISSING"_qs, u"Default"_qs), u"Default");
    EXPECT_EQ(GetLangString(QString(), u"Default"_qs), u"");
    EXPECT_EQ(GetLangString(u""_qs, u"Default"_qs), u"");
    // An empty section is treated like an empty key.
    EXPECT_EQ(GetLangString(QString(), m_app->langFile(), u"DATE"_qs, u"Date"_qs), u"");
}

TEST_F(LangString, Utf16AndUtf8Files) {
    const QString korean = QString::fromUtf8("\xED\x8C\x8C\xEC\x9D\xBC \xEB\xAA\xA9\xEB\xA1\x9D");
    const QString text = u"[Korean]\r\nFILE_LIST="_qs + korean + u"\r\n"_qs;
    Start(u"Korean"_qs);
    QStringEncoder le(QStringConverter::Utf16LE);
    QStringEncoder be(QStringConverter::Utf16BE);
    // The encoders write no byte order mark by themselves, so the marks are put in front by hand.
    // UTF-8 is tried both without and with its mark.
    const QByteArray files[] = {
        QByteArray("\xFF\xFE", 2) + QByteArray(le(text)),
        QByteArray("\xFE\xFF", 2) + QByteArray(be(text)),
        text.toUtf8(),
        QByteArray("\xEF\xBB\xBF") + text.toUtf8(),
    };
    for (const QByteArray& bytes : files) {
        WriteLangFile(bytes);  // a changed file counts at the next lookup
        EXPECT_EQ(GetLangString(u"FILE_LIST"_qs, u"File List"_qs), korean);
        // Emptying the file brings the default back, so a match in the next round cannot be left
        // over from the encoding before.
        WriteLangFile(QByteArray());
        EXPECT_EQ(GetLangString(u"FILE_LIST"_qs, u"File List"_qs), u"File List");
    }
}

TEST_F(LangString, WorkerThreadsGetTheirOwnCopies) {
    WriteLangFile("[English]\nCOPY_FILE=Copying...\nAVI_CONVERT=Converting...\n");
    Start(u"English"_qs);
    std::vector<std::thread> workers;
    // One counter per thread, so the workers need no lock; they are read only after all have been
    // joined.
    std::vector<int> wrong(4, 0);
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([w, &wrong] {
            for (int i = 0; i < 50; ++i) {
                // In the same round, neighbouring workers ask for different keys, so a result
                // buffer shared between threads would show up as the other key's text.
                const bool even = (w + i) % 2 == 0;
                const QString text = even ? GetLangString(u"COPY_FILE"_qs, u"x"_qs)
                                          : GetLangString(u"AVI_CONVERT"_qs, u"y"_qs);
                if (text != (even ? u"Copying..." : u"Converting..."))
                    ++wrong[w];
            }
        });
    }
    for (auto& t : workers)
        t.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

// A plain TEST without the fixture, so no application has been started here; an empty key still
// gives an empty text rather than the default.
TEST(LangStringWithoutApplication, GivesTheDefault) {
    EXPECT_EQ(GetLangString(u"FILE_LIST"_qs, u"File List"_qs), u"File List");
    EXPECT_EQ(GetLangString(u""_qs, u"File List"_qs), u"");
}

}  // namespace
}  // namespace zeb
