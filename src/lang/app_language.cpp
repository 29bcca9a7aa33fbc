/*
 * Publishes the application object through one atomic pointer and fills in the section name and
 * file path that text lookups use.
 */
#include "lang/app_language.h"

#include "platform/data_files.h"

#include <QDir>
#include <atomic>

namespace zeb {

namespace {
std::atomic<const app_language*> g_current{nullptr};
}  // namespace

app_language::app_language() {
    g_current.store(this);
}

app_language::~app_language() {
    const app_language* self = this;
    // Clears the pointer only while it still names this object, so a newer object stays published.
    g_current.compare_exchange_strong(self, nullptr);
}

const app_language* app_language::Current() {
    return g_current.load();
}

void app_language::SetLanguage(const QString& englishLanguageName) {
    // "Portuguese (Brazil)" becomes "Portuguese"; a name without a space is kept whole.
    const qsizetype space = englishLanguageName.indexOf(u' ');
    m_szLanguage = space < 0 ? englishLanguageName : englishLanguageName.left(space);
}

void app_language::SetLangFile(const QString& programFolder) {
    m_strLangFile = FindDataFileIn(QStringLiteral("zeb_lang.ini"), programFolder,
                                   InstalledDataFolder(programFolder));
}

}  // namespace zeb
