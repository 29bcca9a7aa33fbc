#include "app/application.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include "app/main_frame.h"
#include "app/main_view.h"
#include "platform/locale.h"

namespace zeb {

app_environment app_environment::FromSystem() {
    app_environment environment;
    environment.englishLanguageName = EnglishLanguageName(SystemDefaultLocale());
    environment.programFolder = QCoreApplication::applicationDirPath();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        environment.screenArea = screen->availableGeometry();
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
//  8. the command line: main() reads it into the environment's start folder and file;
//  9. showing the main window: below.
bool C_vela_eye_player_exe_app::InitInstance() {
    // The English name of the system language, up to its first space, names the language section.
    SetLanguage(m_environment.englishLanguageName);
    // The language file lies beside the program.
    SetLangFile(m_environment.programFolder);
    // The frame, then the main view inside it; nothing here can fail.
    m_pMainWnd = std::make_unique<CMainFrame>();
    m_pMainWnd->PreCreateWindow(m_environment.screenArea);
    view_services services = view_services::FromSystem();
    services.programFolder = m_environment.programFolder;
    if (!services.programFolder.endsWith(u'/'))
        services.programFolder += u'/';
    services.startFolder = m_environment.startFolder;
    m_pMainWnd->CreateView(std::make_unique<C_vela_eye_player_exe_view>(
        m_pMainWnd.get(), C_vela_eye_player_exe_view::image_loader{}, std::move(services)));
    C_vela_eye_player_exe_view* view = m_pMainWnd->GetActiveView();
    view->OnInitialUpdate();
    m_pMainWnd->show();
    if (!m_environment.startFile.isEmpty()) {
        // Played once the event loop runs, as a double-click on its row would.
        QTimer::singleShot(0, view, [view, file = m_environment.startFile] {
            view->records().PlayListedFile(file);
        });
    }
    return true;
}

}  // namespace zeb
