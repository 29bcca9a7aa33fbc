// The BACKUP command driven as a user would, offscreen: the choice dialog, the folder browser of
// the dialog seam, the progress dialog, and what ends up in the target folder.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QComboBox>
#include <QPushButton>
#include <algorithm>
#include <mutex>
#include <thread>

#include "backup_driver.h"
#include "backup_fixtures.h"
#include "common/file_size_limit.h"
#include "export/backup_command.h"
#include "export/copy_files.h"
#include "export/progress_dlg.h"
#include "platform/dialogs.h"
#include "platform/scripted_dialogs.h"

namespace zeb {
namespace {

using namespace testing;

// Runs the backup command inside its real modal dialogs and compares what lands in a temporary
// folder, byte for byte, with what went in. Answers are queued before the command starts, because
// it blocks in its modal loops: a timer presses the choice dialog's buttons, while scripted
// dialogs answer the folder browser and keep each request. A recorder on the application notes
// what the progress dialog is told. The recordings are built once, on first use, and shared by the
// tests, so a test that writes beside them must clean up or work on copies.
const card_fixture& Card() {
    static const scratch_dir root("card");
    static const card_fixture card = MakeCard(root.path());
    return card;
}

// Strips the folder, since a backup is stored flat under the source's own file name; the same name
// appears in captions and in failure messages.
std::string Name(const fs::path& p) {
    return p.filename().string();
}

// Member order matters here: `m_installed` is declared last, so it is built after `dialogs` and
// destroyed before it, and the scripted dialogs outlive their installation. The recorder likewise
// exists before any command runs.
class BackupCommand : public ::testing::Test {
  protected:
    BackupCommand() : m_installed(dialogs) {
        // Only the program and its language file are set, so the map page and library play no part
        // unless a test adds them.
        options.program = {Card().ProgramQ(), Card().LangQ()};
    }

    // Runs the command with the given answers of the choice dialog and the folder browser.
    backup_run Run(int index, std::vector<int> buttons, const std::optional<QString>& folder,
                   const std::vector<QString>& list = Card().RecordPaths()) {
        // Must come before the command, which does not return until its dialogs have closed. Index
        // 0 is All Files, index n is recording n - 1, and -1 leaves nothing chosen.
        AnswerBackupDialog(index, std::move(buttons));
        dialogs.QueueFolder(folder);
        return RunBackupCommand(nullptr, list, options);
    }

    // Leaves out folder requests, so an empty result means the user saw no message box, even
    // though the folder browser was asked for.
    std::vector<QString> Messages() const {
        std::vector<QString> out;
        for (const auto& r : dialogs.requests()) {
            if (r.what == ScriptedDialogs::kind::message_box)
                out.push_back(r.text);
        }
        return out;
    }

    std::map<std::string, std::string> ExpectedFullBackup() const {
        std::map<std::string, std::string> expected;
        for (const auto& p : Card().recordings)
            expected[Name(p)] = ReadBytes(p);
        // The program is stored under a fixed name, not that of its source: `zeb-manager` arrives
        // as `ZEB_Manager`. That lets both lie side by side in one folder.
        expected["ZEB_Manager"] = ReadBytes(Card().program);
        expected["zeb_lang.ini"] = ReadBytes(Card().langFile);
        return expected;
    }

    ScriptedDialogs dialogs;
    backup_options options;
    progress_recorder recorder;
    scratch_dir target{"target"};

