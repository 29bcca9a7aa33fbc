// Where the map page comes from: the [Settings] MapPageUrl value of the language file, or the
// page beside the program.

#include "views/map_page_url.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "lang/app_language.h"

namespace zeb {
namespace {

// Each test gets its own temporary folder, which holds the language file and, as a mere path, the
// program folder. Neither that folder nor map.html is created, so the tests pin down the URL that
// comes back and not whether a page exists there.
class MapPageUrlTest : public testing::Test {
  protected:
    // Truncation lets a test call this repeatedly, each text replacing the last. The file closes
    // on return, so the text is on disk before MapPageUrl reads it. The fixed name matters to the
    // test that hands over only the folder.
    QString WriteLangFile(const QByteArray& text) {
        const QString path = m_dir.filePath(QStringLiteral("zeb_lang.ini"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        return path;
    }
    QString Program() const { return m_dir.filePath(QStringLiteral("program")); }
    QUrl Shipped() const { return QUrl::fromLocalFile(Program() + QStringLiteral("/map.html")); }

    QTemporaryDir m_dir;
};

TEST_F(MapPageUrlTest, ShippedPageWithoutAValue) {
    const QByteArray files[] = {
        "[English]\nMESSAGE_TITLE=ZEB Manager\n", "[Settings]\nMapPageUrl=\n",
        "[Settings]\nMapPageUrl=   \n",
        "[English]\nMapPageUrl=https://example.org/map.html\n",  // only [Settings] counts
    };
    for (const QByteArray& text : files) {
        EXPECT_EQ(MapPageUrl(WriteLangFile(text), Program()), Shipped()) << text.toStdString();
    }
    // A file that does not exist and an empty path give the same answer as a file without the
    // value.
    EXPECT_EQ(MapPageUrl(m_dir.filePath(QStringLiteral("missing.ini")), Program()), Shipped());
    EXPECT_EQ(MapPageUrl(QString(), Program()), Shipped());
}

TEST_F(MapPageUrlTest, ValueGivesThePage) {
    struct url_case {
        QByteArray value;
        QUrl url;
    };
    // A value with a scheme is taken as it stands, query included, while a bare path becomes a
    // file URL. A relative one starts at the program folder, not at the folder of the language
    // file one level up.
    const url_case cases[] = {
        {"https://maps.example.org/zeb/map.html?z=3",
         QUrl(QStringLiteral("https://maps.example.org/zeb/map.html?z=3"))},
        {"file:///srv/maps/map.html", QUrl(QStringLiteral("file:///srv/maps/map.html"))},
        {"/srv/maps/map.html", QUrl::fromLocalFile(QStringLiteral("/srv/maps/map.html"))},
        {"maps/other.html", QUrl::fromLocalFile(Program() + QStringLiteral("/maps/other.html"))},
    };
    for (const url_case& c : cases) {
        const QString file = WriteLangFile(
            "[English]\nMESSAGE_TITLE=ZEB Manager\n\n[Settings]\n"
            "MapPageUrl=" +
            c.value + "\n");
        EXPECT_EQ(MapPageUrl(file, Program()), c.url) << c.value.toStdString();
    }
}

TEST_F(MapPageUrlTest, SectionAndKeyIgnoreCase) {
    const QString file = WriteLangFile("[settings]\nmappageurl=http://localhost:8080/m.html\n");
    EXPECT_EQ(MapPageUrl(file, Program()), QUrl(QStringLiteral("http://localhost:8080/m.html")));
}

class test_language : public app_language {
  public:
    explicit test_language(const QString& folder) { SetLangFile(folder); }
};

TEST_F(MapPageUrlTest, ApplicationLanguageFileIsRead) {
    WriteLangFile("[Settings]\nMapPageUrl=https://example.org/a.html\n");
    {
        // The object has to outlive the call: MapPageUrl without arguments finds the language file
        // through it. The block ends its life before the second check.
        const test_language app(m_dir.path());
        EXPECT_EQ(MapPageUrl(), QUrl(QStringLiteral("https://example.org/a.html")));
    }
    // Without an application object: the page beside this program.
    EXPECT_EQ(
        MapPageUrl(),
        QUrl::fromLocalFile(
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("map.html"))));
}

}  // namespace
}  // namespace zeb
