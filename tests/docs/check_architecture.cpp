// Holds the layer table of docs/architecture.md against the build:
//   - its libraries are the build's libraries and programs under src/, each in its folder;
//   - every #include "layer/file.h" in a library's files is of a library its "may include"
//     column allows (its own files aside), including the libraries of its own folder;
//   - a library described "(no Qt)" links no Qt, directly or through the libraries it links.
// usage: check_architecture ROOT TARGETS_FILE
//   TARGETS_FILE lines, written by tests/CMakeLists.txt at configure time:
//     target NAME FOLDER  |  source NAME FILE  |  link NAME LIBRARY
// Prints one line per finding; exits 1 when there is any, 2 when the inputs cannot be read.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One library or program as the build knows it, gathered from several lines of the targets file;
// its name is the key of the map that holds it.
struct target {
    std::string folder;                // under src/
    std::vector<std::string> sources;  // relative to the folder
    std::vector<std::string> links;
};

// One readable line of the layer table. may_include keeps the raw cell text, which is taken apart
// later, when the names of the build's libraries and folders are at hand.
struct row {
    std::string library;
    std::string folder;
    std::string may_include;
    bool no_qt = false;
};

std::string trim(std::string s) {
    const auto not_space = [](unsigned char c) { return !std::isspace(c); };
    s.erase(s.begin(), std::find_if(s.begin(), s.end(), not_space));
    // The reverse search stops at the last non-blank character, and base() gives the position just
    // after it, so that character is kept. A string of blanks is already empty here, and erasing
    // an empty range does nothing.
    s.erase(std::find_if(s.rbegin(), s.rend(), not_space).base(), s.end());
    return s;
}

// "`text`" -> text; empty when s is not one code span of a name without blanks.
std::string code_span(const std::string& s) {
    // Three characters are the least that can hold two backticks and a name, so an empty pair is
    // refused too.
    if (s.size() < 3 || s.front() != '`' || s.back() != '`')
        return {};
    const std::string inner = s.substr(1, s.size() - 2);
    return inner.find_first_of("` \t") == std::string::npos ? inner : std::string();
}

// Lower-case letters and underscores alone make a folder name; a digit, dot, slash or capital
// refuses it, and so does an empty string.
bool is_layer_name(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(),
                                     [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
}

// #include "folder/file.h" -> {folder, file without .h}; empty folder for any other line.
std::pair<std::string, std::string> quoted_include(const std::string& line) {
    std::string rest = trim(line);
    if (rest.empty() || rest[0] != '#')
        return {};
    // Trimming after the # accepts "#  include" as well as the usual spelling.
    rest = trim(rest.substr(1));
    if (rest.rfind("include", 0) != 0)
        return {};
    rest = trim(rest.substr(7));
    // The search starts at 1 to pass the opening quote. On an empty rest it finds nothing, and the
    // test below checks for emptiness before it reads rest[0].
    const size_t close = rest.find('"', 1);
    if (rest.empty() || rest[0] != '"' || close == std::string::npos)
        return {};
    const std::string path = rest.substr(1, close - 1);
    const size_t slash = path.find('/');
    if (slash == std::string::npos || path.size() < 2 ||
        path.compare(path.size() - 2, 2, ".h") != 0)
        return {};
    const std::string folder = path.substr(0, slash);
    if (!is_layer_name(folder))
        return {};
    // The 3 is the slash and the two characters of ".h": for engine/pcm_queue.h the length is 18 -
    // 6 - 3 = 9, which gives pcm_queue. Only the first slash separates, so a deeper path stays in
    // the file part.
    return {folder, path.substr(slash + 1, path.size() - slash - 3)};
}

// Parts come back trimmed. A separator at the very end adds no empty part, because getline has
// nothing left to read, so a table row closed by | has no extra cell.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::stringstream in(s);
    for (std::string part; std::getline(in, part, sep);)
        out.push_back(trim(part));
    return out;
}

