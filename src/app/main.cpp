// zeb-manager: the viewer and manager for the car recorder's record files.

#include <QApplication>

#include "app/c_vela_eye_player_exe_app.h"

int main(int argc, char* argv[]) {
    // The map pane's web view shares OpenGL contexts, which must be set before the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    zeb::C_vela_eye_player_exe_app app(zeb::app_environment::FromSystem());
    if (!app.InitInstance())
        return 1;
    return application.exec();
}
