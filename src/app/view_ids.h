#pragma once
// Control ids of the main view that are not skinned buttons or sliders (those are in
// controls/skin_layout.h), and the numbers of its two window timers.

namespace zeb::view_id {

// Labels.
inline constexpr int kGXCaption = 1135;
inline constexpr int kGX = 850;
inline constexpr int kGYCaption = 1136;
inline constexpr int kGY = 851;
inline constexpr int kGZCaption = 1137;
inline constexpr int kGZ = 852;
inline constexpr int kSpeedKmh = 809;
inline constexpr int kKmhUnit = 1138;
inline constexpr int kSpeedMph = 811;
inline constexpr int kMphUnit = 1139;
inline constexpr int kExtra = 813;
inline constexpr int kGpsIndicator = 1140;
inline constexpr int kElapsed = 853;
inline constexpr int kLatitude = 1131;
inline constexpr int kLongitude = 1132;
inline constexpr int kListTitle = 867;
inline constexpr int kDateCaption = 869;
inline constexpr int kTimeCaption = 870;
inline constexpr int kDescriptionCaption = 872;
inline constexpr int kVersion = 873;

// Other windows.
inline constexpr int kRecordList = 885;
inline constexpr int kCheckAll = 1130;
inline constexpr int kVideoWindow = 845;  // both video windows
inline constexpr int kMap = 844;
inline constexpr int kChart = 843;

// Posted by the view to itself after closing the player: the video windows' reports queued
// before it belong to the file closed.
inline constexpr int kReportsMark = 0x0400 + 100;  // WM_USER + 100

// Window timers: read-outs every 33 ms, position and map every second.
inline constexpr int kReadoutTimer = 1024;
inline constexpr int kReadoutPeriodMs = 33;
inline constexpr int kPositionTimer = 1027;
inline constexpr int kPositionPeriodMs = 1000;

}  // namespace zeb::view_id
