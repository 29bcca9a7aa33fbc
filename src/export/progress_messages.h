#pragma once
// The messages a long-running worker posts to the progress dialog (CProgressDlg). Plain numbers
// without any toolkit header, so code without Qt (the AVI conversion) can name them too.
//
// WM_PROGRESS_SAVE and WM_PROGRESS_LOAD carry the amount done (unsigned) and the total
// (greater than 0); WM_PROGRESS_DONE carries 0, 0 and is the worker's last message.

namespace zeb {

inline constexpr int kProgressMessageBase = 0x0400;  // the platform's first private message

inline constexpr int WM_PROGRESS_SAVE = kProgressMessageBase + 100;  // export progress
inline constexpr int WM_PROGRESS_DONE = kProgressMessageBase + 101;  // the worker has finished
inline constexpr int WM_PROGRESS_LOAD = kProgressMessageBase + 102;  // G-sensor loading progress

}  // namespace zeb
