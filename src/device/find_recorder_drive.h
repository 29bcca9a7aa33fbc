#pragma once
// The search for the recorder's card among the mounted volumes (platform/volumes.h).
// Any thread; see MountedVolumes for the fixed lists of tests.

#include <QString>
#include <optional>

namespace zeb {

// The recorder's model name, which its card carries as volume label.
inline constexpr char16_t kRecorderModelName[] = u"ZEB K2";

// Whether a volume label names the recorder's card: it begins with all six characters of the
// model name, ASCII letters compared without regard to case (so "ZEBRA" or "zeb k" is not one).
bool IsRecorderLabel(const QString& label);

// The root folder (ending in '/') of the first volume, in root-path order, whose label names the
// recorder's card. A volume without a label is taken when the folder it is mounted at bears such
// a name, as desktop automounters name it after the label. Nothing when no card is mounted.
std::optional<QString> FindRecorderDrive();

}  // namespace zeb
