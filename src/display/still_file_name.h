#pragma once
// Names for stills: the name proposed from the picture's time, and the numbered variants tried
// when the chosen name is taken. Reentrant.

#include <QString>
#include <functional>

#include "recfile/record_format.h"

namespace zeb {

// The picture's year (in full), month, day, hour, minute and second, each field of at least two
// digits: "20240131235958". Digits only, so it is safe in any file name.
QString StillTimeStamp(const calendar_time& time);

// folder + "/" + the picture's year (in full), month, day, hour, minute and second, each field
// of at least two digits, + ".jpg", e.g. "/home/u/20240131235958.jpg".
QString ProposedStillName(const QString& folder, const calendar_time& time);

// The numbered variant `number` (0..998) of `name`: within the file-name part only (the folder is
// never touched), the name without its last four characters, "_", the number in three digits,
// and the extension from the last "." on. The cut stops short of the part before the last ".",
// and a name without "." has no extension: "a.jpg" -> "a_000.jpg", "x.jpeg" -> "x._000.jpeg",
// "a.b" -> "a_000.b", "shot" -> "shot_000".
QString NumberedStillName(const QString& name, int number);

inline constexpr int kStillNumberedNames = 999;

// Whether a name is taken: anything at all under it, a dangling link included.
bool StillNameTaken(const QString& name);

// `name` when it is free, otherwise its first free numbered variant; `name` itself when all 999
// are taken (creating it then fails, so nothing is overwritten).
QString FreeStillName(const QString& name,
                      const std::function<bool(const QString&)>& taken = StillNameTaken);

}  // namespace zeb