// The map entry is made by whichever line names it first, so target, source and link lines may
// come in any order. A file that cannot be opened gives an empty map, which main turns into exit
// code 2.
std::map<std::string, target> read_targets(const fs::path& file) {
    std::map<std::string, target> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string kind, name, value;
        // Fields are split at blanks, so a name or path with a blank in it would be cut at the
        // blank.
        fields >> kind >> name >> value;
        if (kind == "target")
            out[name].folder = value;
        else if (kind == "source")
            out[name].sources.push_back(value);
        else if (kind == "link")
            out[name].links.push_back(value);
    }
    return out;
}

// The rows of the table under "## Layers": | `src/folder` | `library` | may include | what |
std::vector<row> read_table(const fs::path& doc, std::vector<std::string>& findings) {
    std::vector<row> rows;
    std::ifstream in(doc);
    bool in_layers = false;
    for (std::string line; std::getline(in, line);) {
        // Any second-level heading switches the state, so the table ends at the next "## " line,
        // and similar rows in other sections are not read.
        if (line.rfind("## ", 0) == 0)
            in_layers = line == "## Layers";
        if (!in_layers || line.rfind("| `src/", 0) != 0)
            continue;
        // The leading | is dropped first; otherwise the split would begin with an empty cell and
        // the folder would be in cell 1.
        const std::vector<std::string> cells = split(line.substr(1), '|');
        const std::string folder = cells.empty() ? "" : code_span(cells[0]);
        const std::string library = cells.size() < 2 ? "" : code_span(cells[1]);
        if (cells.size() < 4 || folder.rfind("src/", 0) != 0 || !is_layer_name(folder.substr(4)) ||
            library.empty()) {
            // A bad row is a finding but does not end the reading. Its library is then missing
            // from the rows, so check_libraries can report it as absent from the table too.
            findings.push_back("docs/architecture.md: cannot read the layer row: " + line);
            continue;
        }
        rows.push_back(
            {library, folder.substr(4), cells[2], cells[3].find("(no Qt)") != std::string::npos});
    }
    return rows;
}

// Compares the two descriptions, the build's targets and the table's rows, and collects findings
// instead of stopping at the first. The constructor builds the lookups that the three checks
// share; each check may run by itself, and findings() returns what has been gathered so far.
class checker {
  public:
    checker(const fs::path& root, std::map<std::string, target> targets, std::vector<row> rows)
        : m_root(root), m_targets(std::move(targets)), m_rows(std::move(rows)) {
        // The map holds pointers into m_rows, so that vector must not grow or be reordered after
        // this. When a library has two rows, the later one is kept here.
        for (const row& r : m_rows)
            m_row_of[r.library] = &r;
        for (const auto& [name, t] : m_targets) {
            m_folder_libraries[t.folder].insert(name);
            // A source claims the header of the same stem: pcm_queue.cpp in engine makes
            // engine/pcm_queue belong to its library, and engine/pcm_queue.h is later judged by
            // that owner.
            for (const std::string& s : t.sources)
                m_owner[t.folder + "/" + stem(s)] = name;
        }
    }

    void check_libraries() {
        for (const auto& [name, t] : m_targets) {
            const auto it = m_row_of.find(name);
            if (it == m_row_of.end())
                report("the build has " + name + " (src/" + t.folder + "), the table does not");
            else if (it->second->folder != t.folder)
                report("the table puts " + name + " in src/" + it->second->folder +
                       ", the build in src/" + t.folder);
        }
        // The other direction: the loop above starts from the build and cannot see a row whose
        // library was removed from it.
        for (const row& r : m_rows)
            if (!m_targets.count(r.library))
                report("the table names " + r.library + ", which the build does not have");
    }

    void check_includes() {
        for (const row& r : m_rows) {
            // check_libraries reports such a row. Going on would make files_of look up a target
            // that is not there, and at() would throw.
            if (!m_targets.count(r.library))
                continue;
            const std::set<std::string> allowed = allowed_libraries(r.library, {});
            for (const fs::path& file : files_of(r.library))
                check_file(r, file, allowed);
        }
    }

