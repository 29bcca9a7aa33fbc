// zeb-manager: the viewer and manager for the car recorder's record files.
//
// Usage: zeb-manager [FOLDER | FILE] (see command_line.h).

#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <cstdlib>

#include "app/application.h"
#include "app/command_line.h"
#include "recfile/safe_write.h"

namespace {

int Run(int argc, char* argv[]) {
    // The map pane's web view shares OpenGL contexts, which must be set before the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    // The desktop's name for the program: its menu entry gives the task bar its name and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.zebmanager.ZebManager"));
    application.setWindowIcon(QIcon::fromTheme(QStringLiteral("zeb-manager")));
    // The toolkit has taken its own options out of argv.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const zeb::command_line line = zeb::ParseCommandLine(arguments);
    for (const QString& problem : line.problems)
        std::fprintf(stderr, "%s\n", qPrintable(problem));
    zeb::app_environment environment = zeb::app_environment::FromSystem();
    environment.startFolder = line.folder;
    environment.startFile = line.file;
    // The frame, the view, its player and every engine thread end with `app`, before the
    // application object goes.
    zeb::C_vela_eye_player_exe_app app(std::move(environment));
    if (!app.InitInstance())
        return 1;
    return application.exec();
}

}  // namespace

int main(int argc, char* argv[]) {
    if (zeb::AsksForHelp(argc, argv)) {
        std::fputs(qPrintable(zeb::UsageText()), stdout);
        return 0;
    }
    // A backup or AVI conversion ended by Ctrl-C or a kill leaves no temporary file behind.
    zeb::remove_unfinished_files_on_signals();
    const int result = Run(argc, argv);
    // Everything of the program has been torn down in Run. The sound back end of Qt Multimedia
    // 6.4 tears itself down in an exit handler that can race its own PulseAudio thread and crash
    // after a clean exit, so the process ends here without running exit handlers.
    std::fflush(nullptr);
    std::_Exit(result);
}
