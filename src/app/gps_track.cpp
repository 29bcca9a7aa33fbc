#include "app/gps_track.h"

#include "recfile/file_io.h"
#include "recfile/record_format.h"
#include "recfile/record_walker.h"

namespace zeb {

std::vector<std::pair<double, double>> ReadGpsTrack(const std::string& path) {
    std::vector<std::pair<double, double>> track;
    FileIO file;
    if (!file.open(path))
        return track;
    // Payloads are seeked over: only the headers are read.
    record_walker walker(file, file.size(), false);
    walked_record record;
    while (walker.next(record)) {
        if (record.kind != record_kind::index || record.index.gps_text[0] == '\0')
            continue;
        // Each index record's sentence is read on its own: a group without one adds no point.
        gps_values values;
        parse_gps_text(record.index.gps_text, values);
        track.emplace_back(values.latitude, values.longitude);
    }
    return track;
}

}  // namespace zeb