    void check_qt() {
        for (const row& r : m_rows) {
            if (!r.no_qt || !m_targets.count(r.library))
                continue;
            // Each row starts with a fresh set; a shared one would hide a Qt link already met on
            // behalf of an earlier row.
            std::set<std::string> seen;
            if (const std::string via = qt_link(r.library, seen); !via.empty())
                report(r.library + " is described \"(no Qt)\" but links " + via);
        }
    }

    const std::vector<std::string>& findings() const { return m_findings; }
    void report(const std::string& text) { m_findings.push_back("docs/architecture.md: " + text); }

  private:
    // Only the last extension goes and any subfolder stays, so the key has the same form as the
    // folder and file parts from quoted_include.
    static std::string stem(const std::string& source) {
        return fs::path(source).replace_extension().generic_string();
    }

    // The libraries a "may include" cell allows, resolved through "X and below".
    std::set<std::string> allowed_libraries(const std::string& library,
                                            std::set<std::string> resolving) {
        std::set<std::string> out;
        // The set holds the libraries on the way down to this one. It is passed by value, so a
        // library met twice on different branches is resolved both times, while a row that leads
        // back to itself ends here with nothing.
        if (!resolving.insert(library).second)
            return out;
        const row& r = *m_row_of.at(library);
        for (std::string item : split(r.may_include, ',')) {
            static const std::string below = " and below";
            // The longer size demanded here means that " and below" needs something in front of
            // it. "`engine` and below" is cut to "`engine`" and then read like a plain item.
            const bool and_below =
                item.size() > below.size() &&
                item.compare(item.size() - below.size(), below.size(), below) == 0;
            if (and_below)
                item = trim(item.substr(0, item.size() - below.size()));
            // Neither item names a library of the build, so they add nothing; Qt links are the
            // matter of check_qt.
            if (item == "nothing of ours" || item == "Qt")
                continue;
            std::set<std::string> named;
            if (item == "everything") {
                for (const auto& [name, t] : m_targets)
                    named.insert(name);
            } else if (item.size() > 2 && item.front() == '`' && item.back() == '`') {
                named.insert(item.substr(1, item.size() - 2));
            } else if (m_folder_libraries.count(item)) {
                // A bare word is a folder and stands for the libraries the build has there,
                // whereas a word in backticks is a single library.
                named = m_folder_libraries.at(item);
            } else {
                report(library + ": cannot read \"" + item + "\" in its may-include column");
                continue;
            }
            for (const std::string& n : named) {
                // The check comes before the recursion, which looks the name up with at() and
                // would throw for a library without a row.
                if (!m_row_of.count(n)) {
                    report(library + " may include " + n + ", which the table does not have");
                    continue;
                }
                out.insert(n);
                if (and_below)
                    out.merge(allowed_libraries(n, resolving));
            }
        }
        // "everything", a folder name or a cycle can bring in the library itself. It is taken out
        // because check_file accepts a library's own files anyway, and the finding text should
        // list others.
        out.erase(library);
        return out;
    }

