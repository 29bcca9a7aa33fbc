#pragma once
// Notifications the video window posts to its owner (never sent). wParam and lParam as listed.

#include "platform/post_message.h"

namespace zeb {

inline constexpr int WM_VIDEO_CLICK = WM_USER + 1;     // m_index, 0: left button pressed
inline constexpr int WM_VIDEO_SIZE = WM_USER + 2;      // m_index, 0: a picture of a new size
inline constexpr int WM_VIDEO_DBLCLK = WM_USER + 4;    // m_index, 0: left double click
inline constexpr int WM_VIDEO_SPEED = WM_USER + 6;     // 1, whole knots
inline constexpr int WM_VIDEO_POSITION = WM_USER + 7;  // latitude, longitude x 10000, truncated
inline constexpr int WM_VIDEO_EXTRA = WM_USER + 8;     // 0, the picture's extra value
inline constexpr int WM_VIDEO_SHOWN = WM_USER + 9;     // 0, 0: after each shown picture

}  // namespace zeb
