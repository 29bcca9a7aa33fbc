#pragma once
// Every text the user reads, looked up by key in the language file beside the program, in the
// section of the system language, with a built-in default.
//
// Thread safety: may be called from any thread (the user-interface thread and the workers of the
// backup, the conversion and the progress dialog); each call reads the file anew and returns its
// own copy.

#include <QString>

namespace zeb {

// The text of `key` for the application object's language and language file: the empty text when
// the language or the key is empty (the default is not used then); otherwise the value read
// (at most 260 characters), or `defaultText` when the value is missing or empty. Without an
// application object (library use, tests of other parts) the default text.
QString GetLangString(const QString& key, const QString& defaultText);

// The same rules for a given section and language file.
QString GetLangString(const QString& section, const QString& langFile, const QString& key,
                      const QString& defaultText);

}  // namespace zeb