    // A library's sources, the headers of those sources, and the folder's headers that belong to
    // no source at all (shared by the folder's libraries).
    std::vector<fs::path> files_of(const std::string& library) const {
        const target& t = m_targets.at(library);
        const fs::path folder = m_root / "src" / t.folder;
        std::vector<fs::path> out;
        std::error_code ec;
        // With the error code a missing folder gives an empty iteration instead of an exception.
        // Subfolders are not entered.
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            const fs::path& p = entry.path();
            const std::string key = t.folder + "/" + p.stem().generic_string();
            const auto owner = m_owner.find(key);
            const bool header = p.extension() == ".h";
            const bool mine = owner != m_owner.end() && owner->second == library;
            const bool listed_source = std::find(t.sources.begin(), t.sources.end(),
                                                 p.filename().generic_string()) != t.sources.end();
            // A header with an owner counts for that owner alone, but one without is returned for
            // every library of the folder, so its includes must be allowed to each of them.
            if (listed_source || (header && (mine || owner == m_owner.end())))
                out.push_back(p);
        }
        // Directory order is unspecified; sorting keeps the findings in the same order from run to
        // run.
        std::sort(out.begin(), out.end());
        return out;
    }

    void check_file(const row& r, const fs::path& file, const std::set<std::string>& allowed) {
        std::ifstream in(file);
        int number = 0;
        for (std::string line; std::getline(in, line);) {
            ++number;
            const auto [folder, name] = quoted_include(line);
            // Lines that are no quoted include come back with an empty folder, and includes from
            // folders outside the build's libraries are passed over here too.
            if (!m_folder_libraries.count(folder))
                continue;
            const std::string key = folder + "/" + name;
            const auto owner = m_owner.find(key);
            bool ok;
            std::string of;
            if (owner != m_owner.end()) {
                of = owner->second;
                ok = of == r.library || allowed.count(of);
            } else {
                // A header of no source: any library of its folder that is allowed will do.
                of = "src/" + folder;
                // An ownerless header of the library's own folder is accepted at once; for another
                // folder, one allowed library there is enough.
                ok = folder == r.folder;
                for (const std::string& n : m_folder_libraries.at(folder))
                    ok = ok || allowed.count(n);
            }
            if (!ok)
                report(r.library + " may include " + join(allowed) + "; " +
                       fs::relative(file, m_root).generic_string() + ":" + std::to_string(number) +
                       " includes " + key + ".h (" + of + ")");
        }
    }

    std::string qt_link(const std::string& library, std::set<std::string>& seen) const {
        // The set is shared by the whole search, which ends link cycles. An empty answer for a
        // library seen before loses nothing, since a Qt link found earlier would have ended the
        // search. Names that are not targets of the build end here too.
        if (!seen.insert(library).second || !m_targets.count(library))
            return {};
        for (const std::string& l : m_targets.at(library).links) {
            if (l.rfind("Qt6::", 0) == 0 || l.rfind("Qt::", 0) == 0)
                return l;
            // The path is built on the way back: if a links b and b links Qt6::Core, the result
            // for a is "b -> Qt6::Core".
            if (const std::string via = qt_link(l, seen); !via.empty())
                return l + " -> " + via;
        }
        return {};
    }

    static std::string join(const std::set<std::string>& names) {
        if (names.empty())
            return "nothing of ours";
        std::string out;
        for (const std::string& n : names)
            out += (out.empty() ? "" : ", ") + n;
        return out;
    }

    fs::path m_root;
    std::map<std::string, target> m_targets;
    std::vector<row> m_rows;
    std::map<std::string, const row*> m_row_of;
    std::map<std::string, std::set<std::string>> m_folder_libraries;
    std::map<std::string, std::string> m_owner;  // "folder/stem" of a source -> its library
    std::vector<std::string> m_findings;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: check_architecture ROOT TARGETS_FILE\n";
        return 2;
    }
    const fs::path root = argv[1];
    std::map<std::string, target> targets = read_targets(argv[2]);
    if (targets.empty()) {
        std::cerr << "check_architecture: no targets in " << argv[2] << "\n";
        return 2;
    }
    std::vector<std::string> findings;
    std::vector<row> rows = read_table(root / "docs" / "architecture.md", findings);
    // This also happens when the table has rows but none can be read; the exit code is then 2 and
    // the collected findings are not printed.
    if (rows.empty()) {
        std::cerr << "check_architecture: no layer table in docs/architecture.md\n";
        return 2;
    }
    // targets and rows are moved into the checker and must not be used after this line.
    checker c(root, std::move(targets), std::move(rows));
    c.check_libraries();
    c.check_includes();
    c.check_qt();
    // Findings from reading the table come first, then those of the checks in the order they ran.
    findings.insert(findings.end(), c.findings().begin(), c.findings().end());
    for (const std::string& f : findings)
        std::cout << f << "\n";
    return findings.empty() ? 0 : 1;
}