  private:
    ScopedDialogs m_installed;
};

TEST_F(BackupCommand, AllFilesCopiesTheRecordingsWithTheProgramInOrder) {
    EXPECT_EQ(Run(0, {CBackupDlg::kBackupButton}, target.q()), backup_run::finished);

    // Compares the whole folder, hidden entries included, so a leftover temporary file fails the
    // test just as a missing or damaged copy does.
    EXPECT_EQ(FolderContents(target.path()), ExpectedFullBackup());
    EXPECT_TRUE(IsExecutable(target.path() / "ZEB_Manager"));
    EXPECT_TRUE(Messages().empty());
    ASSERT_FALSE(dialogs.requests().empty());
    // The folder browser is the first request because the choice dialog is a real widget pressed
    // by the timer and does not pass through the scripted dialogs.
    EXPECT_EQ(dialogs.requests()[0].what, ScriptedDialogs::kind::folder);
    EXPECT_EQ(dialogs.requests()[0].text, QStringLiteral("Select Record Folder"));

    // Each file's caption, then the bytes of the files before it; the bar follows the bytes of
    // all files to the end, and the last message closes.
    int64_t total = 0;
    // Bytes copied before each file begins. With sizes 100, 400 and 100 this holds 0, 100 and 500,
    // and `total` ends at 600.
    std::vector<int64_t> before;
    for (const auto& p : Card().recordings) {
        before.push_back(total);
        total += static_cast<int64_t>(fs::file_size(p));
    }
    std::vector<std::pair<QString, intptr_t>> starts;
    // Pairs each file's caption with the first save message after it. Clearing it there makes
    // later messages of the same file add nothing, and the dialog's opening caption drops out
    // because the first file's caption replaces it before any save message.
    QString pendingCaption;
    intptr_t last = 0;
    for (const auto& e : recorder.events) {
        if (e.what == progress_event::caption) {
            pendingCaption = e.text;
        } else if (e.id == WM_PROGRESS_SAVE) {
            // Each save message carries bytes done in `wparam` and the total in `lparam`; the
            // total covers the recordings alone, not the program files copied with them.
            EXPECT_EQ(e.lparam, total);
            EXPECT_GE(e.wparam, last) << "the bar went back";
            last = e.wparam;
            if (!pendingCaption.isEmpty())
                starts.push_back({pendingCaption, e.wparam});
            pendingCaption.clear();
        }
    }
    std::vector<std::pair<QString, intptr_t>> expectedStarts;
    for (size_t i = 0; i < Card().recordings.size(); ++i) {
        expectedStarts.push_back({QStringLiteral("Copying Files...(%1)")
                                      .arg(QString::fromStdString(Name(Card().recordings[i]))),
                                  static_cast<intptr_t>(before[i])});
    }
    EXPECT_EQ(starts, expectedStarts);
    const auto messages = recorder.messages();
    ASSERT_GE(messages.size(), 2u);
    // The closing message is last, so the final position is the one before it; the size check
    // above keeps this index in range.
    const auto& lastSave = messages[messages.size() - 2];
    EXPECT_EQ(std::make_tuple(lastSave.id, lastSave.wparam, lastSave.lparam, lastSave.barPos),
              std::make_tuple(WM_PROGRESS_SAVE, intptr_t(total), intptr_t(total), 100));
    EXPECT_EQ(messages.back().id, WM_PROGRESS_DONE);
    EXPECT_EQ(recorder.events.front().text, QStringLiteral(" AVI Converting..."));
}

// One large file moves the bar while it is copied, not only once it is done.
TEST_F(BackupCommand, TheBarFollowsTheBytesOfALargeFile) {
    const scratch_dir from{"large"};
    const fs::path big = from.path() / "LARGE.cpd";
    // 3 MiB plus 17 is 3,145,745 bytes, an odd number, so a copy made in even-sized blocks has to
    // deal with a short last one.
    WriteBytes(big, std::string((3 << 20) + 17, 'z'));
    scratch_dir into{"into"};
    // Bypasses the command and runs the copy procedure directly in a progress dialog. The file
    // list and target must be set before `DoModal`, as the procedure gets them through the dialog.
    // The fixture's recorder still sees it all, since it filters events for the whole application.
    CProgressDlg dlg(CProgressDlg::kModeExport);
    dlg.m_files = {QString::fromStdString(big.string())};
    dlg.m_target_folder = into.q();
    // Filled by reference while the dialog runs and read only after `DoModal` has returned.
    std::vector<backup_failure> failures;
    dlg.DoModal([&](CProgressDlg& d) { CopyFilesProc(d, program_files{}, failures); });
    EXPECT_TRUE(failures.empty());
    std::vector<int> bar;
    for (const auto& m : recorder.messages()) {
        if (m.id == WM_PROGRESS_SAVE)
            bar.push_back(m.barPos);
    }
    ASSERT_FALSE(bar.empty());
    EXPECT_EQ(bar.front(), 0);
    EXPECT_EQ(bar.back(), 100);
    EXPECT_TRUE(std::any_of(bar.begin(), bar.end(), [](int p) { return p > 0 && p < 100; }))
        << "the bar stood still while the file was copied";
    EXPECT_EQ(fs::file_size(into.path() / "LARGE.cpd"), fs::file_size(big));
}

// Entry 2 of the list is `recordings[1]`, because entry 0 is All Files.
TEST_F(BackupCommand, OneChosenFileIsCopiedAloneWithTheProgram) {
    const fs::path chosen = Card().recordings[1];
    EXPECT_EQ(Run(2, {CBackupDlg::kBackupButton}, target.q()), backup_run::finished);

    auto expected = ExpectedFullBackup();
    expected.erase(Name(Card().recordings[0]));
    expected.erase(Name(Card().recordings[2]));
    EXPECT_EQ(FolderContents(target.path()), expected);
    const auto messages = recorder.messages();
    ASSERT_GE(messages.size(), 2u);
    // The total must shrink to the chosen file's size; otherwise the bar would stop short of its
    // end.
    const auto size = static_cast<intptr_t>(fs::file_size(chosen));
    EXPECT_EQ(messages[0].wparam, 0);
    EXPECT_EQ(messages[0].lparam, size);
    EXPECT_EQ(messages[messages.size() - 2].wparam, size);
}

// Two rules in one run: a recording overwrites its namesake in the target, while the program and
// language file give way to those already there. The old backup is shorter than the new one, and
// the byte comparison shows that nothing of it remains.
TEST_F(BackupCommand, OlderBackupIsReplacedButAnExistingProgramIsKept) {
    const fs::path old = target.path() / Name(Card().recordings[1]);
    WriteBytes(old, "an older, shorter backup of this recording");
    WriteBytes(target.path() / "ZEB_Manager", "an older program");
    WriteBytes(target.path() / "zeb_lang.ini", "[English]\n");

    EXPECT_EQ(Run(0, {CBackupDlg::kBackupButton}, target.q()), backup_run::finished);

    auto expected = ExpectedFullBackup();
    expected["ZEB_Manager"] = "an older program";
    expected["zeb_lang.ini"] = "[English]\n";
    EXPECT_EQ(FolderContents(target.path()), expected);
}

// The copied viewer finds its map page and the library it runs on beside it; like the other
// program files they never replace files already in the target folder.
TEST_F(BackupCommand, TheMapPageAndItsLibraryGoWithTheProgram) {
    scratch_dir program("map");
    const fs::path library = program.path() / "leaflet";
    fs::create_directories(library / "images");
    WriteBytes(program.path() / "map.html", "<html>map</html>");
    WriteBytes(library / "leaflet.js", "library");
    WriteBytes(library / "leaflet.css", "style");
    WriteBytes(library / "images" / "marker-icon.png", "marker");
    options.program.mapPage = QString::fromStdString((program.path() / "map.html").string());
    options.program.mapLibrary = QString::fromStdString(library.string());
    // The library folder already exists with one file of its own, so the copy has to merge file by
    // file: skipping the whole folder would lose `leaflet.js`, and replacing it would lose the
    // user's `leaflet.css`.
    fs::create_directories(target.path() / "leaflet");
    WriteBytes(target.path() / "leaflet" / "leaflet.css", "the user's own");

    EXPECT_EQ(Run(2, {CBackupDlg::kBackupButton}, target.q()), backup_run::finished);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(ReadBytes(target.path() / "map.html"), "<html>map</html>");
    EXPECT_EQ(
        FolderContents(target.path() / "leaflet"),
        (std::map<std::string, std::string>{
            {"images", "<folder>"}, {"leaflet.css", "the user's own"}, {"leaflet.js", "library"}}));
    // `FolderContents` does not descend and shows a subfolder only as a marker, so the nested
    // folder needs its own check.
    EXPECT_EQ(FolderContents(target.path() / "leaflet" / "images"),
              (std::map<std::string, std::string>{{"marker-icon.png", "marker"}}));
}

// Works on copies, since opening a source for writing as its own target would empty it and spoil
// the shared recordings for later tests.
TEST_F(BackupCommand, RecordFolderAsTargetLeavesEverySourceAsItWas) {
    scratch_dir copyRoot("own");
    std::vector<QString> list;
    std::map<std::string, std::string> before;
    for (const auto& p : Card().recordings) {
        fs::copy_file(p, copyRoot.path() / Name(p));
        list.push_back(QString::fromStdString((copyRoot.path() / Name(p)).string()));
        before[Name(p)] = ReadBytes(p);
    }

    EXPECT_EQ(Run(0, {CBackupDlg::kBackupButton}, copyRoot.q(), list),
              backup_run::finished_with_failures);

    auto after = FolderContents(copyRoot.path());
    // Each `erase` returning 1 shows that the program files were still copied although every
    // recording was refused; what remains must equal the sources.
    EXPECT_EQ(after.erase("ZEB_Manager"), 1u);
    EXPECT_EQ(after.erase("zeb_lang.ini"), 1u);
    EXPECT_EQ(after, before);
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    for (const auto& p : Card().recordings) {
        EXPECT_TRUE(messages[0].contains(QString::fromStdString(Name(p)) +
                                         QStringLiteral(": the target is the record file itself")))
            << messages[0].toStdString();
    }
}

// The target holds the language file itself, and an existing program file is kept silently, where
// a recording in the same position counts as a failure. The checks are all `EXPECT`, which carry
// on after a failure, so the removals at the end still run.
TEST_F(BackupCommand, ProgramFolderAsTargetKeepsItsLanguageFileWithoutComplaint) {
    const fs::path programFolder = Card().langFile.parent_path();
    const auto before = FolderContents(programFolder);
    EXPECT_EQ(Run(1, {CBackupDlg::kBackupButton}, QString::fromStdString(programFolder.string())),
              backup_run::finished);
    EXPECT_TRUE(Messages().empty());
    auto after = FolderContents(programFolder);
    EXPECT_EQ(after.erase(Name(Card().recordings[0])), 1u);
    EXPECT_EQ(after.erase("ZEB_Manager"), 1u);
    EXPECT_EQ(after, before);
    // Leave the shared program folder as the other tests expect it.
    fs::remove(programFolder / Name(Card().recordings[0]));
    fs::remove(programFolder / "ZEB_Manager");
}

struct cancel_case {
    const char* what;
    int index;
    std::vector<int> buttons;
    // What the browser would answer if it opened: the target folder, or nothing for a cancelled
    // browser.
    bool folderChosen;
    // Whether the browser should open at all; leaving the choice dialog must end the command
    // before that.
    bool folderAsked;
};

TEST_F(BackupCommand, CancellingCopiesNothing) {
    const cancel_case cases[] = {
        {"Cancel button", 0, {CBackupDlg::kCancelButton}, true, false},
        {"Escape", 0, {kPressEscape}, true, false},
        {"nothing chosen, then Cancel",
         -1,
         {CBackupDlg::kBackupButton, CBackupDlg::kAviBackupButton, CBackupDlg::kCancelButton},
         true,
         false},
        {"folder browser cancelled", 0, {CBackupDlg::kBackupButton}, false, true},
    };
    // A converter has to be present for AVI Backup to be enabled. Without one, the "nothing
    // chosen" case would click a disabled button and prove nothing.
    options.aviConverter = [](const std::string&, const std::string&, const avi_progress&,
                              std::string&) { return true; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // New for each case, so the request count starts at zero and an unused folder answer
        // cannot reach the next case.
        ScriptedDialogs fresh;
        ScopedDialogs installed(fresh);
        AnswerBackupDialog(c.index, c.buttons);
        // Queued even where no browser is expected: one opened by mistake would get a usable
        // folder, and the copy would show up in the checks below.
        fresh.QueueFolder(c.folderChosen ? std::optional<QString>(target.q()) : std::nullopt);
        EXPECT_EQ(RunBackupCommand(nullptr, Card().RecordPaths(), options), backup_run::cancelled);
        EXPECT_TRUE(FolderContents(target.path()).empty());
        EXPECT_EQ(fresh.requests().size(), c.folderAsked ? 1u : 0u);
        EXPECT_EQ(recorder.dialogsShown, 0);
    }
}

TEST_F(BackupCommand, MissingOrNonFolderTargetStopsBeforeCopying) {
    const fs::path file = target.path() / "not a folder";
    WriteBytes(file, "x");
    const QString cases[] = {
        QString::fromStdString((target.path() / "missing").string()),
        QString::fromStdString(file.string()),
        QStringLiteral("relative/folder"),
        QStringLiteral(""),
    };
    for (const QString& folder : cases) {
        SCOPED_TRACE(folder.toStdString());
        ScriptedDialogs fresh;
        ScopedDialogs installed(fresh);
        AnswerBackupDialog(0, {CBackupDlg::kBackupButton});
        fresh.QueueFolder(folder);
        EXPECT_EQ(RunBackupCommand(nullptr, Card().RecordPaths(), options), backup_run::no_folder);
        // The browser, then the message. This is an `ASSERT` because the next lines index the
        // second request.
        ASSERT_EQ(fresh.requests().size(), 2u);
        EXPECT_EQ(fresh.requests()[1].what, ScriptedDialogs::kind::message_box);
        EXPECT_TRUE(fresh.requests()[1].text.startsWith(
            QStringLiteral("The backup folder does not exist or is not a folder.")));
        EXPECT_EQ(fresh.requests()[1].caption, QStringLiteral("ZEB Manager"));
        // Only the test's own file may be there, so the command must not create the missing folder
        // either.
        EXPECT_EQ(Names(FolderContents(target.path())), std::set<std::string>{"not a folder"});
        EXPECT_EQ(recorder.dialogsShown, 0);
    }
}

// The second file (the largest) cannot be written under a file-size limit in a child process:
// its older backup stays, no temporary file is left, the others are copied, one message names it.
TEST_F(BackupCommand, FailedFileKeepsItsOldBackupAndIsNamedInOneMessage) {
    const auto& card = Card();
    const fs::path second = card.recordings[1];
    const auto otherSize =
        std::max(fs::file_size(card.recordings[0]), fs::file_size(card.recordings[2]));
    const auto secondSize = fs::file_size(second);
    // The gap guarantees room for a limit between the sizes, at least 2048 bytes from either side.
    ASSERT_GT(secondSize, otherSize + 4096);
    // Halfway between the sizes: with 100,000 for the larger of the others and 300,000 for the
    // second, the limit is 200,000, which stops the second file alone.
    const rlim_t limit = otherSize + (secondSize - otherSize) / 2;
    const std::string oldBackup = "the backup made last week";
    WriteBytes(target.path() / Name(second), oldBackup);

    // A file-size limit holds for a whole process, so the backup runs in a child and this test can
    // go on writing freely. The order is target, program, language file, then the recordings.
    std::vector<std::string> args = {ZEB_BACKUP_CHILD, target.path().string(),
                                     card.program.string(), card.langFile.string()};
    for (const auto& p : card.recordings)
        args.push_back(p.string());
    const test_support::child_outcome child =
        test_support::run_program_with_file_size_limit(limit, args);
    const std::string& printed = child.printed;
    ASSERT_GE(child.exit_code, 0) << child.wait_status;
    // The child hands back the command's result as its exit code.
    EXPECT_EQ(child.exit_code, int(backup_run::finished_with_failures)) << printed;

    auto expected = ExpectedFullBackup();
    expected[Name(second)] = oldBackup;
    EXPECT_EQ(FolderContents(target.path()), expected);  // no temporary file either

    const QString text = QString::fromUtf8(printed.c_str());
    const QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
    // One line means one message box, and also that breaks inside the message are not printed as
    // line ends.
    ASSERT_EQ(lines.size(), 1) << printed;
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("MESSAGE These files were not backed up:")))
        << printed;
    EXPECT_TRUE(lines[0].contains(QString::fromStdString(Name(second)) +
                                  QStringLiteral(": cannot be written")))
        << printed;
    // `EFBIG` is the system's error for a write past the limit, so the user must be shown the
    // actual cause and not just a general failure.
    EXPECT_TRUE(lines[0].contains(qt_error_string(EFBIG))) << printed;
    for (const fs::path& other : {card.recordings[0], card.recordings[2]})
        EXPECT_FALSE(lines[0].contains(QString::fromStdString(Name(other)))) << printed;
}

