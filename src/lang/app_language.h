#pragma once
// The language settings of the one application object: the section of every language lookup
// (`m_szLanguage`, the English name of the system language cut at its first space) and the
// language file (`m_strLangFile`). C_vela_eye_player_exe_app derives from this class; it lives in
// the small zeb_lang library so that every GUI library can look texts up without depending on the
// main window.
//
// Thread safety: the values are set once during start-up, before any worker thread runs, and only
// read afterwards; Current() may be called from any thread.

#include <QString>

namespace zeb {

class app_language {
  public:
    app_language();
    virtual ~app_language();
    app_language(const app_language&) = delete;
    app_language& operator=(const app_language&) = delete;

    // The application object alive now, or null before it is made and after it is gone.
    static const app_language* Current();

    const QString& language() const { return m_szLanguage; }
    const QString& langFile() const { return m_strLangFile; }

  protected:
    // Start-up: the section is `englishLanguageName` up to its first space; the file is
    // "zeb_lang.ini" in `programFolder`, else in the installed data folder (FindDataFile).
    void SetLanguage(const QString& englishLanguageName);
    void SetLangFile(const QString& programFolder);

    QString m_szLanguage;
    QString m_strLangFile;
};

}  // namespace zeb
