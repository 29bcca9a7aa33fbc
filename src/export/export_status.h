#pragma once
// How an export ended; shared by the AVI, MP4, Matroska, GPX and CSV writers.

#include <string>

namespace zeb::exporting {

enum class export_status {
    ok,
    cannot_read,   // the record file cannot be opened
    cannot_write,  // the output cannot be created, written, closed or put in place
    same_file,     // the output path names the record file itself: nothing was written
    stopped,       // the stop flag was raised; nothing was put in place
    bad_range,     // the clip's range lies outside the recordings or selects nothing
    sizes_differ,  // pictures of different sizes cannot share one track without re-encoding
};

struct export_result {
    export_status status = export_status::ok;
    std::string message;  // empty when ok; otherwise names the file concerned
    bool ok() const { return status == export_status::ok; }
};

}  // namespace zeb::exporting