TEST(BackupDialog, OffersAllFilesThenEachRecordingWithNothingChosen) {
    const std::vector<QString> paths = {QStringLiteral("/card/C_250601-141030.cpd"),
                                        QStringLiteral("/card/sub/EVTs_250601-141130.cpd")};
    CBackupDlg dlg(nullptr, paths);
    QComboBox* combo = dlg.combo();
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("All Files..."));
    EXPECT_EQ(combo->itemText(1), QStringLiteral("C_250601-141030.cpd"));
    // The entry shows only the file name and carries the full path as data, so recordings from
    // different folders can still be told apart.
    EXPECT_EQ(combo->itemData(1).toString(), paths[0]);
    EXPECT_EQ(combo->itemText(2), QStringLiteral("EVTs_250601-141130.cpd"));
    EXPECT_EQ(combo->itemData(2).toString(), paths[1]);
    // Starting with nothing selected forces a deliberate choice.
    EXPECT_EQ(combo->currentIndex(), -1);

    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Data Backup"));
    const Qt::WindowFlags flags = dlg.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowCloseButtonHint));
    const std::pair<int, const char*> buttons[] = {
        {CBackupDlg::kBackupButton, "Backup"},
        {CBackupDlg::kAviBackupButton, "AVI Backup"},
        {CBackupDlg::kCancelButton, "Cancel"},
    };
    for (const auto& [id, text] : buttons) {
        // The object name is a contract: `AnswerBackupDialog` finds the buttons by the same
        // `button_<id>` pattern, so renaming them breaks the other tests too.
        auto* button = dlg.findChild<QPushButton*>(QStringLiteral("button_%1").arg(id));
        ASSERT_NE(button, nullptr) << text;
        EXPECT_EQ(button->text(), QString::fromLatin1(text));
        EXPECT_EQ(button->isDefault(), id == CBackupDlg::kBackupButton) << text;
    }

    // With no recordings, even the All Files entry is left out.
    CBackupDlg empty(nullptr, {}, false);
    EXPECT_EQ(empty.combo()->count(), 0);
    EXPECT_FALSE(empty.findChild<QPushButton*>(QStringLiteral("button_5"))->isEnabled())
        << "no converter, no AVI Backup";
}

