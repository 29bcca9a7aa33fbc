/*
 * The two-argument form takes section and file from the application object and passes them to the
 * four-argument form, which does the lookup.
 */
#include "lang/lang_string.h"

#include "lang/app_language.h"
#include "lang/ini_file_ex.h"

namespace zeb {

QString GetLangString(const QString& section, const QString& langFile, const QString& key,
                      const QString& defaultText) {
    if (section.isEmpty() || key.isEmpty())
        return QString();
    const QString value = CINIFileEx(langFile).GetString(section, key, defaultText);
    // GetString covers a missing key; this covers a key with nothing after its "=".
    return value.isEmpty() ? defaultText : value;
}

QString GetLangString(const QString& key, const QString& defaultText) {
    const app_language* app = app_language::Current();
    if (!app)
        return key.isEmpty() ? QString() : defaultText;
    return GetLangString(app->language(), app->langFile(), key, defaultText);
}

}  // namespace zeb
