#pragma once
// How an export of one recording ended; shared by the AVI, Matroska, GPX and CSV writers.

#include <string>

namespace zeb::exporting {

enum class export_status {
    ok,
    cannot_read,   // the record file cannot be opened
    cannot_write,  // the output cannot be created, written, closed or put in place
    same_file,     // the output path names the record file itself: nothing was written
    stopped,       // the stop flag was raised; nothing was put in place
};

struct export_result {
    export_status status = export_status::ok;
    std::string message;  // empty when ok; otherwise names the file concerned
    bool ok() const { return status == export_status::ok; }
};

}  // namespace zeb::exporting
