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

// The steps in order. Steps with no counterpart here:
//  - registering the common control classes: Qt's widgets need no registration;
//  - the framework's own start-up: done by the QApplication that main() makes first;
//  - initialising OLE: nothing uses it, so its failure message cannot occur;
//  - enabling control hosting for the map: main() sets the web view's shared OpenGL contexts,
//    which Qt needs before the QApplication exists;
//  - the document template: there is no document; the frame and the view are made directly;
//  - the command line: the program has no options of its own (Qt reads its own in QApplication).
bool C_vela_eye_player_exe_app::InitInstance() {
    // The English name of the system language, up to its first space, names the language section.
    SetLanguage(m_environment.englishLanguageName);
    // The language file lies beside the program.
    SetLangFile(m_environment.programFolder);
    // The frame, then the main view inside it.
    m_pMainWnd = std::make_unique<CMainFrame>();
    m_pMainWnd->PreCreateWindow(m_environment.screenSize);
    m_pMainWnd->CreateView();
    m_pMainWnd->show();
    return true;
}

}  // namespace zeb