TEST(BackupDialog, ChoiceIsWhatTheDialogReports) {
    const std::vector<QString> paths = {QStringLiteral("/card/a.cpd"),
                                        QStringLiteral("/card/b.cpd")};
    struct choice_case {
        int index;
        int button;
        int result;
        // Expected path after closing. All Files and Cancel leave the same value, so only the
        // dialog's result tells them apart.
        const char* path;
        int avi;
    };
    const choice_case cases[] = {
        {0, CBackupDlg::kBackupButton, QDialog::Accepted, "", 0},
        {2, CBackupDlg::kBackupButton, QDialog::Accepted, "/card/b.cpd", 0},
        {1, CBackupDlg::kAviBackupButton, QDialog::Accepted, "/card/a.cpd", 1},
        {0, CBackupDlg::kAviBackupButton, QDialog::Accepted, "", 1},
        {2, CBackupDlg::kCancelButton, QDialog::Rejected, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + " " + std::to_string(c.button));
        CBackupDlg dlg(nullptr, paths);
        // A leftover value must be overwritten in every case, Cancel included, or a caller could
        // act on an earlier choice.
        dlg.m_selected_path = QStringLiteral("stale");
        AnswerBackupDialog(c.index, {c.button});
        EXPECT_EQ(dlg.exec(), c.result);
        EXPECT_EQ(dlg.m_selected_path, QString::fromLatin1(c.path));
        EXPECT_EQ(dlg.m_avi, c.avi);
    }
}

}  // namespace
}  // namespace zeb
