#include "app/c_vela_eye_player_exe_app.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include "app/main_frame.h"
#include "platform/locale.h"

namespace zeb {

app_environment app_environment::FromSystem() {
    app_environment environment;
    environment.englishLanguageName = EnglishLanguageName(SystemDefaultLocale());
    environment.programFolder = QCoreApplication::applicationDirPath();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        environment.screenSize = screen->size();
    }
    return environment;
}

C_vela_eye_player_exe_app::C_vela_eye_player_exe_app(app_environment environment)
    : m_environment(std::move(environment)) {}

C_vela_eye_player_exe_app::~C_vela_eye_player_exe_app() = default;

// Start-up in the order of the Windows program, each step with its counterpart here:
//  1. registering the common control classes: none, Qt's widgets need no registration;
//  2. the framework's own start-up: the QApplication that main() makes first;
//  3. initialising OLE: none, nothing uses it, so its failure message cannot occur;
//  4. hosting of controls for the map's web page: main() shares OpenGL contexts, which the web
//     view needs before the QApplication exists;
//  5. and 6. the language name and the language file: below;
//  7. the document template: none, there is no document; the frame and the view are made below;
//  8. the command line: none, the program has no options of its own (QApplication takes Qt's);
//  9. showing the main window: below.
bool C_vela_eye_player_exe_app::InitInstance() {
    // The English name of the system language, up to its first space, names the language section.
    SetLanguage(m_environment.englishLanguageName);
    // The language file lies beside the program.
    SetLangFile(m_environment.programFolder);
    // The frame, then the main view inside it; nothing here can fail.
    m_pMainWnd = std::make_unique<CMainFrame>();
    m_pMainWnd->PreCreateWindow(m_environment.screenSize);
    m_pMainWnd->CreateView();
    m_pMainWnd->show();
    return true;
}

}  // namespace zeb
