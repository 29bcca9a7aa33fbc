/*
 * Turns settings and a calendar time into the exact bytes of the card's files, and settings bytes
 * back into a record. The three encoders start from a zeroed array and share PutHeader, so a byte
 * that no line sets goes out as 0. EncodeSetupFile and DecodeSetupFile must agree on the order and
 * the masks of the twelve fields from kFieldsOffset on; a change to one needs the same change in
 * the other. Nothing is kept between calls, and only LocalClockNow takes input from outside its
 * arguments.
 */
#include "device/setup_settings.h"

#include <algorithm>
#include <ctime>

namespace zeb {

namespace {

// File kinds of the common header.
constexpr std::uint32_t kKindSettings = 4;
constexpr std::uint32_t kKindClock = 5;
constexpr std::uint32_t kKindFormat = 6;
constexpr std::uint32_t kSignature = 0xFFFE0001;

// Where the settings fields start in SETUP.CPD, after the header and the 4-byte marker.
constexpr std::size_t kFieldsOffset = 20;
constexpr std::uint8_t kSettingsMarker[4] = {0xFE, 0xDC, 0x12, 0x36};

// Shifting makes the byte order independent of the host: kSignature 0xFFFE0001 is stored as 01 00
// FE FF.
void PutLe32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The 16-byte header shared by the three files; the eight bytes after the kind stay zero.
void PutHeader(std::uint8_t* at, std::uint32_t kind) {
    PutLe32(at, kSignature);
    PutLe32(at + 4, kind);
}

}  // namespace

setup_settings FactorySettings(std::uint8_t reserved) {
    setup_settings s;
    s.resolution = 0;
    s.quality = 5;
    s.frameRate = 30;
    s.sensitivityX = 5;
    s.sensitivityY = 5;
    s.sensitivityZ = 7;
    s.eventAlarm = 1;
    s.buttonSound = 1;
    s.audioRecording = 1;
    s.reserved = reserved & 0x3;
    s.videoStandard = 0;
    s.backupFile = 3;
    return s;
}

std::array<std::uint8_t, kSetupFileSize> EncodeSetupFile(const setup_settings& s) {
    std::array<std::uint8_t, kSetupFileSize> bytes{};
    PutHeader(bytes.data(), kKindSettings);
    std::copy(std::begin(kSettingsMarker), std::end(kSettingsMarker), bytes.begin() + 16);
    std::uint8_t* f = bytes.data() + kFieldsOffset;
    // The masks cut a value that is too wide instead of refusing it: a frameRate of 33 would go
    // out as 1. The sensitivities and backupFile fill their whole byte and need no mask.
    f[0] = s.resolution & 0x1;
    f[1] = s.quality & 0x7;
    f[2] = s.frameRate & 0x1F;
    f[3] = s.sensitivityX;
    f[4] = s.sensitivityY;
    f[5] = s.sensitivityZ;
    f[6] = s.eventAlarm & 0x1;
    f[7] = s.buttonSound & 0x1;
    f[8] = s.audioRecording & 0x1;
    f[9] = s.reserved & 0x3;
    f[10] = s.videoStandard & 0x1;
    f[11] = s.backupFile;
    return bytes;
}

setup_settings DecodeSetupFile(std::span<const std::uint8_t> bytes) {
    std::uint8_t f[12] = {};
    // This test also keeps the unsigned subtraction below from wrapping for files shorter than 20
    // bytes. A file of 24 bytes gives n = 4: the first four fields are read and the other eight
    // stay 0.
    if (bytes.size() > kFieldsOffset) {
        const std::size_t n = std::min<std::size_t>(bytes.size() - kFieldsOffset, std::size(f));
        std::copy_n(bytes.begin() + kFieldsOffset, n, f);
    }
    setup_settings s;
    s.resolution = f[0] & 0x1;
    s.quality = f[1] & 0x7;
    s.frameRate = f[2] & 0x1F;
    s.sensitivityX = f[3];
    s.sensitivityY = f[4];
    s.sensitivityZ = f[5];
    s.eventAlarm = f[6] & 0x1;
    s.buttonSound = f[7] & 0x1;
    s.audioRecording = f[8] & 0x1;
    s.reserved = f[9] & 0x3;
    s.videoStandard = f[10] & 0x1;
    s.backupFile = f[11];
    return s;
}

local_clock_time LocalClockNow() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    if (!localtime_r(&now, &parts))
        return local_clock_time{0, 0, 0, 0, 0, 0};  // refused by EncodeClockFile
    // A tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
            parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

std::optional<std::array<std::uint8_t, kClockFileSize>> EncodeClockFile(const local_clock_time& t) {
    const auto within = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
    if (!within(t.year, 2000, 2255) || !within(t.month, 1, 12) || !within(t.day, 1, 31) ||
        !within(t.hour, 0, 23) || !within(t.minute, 0, 59) || !within(t.second, 0, 59))
        return std::nullopt;
    std::array<std::uint8_t, kClockFileSize> bytes{};
    PutHeader(bytes.data(), kKindClock);
    // The range check above makes this fit one byte: 2024 is stored as 24, and 2255 as 255.
    bytes[16] = static_cast<std::uint8_t>(t.year - 2000);
    bytes[17] = static_cast<std::uint8_t>(t.month);
    bytes[18] = static_cast<std::uint8_t>(t.day);
    bytes[19] = static_cast<std::uint8_t>(t.hour);
    bytes[20] = static_cast<std::uint8_t>(t.minute);
    bytes[21] = static_cast<std::uint8_t>(t.second);
    return bytes;
}

std::array<std::uint8_t, kFormatFileSize> EncodeFormatFile() {
    std::array<std::uint8_t, kFormatFileSize> bytes{};
    PutHeader(bytes.data(), kKindFormat);
    return bytes;
}

}  // namespace zeb
