#pragma once
// The five playback speeds of the speed slider (positions 0 to 40): a position snaps to the
// nearest level and each level has the player's speed code (negative codes slow down; sound plays
// only at code 1). Pure, no state.

namespace zeb {

struct speed_level {
    int position;  // where the thumb snaps to
    int code;      // for IPlayer::set_speed
    bool operator==(const speed_level&) const = default;
};

inline constexpr int kSpeedSliderMax = 40;
inline constexpr int kNormalSpeedPosition = 20;

constexpr speed_level SnapSpeed(int position) {
    if (position <= 5)
        return {0, -4};  // a quarter
    if (position <= 15)
        return {10, -2};  // a half
    if (position <= 25)
        return {20, 1};  // normal
    if (position <= 35)
        return {30, 2};  // double
    return {40, 4};      // four times
}

}  // namespace zeb
