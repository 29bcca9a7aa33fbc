#pragma once
// A card of generator recordings, a stand-in program file and language file, and helpers to read
// folders back, for the backup tests.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/temp_folder.h"
#include "cpd_generator.h"

namespace zeb::testing {

namespace fs = std::filesystem;

inline std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Every entry of a folder (hidden ones too) with its bytes; a folder or other special file is
// named by its kind, never opened.
inline std::map<std::string, std::string> FolderContents(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file())
            out[name] = ReadBytes(entry.path());
        else
            out[name] = entry.is_directory() ? "<folder>" : "<special>";
    }
    return out;
}

inline std::set<std::string> Names(const std::map<std::string, std::string>& contents) {
    std::set<std::string> names;
    for (const auto& [name, bytes] : contents)
        names.insert(name);
    return names;
}

// A folder made fresh for one test, removed with everything in it afterwards.
class scratch_dir : public test_support::temp_folder {
  public:
    explicit scratch_dir(const std::string& tag) : temp_folder("zeb_backup_" + tag + "_") {}
    QString q() const { return QString::fromStdString(path().string()); }
};

// Three recordings with the recorder's names; the second is the largest, so a file-size limit
// can stop it alone. Made once per test program.
struct card_fixture {
    fs::path folder;
    std::vector<fs::path> recordings;
    fs::path program;   // an executable stand-in for the running program
    fs::path langFile;  // a language file named as the real one

    std::vector<QString> RecordPaths() const {
        std::vector<QString> out;
        for (const auto& p : recordings)
            out.push_back(QString::fromStdString(p.string()));
        return out;
    }
    QString ProgramQ() const { return QString::fromStdString(program.string()); }
    QString LangQ() const { return QString::fromStdString(langFile.string()); }
};

inline card_fixture MakeCard(const fs::path& root) {
    card_fixture card;
    card.folder = root / "card";
    fs::create_directories(card.folder);
    const int groupsPerFile[] = {1, 4, 1};
    for (int i = 0; i < 3; ++i) {
        gen::recording_plan plan = gen::simple_plan(groupsPerFile[i], 8, 30);
        plan.seed = uint32_t(i + 1);
        plan.start.minute = 10 + i;
        const fs::path path = card.folder / gen::recorder_file_name("CSP"[i], plan.start);
        std::string error;
        EXPECT_TRUE(gen::write_recording(path.string(), plan, nullptr, &error)) << error;
        card.recordings.push_back(path);
    }
    fs::create_directories(root / "program");
    card.program = root / "program" / "zeb-manager";
    WriteBytes(card.program, "#!/bin/sh\necho stand-in for the program\n");
    fs::permissions(card.program, fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
    card.langFile = root / "program" / "zeb_lang.ini";
    WriteBytes(card.langFile, "[English]\nMESSAGE_TITLE=ZEB Manager\n");
    return card;
}

inline bool IsExecutable(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && (info.st_mode & S_IXUSR) != 0;
}

}  // namespace zeb::testing
