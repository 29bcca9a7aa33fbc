#pragma once
// H.264 pictures in the form an MP4 or Matroska track stores them: every NAL unit behind its
// length (4 bytes, big-endian) instead of a start code, and the decoder configuration record
// (avcC) in the track's sample description. Given both, the muxers write the pictures as they
// are, without searching them for start codes or copying them.
//
// NAL units of an Annex B picture: the bytes after each start code (00 00 01) up to the next, less
// the zero bytes trailing them (a NAL unit never ends in zero: those are the stream's, the last
// one the first byte of a four-byte start code). Bytes before the first start code belong to no
// unit. Emulation prevention bytes are part of the units and stay.
//
// Thread contract: none shared; a length_prefixer is used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zeb::exporting {

class length_prefixer {
  public:
    enum class result { in_place, copied };

    // Converts the Annex B picture data[0, size). When every unit sits behind a four-byte start
    // code with nothing between it and the next (the common form of an encoder's output), the
    // lengths overwrite the start codes in place; otherwise the units are written to `out`
    // (empty when there is none).
    result convert(uint8_t* data, size_t size, std::vector<uint8_t>& out);

    // The units convert() would write, without changing the picture: the offsets of each one's
    // first byte and of the byte after it are appended to `bounds`, in order. False (nothing
    // appended) when there is no unit, or the picture is too large for 32-bit offsets.
    bool unit_bounds(const uint8_t* data, size_t size, std::vector<uint32_t>& bounds);

  private:
    // Finds the units into m_units; true when they allow the conversion in place.
    bool find_units(const uint8_t* data, size_t size);

    struct unit {
        size_t begin, end;
    };
    std::vector<unit> m_units;  // kept to spare an allocation per picture
};

// The avcC record of the SPS and PPS units of an Annex B picture (four-byte lengths; for the high
// profiles with the chroma format and bit depths read from the SPS); empty when the picture holds
// no SPS or no PPS, or its SPS cannot be read.
std::vector<uint8_t> avc_configuration(const std::vector<uint8_t>& picture);

}  // namespace zeb::exporting
