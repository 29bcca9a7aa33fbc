// "AVI Backup" through the command, with a stand-in converter: one AVI file per recording,
// named after it, its progress shown, the first failure reported and the rest left alone.

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "backup_driver.h"
#include "backup_fixtures.h"
#include "export/backup_command.h"
#include "platform/dialogs.h"
#include "platform/scripted_dialogs.h"

namespace zeb {
namespace {

using namespace testing;

// Drives the AVI Backup button from scripted dialog answers to the files in the target folder,
// with a converter that writes recognisable text instead of video. The card of recordings is built
// on first use and shared by the tests, which only read it, while each test has its own target
// folder, dialogs and converter. A test sets the converter up, calls Run, and afterwards compares
// the folder, the converter's calls, the messages and the recorded progress.
const card_fixture& Card() {
    static const scratch_dir root("avicard");
    static const card_fixture card = MakeCard(root.path());
    return card;
}

// Writes "AVI of <source bytes>" after reporting a quarter, half and all of the source; fails
// for the sources named in `failFor`.
struct fake_converter {
    // Full source paths, compared as text. A failing call still reports its progress and is still
    // recorded, but writes no target.
    std::vector<std::string> failFor;
    std::vector<std::pair<std::string, std::string>> calls;  // source, target
    std::vector<std::thread::id> threads;

    // The returned function keeps a pointer to this object, so the object must stay in place as
    // long as the function may be called. It fills the lists on the worker thread; the tests read
    // them after Run has returned.
    avi_file_converter Function() {
        return [this](const std::string& source, const std::string& target,
                      const avi_progress& progress, std::string& error) {
            calls.push_back({source, target});
            threads.push_back(std::this_thread::get_id());
            const std::string bytes = ReadBytes(source);
            // Multiplies before dividing, so 10 bytes are reported as 2, 5 and 10. The expected
            // progress below has to round the same way.
            for (int quarter : {1, 2, 4})
                progress(bytes.size() * quarter / 4, bytes.size());
            if (std::find(failFor.begin(), failFor.end(), source) != failFor.end()) {
                error = "the disk is full";
                return false;
            }
            WriteBytes(target, "AVI of " + bytes);
            return true;
        };
    }
};

class AviBackup : public ::testing::Test {
  protected:
    AviBackup() : m_installed(dialogs) {
        // The program files are supplied so that the folder comparison can show that this kind of
        // backup does not copy them.
        options.program = {Card().ProgramQ(), Card().LangQ()};
        options.aviConverter = converter.Function();
    }

    // Index 0 takes all recordings and n the nth, so 3 means recordings[2]. Both answers must be
    // queued before the command starts, as it asks for them while running.
    backup_run Run(int index) {
        AnswerBackupDialog(index, {CBackupDlg::kAviBackupButton});
        dialogs.QueueFolder(target.q());
        return RunBackupCommand(nullptr, Card().RecordPaths(), options);
    }

    static std::string AviName(const fs::path& recording) {
        return recording.stem().string() + ".avi";
    }

    ScriptedDialogs dialogs;
    fake_converter converter;
    backup_options options;
    progress_recorder recorder;
    scratch_dir target{"avi"};

  private:
    // Declared last, so it is destroyed first, while the dialogs it refers to still exist.
    ScopedDialogs m_installed;
};

TEST_F(AviBackup, EveryRecordingBecomesOneAviFileWithoutTheProgram) {
    EXPECT_EQ(Run(0), backup_run::finished);

    std::map<std::string, std::string> expected;
    for (const auto& p : Card().recordings)
        expected[AviName(p)] = "AVI of " + ReadBytes(p);
    // Compares the whole folder, names and contents, so an extra file fails as well as a missing
    // one.
    EXPECT_EQ(FolderContents(target.path()), expected);
    for (const auto& id : converter.threads)
        EXPECT_NE(id, std::this_thread::get_id()) << "converts on the worker thread";
    EXPECT_TRUE(dialogs.requests().size() == 1u);  // the folder browser, no message

    // Per file: its caption, then the converter's three reports; the closing message last.
    std::vector<std::tuple<QString, intptr_t, intptr_t>> seen;
    // Brings captions and messages into one form, so that a single comparison checks their order
    // too: a caption has its text and two zeros, a message its number as text and its two
    // parameters.
    for (const auto& e : recorder.events) {
        if (e.what == progress_event::caption)
            seen.push_back({e.text, 0, 0});
        else
            seen.push_back({QString::number(e.id), e.wparam, e.lparam});
    }
    std::vector<std::tuple<QString, intptr_t, intptr_t>> want = {
        {QStringLiteral(" AVI Converting..."), 0, 0}};
    for (const auto& p : Card().recordings) {
        const auto size = intptr_t(fs::file_size(p));
        want.push_back(
            {QStringLiteral("AVI Converting...(%1)").arg(QString::fromStdString(AviName(p))), 0,
             0});
        for (int quarter : {1, 2, 4})
            want.push_back({QString::number(WM_PROGRESS_SAVE), size * quarter / 4, size});
    }
    want.push_back({QString::number(WM_PROGRESS_DONE), 0, 0});
    EXPECT_EQ(seen, want);
}

TEST_F(AviBackup, OneChosenRecordingIsConvertedAlone) {
    EXPECT_EQ(Run(3), backup_run::finished);
    ASSERT_EQ(converter.calls.size(), 1u);
    EXPECT_EQ(converter.calls[0].first, Card().recordings[2].string());
    EXPECT_EQ(converter.calls[0].second, (target.path() / AviName(Card().recordings[2])).string());
    EXPECT_EQ(Names(FolderContents(target.path())),
              std::set<std::string>{AviName(Card().recordings[2])});
}

TEST_F(AviBackup, FirstFailureIsReportedByNameAndEndsTheRun) {
    converter.failFor = {Card().recordings[1].string()};
    EXPECT_EQ(Run(0), backup_run::finished_with_failures);

    EXPECT_EQ(converter.calls.size(), 2u) << "the third recording is not converted";
    EXPECT_EQ(Names(FolderContents(target.path())),
              std::set<std::string>{AviName(Card().recordings[0])});
    // The folder browser comes first, then the one message about the failure.
    ASSERT_EQ(dialogs.requests().size(), 2u);
    const auto& message = dialogs.requests()[1];
    EXPECT_EQ(message.what, ScriptedDialogs::kind::message_box);
    EXPECT_EQ(message.text, QStringLiteral("Error creating file - AVI.\n%1: the disk is full")
                                .arg(QString::fromStdString(AviName(Card().recordings[1]))));
    // The closing message is sent after a failure too.
    EXPECT_EQ(recorder.messages().back().id, WM_PROGRESS_DONE);
}

TEST(AviFileNames, ExtensionBecomesAvi) {
    // Only the last extension is replaced, in either case of letters, and a name without one gets
    // .avi added.
    const std::pair<const char*, const char*> cases[] = {
        {"C_250601-141030.cpd", "C_250601-141030.avi"},
        {"EVTs_250601-141130.CPD", "EVTs_250601-141130.avi"},
        {"no_extension", "no_extension.avi"},
        {"two.dots.cpd", "two.dots.avi"},
    };
    for (const auto& [name, avi] : cases)
        EXPECT_EQ(AviFileName(QString::fromLatin1(name)), QString::fromLatin1(avi));
}

}  // namespace
}  // namespace zeb
