/*
 * Checks how ReadProfileString finds a value in an INI file, whatever the file's encoding, line
 * ends or damage. Each test writes raw bytes into a temporary folder through the fixture, then
 * looks up a section and key with "DEF" as the default. A result of "DEF" therefore means not
 * found, while an empty string means found but empty. The later tests cover input that must not be
 * read at all, such as folders, pipes, devices and files over the size limit.
 */
#include "platform/ini.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

namespace zeb {
namespace {

class IniFile : public testing::Test {
  protected:
    // Calls with the same name overwrite one file and return the same path, so a path from an
    // earlier call then leads to the new bytes. Pass another name to keep both.
    QString Write(const QByteArray& bytes, const QString& name = u"test.ini"_qs) {
        const QString path = m_dir.filePath(name);
        // Closed by its destructor on return, which flushes the bytes before the caller reads them
        // back.
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }
    static QByteArray Utf16(const QString& text, bool bigEndian) {
        QStringEncoder encoder(bigEndian ? QStringConverter::Utf16BE : QStringConverter::Utf16LE);
        // The encoder writes no byte order mark by default, so it is put in front by hand.
        const QByteArray mark = bigEndian ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
        return mark + QByteArray(encoder(text));
    }
    static QString Read(const QString& path, const QString& section, const QString& key) {
        return ReadProfileString(section, key, u"DEF"_qs, path);
    }

