#pragma once
// A muxer's output written into an output_file instead of through libavformat's own file I/O:
// its small writes are gathered there, and a picture of a mapped recording (mapped_recording) is
// written from the mapping itself, each four-byte start code replaced by its unit's length on the
// way (the track's length-prefixed form), so that the program copies none of its bytes and the
// kernel moves them from page cache to page cache. The muxer is handed the picture's bytes as
// they lie (start codes and all) and writes them in one piece; this output recognises that write
// by its address and size (expect) and writes the converted picture, of the same length, in its
// place. A picture the muxer did not write that way is reported (took) rather than written wrong.
//
// Thread contract: no lock. attach, detach and the destructor on the export's thread while no
// other thread uses the muxer; expect, took and the muxer's writes on the thread that writes the
// packets at the time (one at a time, handed over by the caller's own synchronisation).

#include <cstdint>

extern "C" {
#include <libavformat/avformat.h>
}

namespace zeb::exporting {

class output_file;

// A picture in a mapped recording, to be written as its NAL units behind four-byte lengths
// (length_prefixer::unit_bounds): unit i is data[bounds[2i], bounds[2i + 1]), inside
// data[0, extent). size: the bytes that makes, which is also the size of the muxer's packet.
struct mapped_picture {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    uint32_t extent = 0;
    const uint32_t* bounds = nullptr;
    uint16_t units = 0;
};

// The bytes of `units` units with their four-byte lengths.
inline uint64_t prefixed_size(const uint32_t* bounds, uint16_t units) {
    uint64_t n = 0;
    for (uint16_t i = 0; i < units; ++i) {
        n += 4 + uint64_t(bounds[2 * i + 1]) - bounds[2 * i];
    }
    return n;
}

class muxer_output {
  public:
    // file: created and empty; it outlives this object.
    explicit muxer_output(output_file& file) : m_file(file) {}
    ~muxer_output();
    muxer_output(const muxer_output&) = delete;
    muxer_output& operator=(const muxer_output&) = delete;

    // Gives ctx an I/O context that writes into the file; 0 or an AVERROR code.
    int attach(AVFormatContext* ctx);
    // Writes the muxer's buffered bytes into the file and takes the I/O context back from ctx;
    // 0, or an AVERROR code when a write failed (the file's error() says why).
    int detach();

    // The next write of p.size bytes from p.data writes p's units with their lengths instead.
    // The units are borrowed: they stay mapped until the file is committed or abandoned.
    void expect(const mapped_picture& p) {
        m_expected = p;
        m_took = false;
    }
    // Whether the picture last expected was written as such; ends the expectation.
    bool took();

  private:
    static int write_packet(void* opaque, uint8_t* data, int n);
    static int64_t seek_packet(void* opaque, int64_t offset, int whence);
    bool write(const uint8_t* data, size_t n);
    bool write_expected();
    int64_t seek(int64_t offset, int whence);

    output_file& m_file;
    AVFormatContext* m_ctx = nullptr;
    AVIOContext* m_io = nullptr;
    int64_t m_cursor = 0;  // where the muxer writes next
    mapped_picture m_expected;
    bool m_took = false;
};

}  // namespace zeb::exporting
