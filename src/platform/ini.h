#pragma once
// Private-profile (INI) reading: "[section]" headers followed by "key=value" lines.
//
// Encodings: UTF-16 LE or BE with a byte-order mark, UTF-8 with or without one; a file without a
// mark that is not valid UTF-8 is read as Latin-1 (an old single-byte file). Lines end with LF,
// CR LF or CR. Section and key names are matched without regard to case and without the blanks
// around them; only the first section of a name counts, and in it the first matching key wins. A
// value loses the blanks around it and one pair of matching single or double quotes around it, so
// quotes keep leading blanks. Lines starting with ';' are comments.
//
// Damaged or hostile input gives the default: a path that is not a regular file (directory, pipe,
// device) is never opened, and a file larger than kProfileFileMax is not read.
//
// Reentrant: every call opens and reads the file anew, so an edited file counts at the next call.

#include <QString>

namespace zeb {

inline constexpr int kProfileValueMax = 260;        // characters a read returns at most
inline constexpr qint64 kProfileFileMax = 1 << 20;  // bytes; larger files are not read

// The value of `key` in `section` of the file at `path`, or `defaultText` when the file, the
// section or the key is missing (or section or key is empty); either is cut to its first
// kProfileValueMax characters (one fewer when the cut would split a surrogate pair).
QString ReadProfileString(const QString& section, const QString& key, const QString& defaultText,
                          const QString& path);

}  // namespace zeb