    QTemporaryDir m_dir;
};

const QString kKorean = QString::fromUtf8("\xED\x8C\x8C\xEC\x9D\xBC \xEB\xAA\xA9\xEB\xA1\x9D");

TEST_F(IniFile, EveryEncodingReadsTheSameValues) {
    const QString text =
        u"[English]\r\nFILE_LIST=File List\r\n[Korean]\r\nFILE_LIST="_qs + kKorean + u"\r\n"_qs;
    const QByteArray utf8 = text.toUtf8();
    // In order: UTF-8 without a mark, UTF-8 with one, then UTF-16 little and big endian with
    // theirs.
    const QByteArray files[] = {utf8, QByteArray("\xEF\xBB\xBF") + utf8, Utf16(text, false),
                                Utf16(text, true)};
    for (const QByteArray& bytes : files) {
        const QString path = Write(bytes);
        EXPECT_EQ(Read(path, u"English"_qs, u"FILE_LIST"_qs), u"File List");
        EXPECT_EQ(Read(path, u"Korean"_qs, u"FILE_LIST"_qs), kKorean);
        EXPECT_EQ(Read(path, u"German"_qs, u"FILE_LIST"_qs), u"DEF");
    }
}

TEST_F(IniFile, NamesMatchWithoutCaseAndBlanks) {
    const QString path = Write(
        "; comment=ignored\n"
        "  [ english ]  \n"
        "  file_list  =   File List   \n"
        "Empty=\n"
        "Quoted=\"  AVI Converting...\"\n"
        "Single=' x '\n"
        "Lonely=\"\n"
        "Very Low=Very Low\n"
        "no equals sign\n"
        "file_list=second\n"
        "[English]\n"
        "LATER=from the second section\n"
        "[Other]\n"
        "LATITUDE=other\n");
    // Blanks around the section, key and value are dropped, and the first of two equal keys wins
    // over "second".
    EXPECT_EQ(Read(path, u"ENGLISH"_qs, u"FILE_LIST"_qs), u"File List");
    EXPECT_EQ(Read(path, u"English"_qs, u"Empty"_qs), u"");
    // One matching pair of quotes is removed and the blanks inside are kept; a lone quote has no
    // partner and stays in the value.
    EXPECT_EQ(Read(path, u"English"_qs, u"Quoted"_qs), u"  AVI Converting...");
    EXPECT_EQ(Read(path, u"English"_qs, u"Single"_qs), u" x ");
    EXPECT_EQ(Read(path, u"English"_qs, u"Lonely"_qs), u"\"");
    EXPECT_EQ(Read(path, u"English"_qs, u"very low"_qs), u"Very Low");
    EXPECT_EQ(Read(path, u"English"_qs, u"no equals sign"_qs), u"DEF");
    // Only the first [English] counts: a later section of the same name is not read.
    EXPECT_EQ(Read(path, u"English"_qs, u"LATER"_qs), u"DEF");
    EXPECT_EQ(Read(path, u"English"_qs, u"LATITUDE"_qs), u"DEF");
    // The comment line holds an equals sign, yet what stands before it does not become a key.
    EXPECT_EQ(Read(path, u"English"_qs, u"; comment"_qs), u"DEF");
    EXPECT_EQ(Read(path, u""_qs, u"FILE_LIST"_qs), u"DEF");
    EXPECT_EQ(Read(path, u"English"_qs, u""_qs), u"DEF");
}

TEST_F(IniFile, LineEndsOfEveryKind) {
    // A lone CR, a lone LF, an empty line and CR LF all end lines here, and the last line has no
    // end at all.
    const QString path = Write("[A]\rONE=1\rTWO=2\n\nTHREE=3\r\nFOUR=4");
    EXPECT_EQ(Read(path, u"A"_qs, u"ONE"_qs), u"1");
    EXPECT_EQ(Read(path, u"A"_qs, u"TWO"_qs), u"2");
    EXPECT_EQ(Read(path, u"A"_qs, u"THREE"_qs), u"3");
    EXPECT_EQ(Read(path, u"A"_qs, u"FOUR"_qs), u"4");
}

TEST_F(IniFile, ValuesAndDefaultsAreCutAt260Characters) {
    const QString longValue(300, u'v');
    const QString path = Write(("[A]\nLONG=" + longValue + "\n").toUtf8());
    EXPECT_EQ(Read(path, u"A"_qs, u"LONG"_qs), QString(260, u'v'));
    EXPECT_EQ(ReadProfileString(u"A"_qs, u"MISSING"_qs, QString(300, u'd'), path),
              QString(260, u'd'));
    // A cut through a surrogate pair drops the lone half.
    const QString pairs =
        QString(259, u'a') + QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x98\x80");
    const QString pairPath = Write(("[A]\nPAIR=" + pairs).toUtf8(), u"pair.ini"_qs);
    EXPECT_EQ(Read(pairPath, u"A"_qs, u"PAIR"_qs), QString(259, u'a'));
}

TEST_F(IniFile, OddFilesGiveTheDefault) {
    QByteArray garbage;
    // The same bytes on every run: 7919 is odd, so each 256 steps go through all 256 byte values
    // once.
    for (int i = 0; i < 4096; ++i)
        garbage.append(char((i * 7919 + 13) & 0xFF));
    // The checks after the loop pick entries 3 to 6 by index, so new entries belong at the end.
    // Entries with a NUL inside give their length, since the array would otherwise stop at the
    // NUL.
    const QByteArray odd[] = {
        QByteArray(),
        QByteArray("\xFF\xFE", 2),
        QByteArray("\xFE\xFF\x00", 3),
        QByteArray("\xFF\xFE[\0A\0]\0\n\0K\0=\0v", 15),  // odd length: a half character
        QByteArray("[A\nK=v"),                           // header without its bracket
        QByteArray("K=v\n"),                             // key before any section
        QByteArray("[A]\nK\0=v\n", 9),                   // NUL in the key
        garbage,
        QByteArray(500000, 'x'),  // one long line
    };
    for (const QByteArray& bytes : odd) {
        const QString path = Write(bytes);
        EXPECT_LE(Read(path, u"A"_qs, u"K"_qs).size(), kProfileValueMax);
        EXPECT_EQ(Read(path, u"A"_qs, u"MISSING"_qs), u"DEF");
    }
    // Two mark bytes, then twelve that spell "[A]", a line end and "K=", then a single byte: the
    // key is found with nothing after it.
    EXPECT_EQ(Read(Write(odd[3]), u"A"_qs, u"K"_qs), u"");  // the half character is dropped
    EXPECT_EQ(Read(Write(odd[4]), u"A"_qs, u"K"_qs), u"v");
    EXPECT_EQ(Read(Write(odd[5]), u"A"_qs, u"K"_qs), u"DEF");
    EXPECT_EQ(Read(Write(odd[6]), u"A"_qs, u"K"_qs), u"DEF");
}

TEST_F(IniFile, PathsThatAreNoFileGiveTheDefault) {
    EXPECT_EQ(Read(m_dir.filePath(u"missing.ini"_qs), u"A"_qs, u"K"_qs), u"DEF");
    EXPECT_EQ(Read(m_dir.path(), u"A"_qs, u"K"_qs), u"DEF");
    EXPECT_EQ(Read(QString(), u"A"_qs, u"K"_qs), u"DEF");
    // A pipe would block an open for reading until a writer came; it is never opened.
    const QString fifo = m_dir.filePath(u"pipe.ini"_qs);
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(Read(fifo, u"A"_qs, u"K"_qs), u"DEF");
    // A device that never reaches an end, so reading it whole would not finish.
    EXPECT_EQ(Read(u"/dev/zero"_qs, u"A"_qs, u"K"_qs), u"DEF");
}

TEST_F(IniFile, FilesAboveTheLimitAreNotRead) {
    QByteArray big("[A]\nK=v\n");
    // Eight bytes of content plus the full limit is eight bytes too many; the second file is
    // filled to exactly the limit and must still be read.
    big.append(QByteArray(kProfileFileMax, ';'));
    EXPECT_EQ(Read(Write(big), u"A"_qs, u"K"_qs), u"DEF");
    QByteArray fits("[A]\nK=v\n");
    fits.append(QByteArray(kProfileFileMax - fits.size(), ';'));
    EXPECT_EQ(Read(Write(fits), u"A"_qs, u"K"_qs), u"v");
}

TEST_F(IniFile, SingleByteFileIsReadAsLatin1) {
    // 0xDC followed by "b" is not valid UTF-8, which leaves Latin-1. The literal is split because
    // "b" and "e" are hex digits and would be taken into the escape.
    const QString path = Write(
        "[German]\nAPPLY=\xDC"
        "bernehmen\n");
    EXPECT_EQ(Read(path, u"German"_qs, u"APPLY"_qs), QString::fromUtf8("\xC3\x9C"
                                                                       "bernehmen"));
}

}  // namespace
}  // namespace zeb
