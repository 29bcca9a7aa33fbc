#pragma once
// The first and the last index record of a written file, found the way a reader of the format
// finds them: the first by walking from offset 0 (sound records jumped over, anything else
// moving one sector on and forgetting an earlier find); the last by probing sectors downwards
// from the end, taking an index record only when a video frame record follows it at once.
// The downward probe stops before offset 0, so an index record at offset 0 is never the last.

#include <cstdint>
#include <string>

namespace zeb::gen {

struct index_probe_result {
    int64_t first = -1;
    int64_t last = -1;
    int64_t file_size = 0;
};

bool probe_index_records(const std::string& path, index_probe_result& out, std::string* error);

}  // namespace zeb::gen
