/*
 * Collects a recording's GPS points by reading the index record at each given offset; a file that
 * cannot be opened gives an empty track.
 */
#include "app/gps_track.h"

#include "recfile/file_io.h"
#include "recfile/record_format.h"

namespace zeb {

std::vector<std::pair<double, double>> ReadGpsTrack(const std::string& path,
                                                    const std::vector<int64_t>& indexOffsets) {
    std::vector<std::pair<double, double>> track;
    FileIO file;
    if (!file.open(path))
        return track;
    uint8_t header[kIndexHeaderSize];
    for (const int64_t offset : indexOffsets) {
        // A short read or a wrong marker drops only this offset, so the track can be shorter than
        // indexOffsets.
        if (file.read_at(offset, header, kIndexHeaderSize) != kIndexHeaderSize)
            continue;
        if (read_le32(header) != kMarkerIndex)
            continue;
        const index_header index = parse_index_header(header);
        if (index.gps_text[0] == '\0')
            continue;
        // Each record's sentence is read on its own: a group without one adds no point.
        gps_values values;
        parse_gps_text(index.gps_text, values);
        track.emplace_back(values.latitude, values.longitude);
    }
    return track;
}

}  // namespace zeb
