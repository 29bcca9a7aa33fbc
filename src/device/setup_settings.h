#pragma once
// The recorder's settings in memory and the byte layout of the three files this program puts in
// the root of the recorder's card: SETUP.CPD (the settings), CPD_TIME.CPD (set the clock) and
// CPD_FORMAT.CPD (format the card). Pure functions over bytes; no file access and no Qt.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace zeb {

inline constexpr std::size_t kSetupFileSize = 2048;
inline constexpr std::size_t kClockFileSize = 22;
inline constexpr std::size_t kFormatFileSize = 16;

// The file names, in the root of the card.
inline constexpr const char* kSetupFileName = "SETUP.CPD";
inline constexpr const char* kClockFileName = "CPD_TIME.CPD";
inline constexpr const char* kFormatFileName = "CPD_FORMAT.CPD";

// The recorder's settings. Every field holds only as many bits as its width (noted beside it);
// the setters of the dialog and DecodeSetupFile keep to them.
struct setup_settings {
    std::uint8_t resolution = 1;      // 1 bit: 0 = 640 x 480
    std::uint8_t quality = 7;         // 3 bits: 1 Very Low .. 5 Very High
    std::uint8_t frameRate = 31;      // 5 bits: frames per second, 5, 10, 15 or 30
    std::uint8_t sensitivityX = 255;  // 4 to 9
    std::uint8_t sensitivityY = 255;  // 4 to 9
    std::uint8_t sensitivityZ = 255;  // 6 to 11
    std::uint8_t eventAlarm = 1;      // 1 bit: 1 on
    std::uint8_t buttonSound = 1;     // 1 bit: 1 on
    std::uint8_t audioRecording = 1;  // 1 bit: 1 on
    std::uint8_t reserved = 3;        // 2 bits: carried over, meaning unknown to this program
    std::uint8_t videoStandard = 1;   // 1 bit: 0 NTSC, 1 PAL
    std::uint8_t backupFile = 255;    // position in the list 1, 5, 10, 20, 30, 40, 48, from 1

    bool operator==(const setup_settings&) const = default;
};
// A default-constructed record holds all ones in every field: the state before anything is read.

// The factory settings, keeping `reserved` (the one value Factory Setting does not change).
setup_settings FactorySettings(std::uint8_t reserved);

// The 2048 bytes of SETUP.CPD for `settings`, each field masked to its width.
std::array<std::uint8_t, kSetupFileSize> EncodeSetupFile(const setup_settings& settings);

// The settings held by the bytes of a SETUP.CPD: the fields at offsets 20 to 31 masked to their
// widths; bytes past the end of a short file count as 0. The header is not checked.
setup_settings DecodeSetupFile(std::span<const std::uint8_t> bytes);

// A local calendar time as the computer's clock shows it.
struct local_clock_time {
    int year = 2000;
    int month = 1;   // 1 to 12
    int day = 1;     // 1 to 31
    int hour = 0;    // 0 to 23
    int minute = 0;  // 0 to 59
    int second = 0;  // 0 to 59
};

// The computer's local time now.
local_clock_time LocalClockNow();

// The 22 bytes of CPD_TIME.CPD for `time`, or nothing when the recorder cannot take it: a year
// before 2000 or after 2255 (its year byte would wrap) or a field out of its range.
std::optional<std::array<std::uint8_t, kClockFileSize>> EncodeClockFile(
    const local_clock_time& time);

// The 16 bytes of CPD_FORMAT.CPD.
std::array<std::uint8_t, kFormatFileSize> EncodeFormatFile();

}  // namespace zeb
