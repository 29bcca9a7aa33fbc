// Runs one backup of every listed recording (All Files..., Backup) into a folder, as a separate
// process, so a test can run it under limits of its own (a file-size limit) without touching the
// test program. With --avi first, it presses AVI Backup instead, with the real conversion.
// Prints each message box text on its own line ("MESSAGE <text>", newlines as "\n") and exits
// with the command's outcome.
//
// usage: backup_child [--avi] TARGET PROGRAM LANGFILE RECORDING...

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <vector>

#include "backup_driver.h"
#include "export/backup_command.h"
#include "platform/dialogs.h"
#include "platform/scripted_dialogs.h"

int main(int argc, char** argv) {
    const bool avi = argc > 1 && std::strcmp(argv[1], "--avi") == 0;
    const int first = avi ? 2 : 1;  // TARGET
    if (argc < first + 4) {
        std::fprintf(stderr, "usage: backup_child [--avi] TARGET PROGRAM LANGFILE RECORDING...\n");
        return 100;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    zeb::ScriptedDialogs dialogs;
    zeb::ScopedDialogs installed(dialogs);
    dialogs.QueueFolder(QString::fromLocal8Bit(argv[first]));

    zeb::backup_options options;
    options.program = {QString::fromLocal8Bit(argv[first + 1]),
                       QString::fromLocal8Bit(argv[first + 2])};
    if (avi)
        options.aviConverter = zeb::RealAviConverter();
    std::vector<QString> recordings;
    for (int i = first + 3; i < argc; ++i)
        recordings.push_back(QString::fromLocal8Bit(argv[i]));

    zeb::testing::AnswerBackupDialog(
        0, {avi ? zeb::CBackupDlg::kAviBackupButton : zeb::CBackupDlg::kBackupButton});
    const zeb::backup_run run = zeb::RunBackupCommand(nullptr, recordings, options);
    for (const auto& request : dialogs.requests()) {
        if (request.what != zeb::ScriptedDialogs::kind::message_box)
            continue;
        QString text = request.text;
        text.replace(u'\n', QStringLiteral("\\n"));
        std::printf("MESSAGE %s\n", text.toUtf8().constData());
    }
    std::fflush(stdout);
    return static_cast<int>(run);
}
