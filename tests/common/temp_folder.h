#pragma once
// A fresh folder under the system's temporary folder for one test or one test program.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace zeb::test_support {

// Made by mkdtemp as PREFIX followed by six random characters; removed with everything in it
// when the object ends (folders a test made read-only are made writable first). path() is empty
// when the folder could not be made.
class temp_folder {
  public:
    explicit temp_folder(const std::string& prefix = "zeb_test_") {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX"));
        if (::mkdtemp(pattern.data()) != nullptr)
            m_path = pattern;
    }
    ~temp_folder() {
        if (m_path.empty())
            return;
        namespace fs = std::filesystem;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(m_path, ec), end; !ec && it != end;
             it.increment(ec)) {
            if (it->is_directory(ec))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
        fs::remove_all(m_path, ec);
    }
    temp_folder(const temp_folder&) = delete;
    temp_folder& operator=(const temp_folder&) = delete;

    bool ok() const { return !m_path.empty(); }
    const std::filesystem::path& path() const { return m_path; }
    // The path of `name` inside the folder.
    std::string file(const std::string& name) const { return (m_path / name).string(); }

  private:
    std::filesystem::path m_path;
};

}  // namespace zeb::test_support
