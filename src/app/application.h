#pragma once
// The application object: runs the start-up sequence and owns the main frame (which owns the main
// view). Made once in main() after the QApplication and destroyed before it; GetLangString reads
// its language settings (app_language) from any thread.

#include <QRect>
#include <QString>
#include <memory>

#include "lang/app_language.h"

namespace zeb {

class CMainFrame;

// What start-up reads from the system; tests give their own.
struct app_environment {
    QString englishLanguageName;  // of the system's default locale, e.g. "English"
    QString programFolder;        // folder of the running program
    QRect screenArea;             // available geometry of the primary screen, toolkit pixels
    QString startFolder;          // listed instead of programFolder when set (trailing "/")
    QString startFile;            // played at once when set (a file of startFolder)

    // The running system's: SystemDefaultLocale(), the application's folder, the primary screen.
    static app_environment FromSystem();
};

class C_vela_eye_player_exe_app : public app_language {
  public:
    explicit C_vela_eye_player_exe_app(app_environment environment);
    ~C_vela_eye_player_exe_app() override;

    // The start-up sequence; false ends the program.
    bool InitInstance();

    CMainFrame* GetMainWnd() const { return m_pMainWnd.get(); }
    // The program's folder, as given at start-up.
    const QString& programFolder() const { return m_environment.programFolder; }

  private:
    app_environment m_environment;
    std::unique_ptr<CMainFrame> m_pMainWnd;
};

}  // namespace zeb
