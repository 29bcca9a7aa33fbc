// Writes the H.264 payloads of a record file's video frame records, in file order, as one
// elementary stream: the input of the ffmpeg anchor of bench_window_cpu.sh.
//
// usage: h264_extract FILE.cpd OUT.h264

#include <cstdio>

#include "recfile/file_io.h"
#include "recfile/record_walker.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: h264_extract FILE.cpd OUT.h264\n");
        return 2;
    }
    zeb::FileIO file;
    if (!file.open(argv[1])) {
        std::fprintf(stderr, "h264_extract: cannot open %s\n", argv[1]);
        return 1;
    }
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out) {
        std::fprintf(stderr, "h264_extract: cannot write %s\n", argv[2]);
        return 1;
    }
    zeb::record_walker walker(file, file.size(), true);
    zeb::walked_record record;
    long frames = 0;
    while (walker.next(record)) {
        if (record.kind != zeb::record_kind::frame)
            continue;
        const auto& payload = walker.payload();
        std::fwrite(payload.data(), 1, payload.size(), out);
        ++frames;
    }
    const bool written = std::fclose(out) == 0;
    std::printf("%ld\n", frames);
    return written ? 0 : 1;
}
