#pragma once
// Where the skinned controls of the main window sit and which numbered JPG images skin them.
// One table for the skin generator (which paints every image at its control's size over the
// matching crop of the background), the main view (which places and skins the controls) and
// the tests. Plain data, no Qt.

#include <array>

namespace zeb::skin {

struct rect_px {
    int left;
    int top;
    int width;
    int height;
};

// Control ids of the main view's skinned buttons and sliders.
inline constexpr int IDC_PLAY = 804;
inline constexpr int IDC_BACK_PLAY = 814;
inline constexpr int IDC_PAUSE = 815;
inline constexpr int IDC_FIRST = 805;
inline constexpr int IDC_PLAY_STEP = 808;
inline constexpr int IDC_BACK_STEP = 818;
inline constexpr int IDC_CAPTURE = 791;
inline constexpr int IDC_PRINT = 795;
inline constexpr int IDC_BACKUP = 793;
inline constexpr int IDC_SETUP = 794;
inline constexpr int IDC_MINIMIZE = 822;
inline constexpr int IDC_EXIT = 807;
inline constexpr int IDC_OPEN = 820;
inline constexpr int IDC_ADD = 824;
inline constexpr int IDC_LAST = 806;  // hidden, never skinned
inline constexpr int IDC_POSITION_SLIDER = 792;
inline constexpr int IDC_SPEED_SLIDER = 798;
inline constexpr int IDC_VOLUME_SLIDER = 801;

// What a button shows; the generator draws one glyph per kind.
enum class button_glyph {
    play,
    back_play,
    pause,
    first,
    step,
    back_step,
    capture,
    print,
    backup,
    setup,
    minimize,
    exit,
    open_folder,
    add,
};

struct button_skin {
    int id;
    button_glyph glyph;
    rect_px rect;
    // Image numbers in the order the button takes them: normal, hover, disabled, pressed.
    int normal;
    int hover;
    int disabled;
    int pressed;
    bool initially_enabled;
};

inline constexpr std::array<button_skin, 14> kButtons{{
    {IDC_PLAY, button_glyph::play, {344, 712, 33, 33}, 713, 714, 711, 712, false},
    {IDC_BACK_PLAY, button_glyph::back_play, {262, 712, 33, 33}, 734, 728, 732, 733, false},
    {IDC_PAUSE, button_glyph::pause, {312, 720, 13, 17}, 717, 718, 715, 716, false},
    {IDC_FIRST, button_glyph::first, {429, 720, 13, 17}, 743, 744, 741, 742, false},
    {IDC_PLAY_STEP, button_glyph::step, {397, 720, 14, 17}, 721, 722, 719, 720, false},
    {IDC_BACK_STEP, button_glyph::back_step, {230, 720, 14, 17}, 737, 738, 735, 736, false},
    {IDC_CAPTURE, button_glyph::capture, {474, 712, 36, 33}, 690, 691, 688, 689, true},
    {IDC_PRINT, button_glyph::print, {525, 712, 36, 33}, 694, 695, 692, 693, true},
    {IDC_BACKUP, button_glyph::backup, {577, 712, 36, 33}, 682, 683, 680, 681, true},
    {IDC_SETUP, button_glyph::setup, {620, 710, 50, 37}, 686, 687, 684, 685, true},
    {IDC_MINIMIZE, button_glyph::minimize, {951, 20, 19, 23}, 755, 756, 753, 754, true},
    {IDC_EXIT, button_glyph::exit, {981, 20, 19, 23}, 702, 704, 698, 700, true},
    {IDC_OPEN, button_glyph::open_folder, {795, 60, 18, 12}, 747, 748, 745, 746, true},
    {IDC_ADD, button_glyph::add, {970, 58, 18, 16}, 771, 772, 769, 770, true},
}};

struct slider_skin {
    int id;
    rect_px rect;  // the channel's rectangle
    int channel;
    int channel_active;
    int thumb;
    int thumb_active;
};

inline constexpr int kThumbWidth = 5;
inline constexpr int kThumbHeight = 10;

inline constexpr std::array<slider_skin, 3> kSliders{{
    {IDC_POSITION_SLIDER, {49, 684, 620, 10}, 723, 724, 725, 726},
    {IDC_SPEED_SLIDER, {49, 716, 157, 10}, 760, 761, 763, 762},
    {IDC_VOLUME_SLIDER, {49, 737, 157, 10}, 765, 766, 767, 768},
}};

inline constexpr int kBackgroundImage = 551;
inline constexpr int kBackgroundWidth = 1024;
inline constexpr int kBackgroundHeight = 768;

inline constexpr int kIdleImage = 649;
inline constexpr int kIdleWidth = 320;
inline constexpr int kIdleHeight = 240;

// Frames and grounds the background carries for windows and labels placed over it.
inline constexpr rect_px kMainVideo{25, 60, 640, 480};
inline constexpr rect_px kPreviewArea{679, 252, 320, 494};  // preview 320 x 240, map 320 x 494
inline constexpr rect_px kChart{49, 550, 620, 112};
inline constexpr rect_px kRecordList{675, 99, 328, 144};
inline constexpr rect_px kListTitle{676, 56, 100, 20};
inline constexpr rect_px kListCaptions{675, 76, 315, 20};
inline constexpr rect_px kTickAll{681, 80, 13, 13};
inline constexpr rect_px kReadoutRow{80, 669, 530, 12};  // G X .. extra value
inline constexpr rect_px kGpsIndicator{615, 669, 60, 20};
inline constexpr rect_px kElapsedTrack{24, 699, 644, 10};  // the elapsed-time label moves along
inline constexpr rect_px kLatLongRow{680, 753, 250, 15};   // to the window's bottom edge
inline constexpr rect_px kVersion{930, 753, 91, 15};

inline constexpr int kReadoutGround = 25;  // grey level of RGB(25, 25, 25)
inline constexpr int kDeckGround = 43;     // RGB(43, 43, 43)
inline constexpr int kListGround = 63;     // RGB(63, 63, 63)

}  // namespace zeb::skin
