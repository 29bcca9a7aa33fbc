/*
 * Splits Annex B pictures into NAL units, puts lengths in place of their start codes and builds
 * the avcC record. The splitting rests on next_start_code, which uses next_zero_pair to skip
 * quickly over bytes that cannot begin a start code. find_units records the units in m_units and
 * decides whether convert may overwrite the start codes; unit_bounds reports the same units
 * without touching the picture. Each find_units call replaces m_units, so it describes the latest
 * picture only.
 */
#include "export/h264_samples.h"

#include <cstdint>
#include <cstring>
#include <optional>

namespace zeb::exporting {

namespace {

using bytes16 = uint8_t __attribute__((vector_size(16)));

// The first k in [from, limit) with p[k] and p[k + 1] both zero, or limit; limit < the size of p.
// Sixteen places at a time: two zero bytes in a row are rare in coded pictures (emulation
// prevention keeps them to start codes and the escapes before 00 to 03), where single zeros come
// about every 256 bytes.
size_t next_zero_pair(const uint8_t* p, size_t from, size_t limit) {
    size_t i = from;
    for (; i + 16 <= limit; i += 16) {
        bytes16 a;
        bytes16 b;
        std::memcpy(&a, p + i, 16);
        // The second load is shifted by one byte, so lane n compares p[i + n] with its successor.
        // Its last byte is p[i + 16], still inside the buffer because i + 16 <= limit and limit <
        // size.
        std::memcpy(&b, p + i + 1, 16);
        const auto pairs = (a == 0) & (b == 0);
        uint64_t half[2];
        std::memcpy(half, &pairs, 16);
        if ((half[0] | half[1]) != 0) {
            break;  // the pair is among these sixteen
        }
    }
    // Serves two cases: pinning down the pair within the sixteen places that stopped the loop
    // above, and checking the fewer than sixteen places left at the end.
    for (; i < limit; ++i) {
        if (p[i] == 0 && p[i + 1] == 0) {
            return i;
        }
    }
    return limit;
}

// Offset of the next 00 00 01 at or after `from`, or size.
size_t next_start_code(const uint8_t* p, size_t from, size_t size) {
    // Keeps size - 2 below from wrapping around.
    if (size < 3) {
        return size;
    }
    while (from + 3 <= size) {
        // The search stops at size - 2 so that p[k + 2] can be read for any pair found.
        const size_t k = next_zero_pair(p, from, size - 2);
        if (k == size - 2) {
            return size;
        }
        if (p[k + 2] == 1) {
            return k;
        }
        // Advances by one byte only, as pairs can overlap: in 00 00 00 01 the pair at 0 is
        // followed by 00, and the start code is found at 1.
        from = k + 1;
    }
    return size;
}

void put_be32(uint8_t* at, size_t v) {
    at[0] = uint8_t(v >> 24);
    at[1] = uint8_t(v >> 16);
    at[2] = uint8_t(v >> 8);
    at[3] = uint8_t(v);
}

// Reads the bits of an SPS's payload, emulation prevention bytes removed.
class bit_reader {
  public:
    explicit bit_reader(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    std::optional<uint32_t> bit() {
        if (m_at >= m_bytes.size() * 8) {
            return std::nullopt;
        }
        // Bits come out highest first: with m_at at 10 this reads bit 5 of byte 1.
        const uint32_t b = (m_bytes[m_at / 8] >> (7 - m_at % 8)) & 1;
        ++m_at;
        return b;
    }
    // Exp-Golomb, unsigned.
    std::optional<uint32_t> ue() {
        int zeros = 0;
        for (;;) {
            const auto b = bit();
            if (!b) {
                return std::nullopt;
            }
            if (*b == 1) {
                break;
            }
            // A longer run of zeros could not be held in 32 bits, and the shift below needs a
            // count under 32.
            if (++zeros > 31) {
                return std::nullopt;
            }
        }
        uint32_t v = 0;
        for (int i = 0; i < zeros; ++i) {
            const auto b = bit();
            if (!b) {
                return std::nullopt;
            }
            v = v << 1 | *b;
        }
        // The bits 00101 have two leading zeros, then the 1, then 01: 4 - 1 + 1 = 4.
        return (uint32_t(1) << zeros) - 1 + v;
    }

  private:
    std::vector<uint8_t> m_bytes;
    size_t m_at = 0;
};

std::vector<uint8_t> without_emulation_prevention(const std::vector<uint8_t>& nal) {
    std::vector<uint8_t> out;
    out.reserve(nal.size());
    int zeros = 0;
    for (const uint8_t b : nal) {
        if (zeros >= 2 && b == 3) {
            // Counting starts afresh after a dropped byte, so 00 00 03 00 00 03 loses both of its
            // 03 bytes.
            zeros = 0;
            continue;
        }
        zeros = b == 0 ? zeros + 1 : 0;
        out.push_back(b);
    }
    return out;
}

bool is_high_profile(uint8_t profile) {
    return profile == 100 || profile == 110 || profile == 122 || profile == 144;
}

// The profiles whose SPS carries the chroma format and bit depths.
bool sps_has_chroma_format(uint8_t profile) {
    switch (profile) {
        case 100:
        case 110:
        case 122:
        case 244:
        case 44:
        case 83:
        case 86:
        case 118:
        case 128:
        case 138:
        case 139:
        case 134:
        case 135:
            return true;
        default:
            return false;
    }
}

// The defaults, 4:2:0 with 8 bits, stand for profiles whose SPS does not carry these fields.
struct chroma_format {
    uint32_t idc = 1, luma_depth_minus8 = 0, chroma_depth_minus8 = 0;
};

// Needs an SPS of at least 4 bytes, which avc_configuration checks before it keeps one.
std::optional<chroma_format> chroma_of(const std::vector<uint8_t>& sps) {
    chroma_format f;
    if (!sps_has_chroma_format(sps[1])) {
        return f;
    }
    bit_reader r(without_emulation_prevention(
        std::vector<uint8_t>(sps.begin() + 4, sps.end())));  // after header, profile, level
    // The id is read only to get past it; the fields have no fixed position, so each must be read
    // in turn.
    const auto id = r.ue();
    const auto idc = r.ue();
    if (!id || !idc || *idc > 3) {
        return std::nullopt;
    }
    f.idc = *idc;
    // Tests whether the bit is there, not whether it is 1: the flag present only for idc 3 has to
    // be stepped over either way.
    if (f.idc == 3 && !r.bit()) {
        return std::nullopt;
    }
    const auto luma = r.ue();
    const auto chroma = r.ue();
    // Values up to 6 also fit the three low bits they get in the avcC record.
    if (!luma || !chroma || *luma > 6 || *chroma > 6) {
        return std::nullopt;
    }
    f.luma_depth_minus8 = *luma;
    f.chroma_depth_minus8 = *chroma;
    return f;
}

}  // namespace

bool length_prefixer::find_units(const uint8_t* data, size_t size) {
    m_units.clear();
    bool in_place = true;
    size_t start = next_start_code(data, 0, size);
    // The picture has to open with exactly 00 00 00 01. Any byte before that would remain in front
    // of the first length.
    in_place = start == 1 && data[0] == 0;
    while (start < size) {
        const size_t begin = start + 3;
        const size_t next = next_start_code(data, begin, size);
        size_t end = next;
        while (end > begin && data[end - 1] == 0) {
            --end;
        }
        if (end > begin) {
            // In place: this unit's start code is four bytes and it reaches the next one's.
            const bool four = begin >= 4 && data[begin - 4] == 0;
            // With a unit ending at 10, a next start code at 11 leaves one zero between them, the
            // first byte of a four-byte code. At 12 a stray zero would remain after the unit, so
            // the picture must be copied.
            const bool tight = next == size ? end == size : end + 1 == next;
            in_place = in_place && four && tight;
            m_units.push_back({begin, end});
        } else {
            // A start code with no unit behind it would be left among the lengths, so this too
            // calls for a copy.
            in_place = false;
        }
        start = next;
    }
    return in_place && !m_units.empty();
}

bool length_prefixer::unit_bounds(const uint8_t* data, size_t size, std::vector<uint32_t>& bounds) {
    if (size > UINT32_MAX) {
        return false;
    }
    // Only the units matter here; whether they could be converted in place is of no interest.
    find_units(data, size);
    for (const unit& u : m_units) {
        bounds.push_back(uint32_t(u.begin));
        bounds.push_back(uint32_t(u.end));
    }
    return !m_units.empty();
}

length_prefixer::result length_prefixer::convert(uint8_t* data, size_t size,
                                                 std::vector<uint8_t>& out) {
    const bool in_place = find_units(data, size);
    if (m_units.empty()) {
        out.clear();
        return result::copied;
    }
    if (in_place) {
        for (const unit& u : m_units) {
            // Length and start code are both four bytes, so the unit itself does not move. A unit
            // of 5 bytes turns 00 00 00 01 into 00 00 00 05.
            put_be32(data + u.begin - 4, u.end - u.begin);
        }
        return result::in_place;
    }
    size_t total = 0;
    for (const unit& u : m_units) {
        total += 4 + (u.end - u.begin);
    }
    // Sized in one step to exactly what the loop below writes, so `w` stays valid throughout.
    out.resize(total);
    uint8_t* w = out.data();
    for (const unit& u : m_units) {
        put_be32(w, u.end - u.begin);
        std::memcpy(w + 4, data + u.begin, u.end - u.begin);
        w += 4 + (u.end - u.begin);
    }
    return result::copied;
}

std::vector<uint8_t> avc_configuration(const std::vector<uint8_t>& picture) {
    std::vector<std::vector<uint8_t>> sps, pps;
    size_t start = next_start_code(picture.data(), 0, picture.size());
    while (start < picture.size()) {
        const size_t begin = start + 3;
        const size_t next = next_start_code(picture.data(), begin, picture.size());
        size_t end = next;
        while (end > begin && picture[end - 1] == 0) {
            --end;
        }
        if (end > begin) {
            // The low five bits of the first byte are the unit type: 0x67 gives 7, an SPS, and
            // 0x68 gives 8, a PPS. The caps of 31 and 255 below come from the record's counts,
            // five bits for the SPS and one byte for the PPS. Further sets are left out.
            const int type = picture[begin] & 0x1F;
            std::vector<uint8_t> nal(picture.begin() + long(begin), picture.begin() + long(end));
            if (nal.size() > 0xFFFF) {
                // longer than the record can say: not a parameter set
            } else if (type == 7 && nal.size() >= 4 && sps.size() < 31) {
                sps.push_back(std::move(nal));
            } else if (type == 8 && pps.size() < 255) {
                pps.push_back(std::move(nal));
            }
        }
        start = next;
    }
    if (sps.empty() || pps.empty()) {
        return {};
    }
    const std::vector<uint8_t>& first = sps.front();
    const auto chroma = chroma_of(first);
    if (!chroma) {
        return {};
    }
    // Profile, compatibility and level come from the first SPS. The 3 is the length size minus one
    // and must match the four bytes put_be32 writes. One SPS makes the last byte 0xE1.
    std::vector<uint8_t> c = {1,        first[1], first[2],
                              first[3], 0xFC | 3, uint8_t(0xE0 | sps.size())};
    auto put_unit = [&](const std::vector<uint8_t>& nal) {
        c.push_back(uint8_t(nal.size() >> 8));
        c.push_back(uint8_t(nal.size()));
        c.insert(c.end(), nal.begin(), nal.end());
    };
    for (const auto& s : sps) {
        put_unit(s);
    }
    c.push_back(uint8_t(pps.size()));
    for (const auto& p : pps) {
        put_unit(p);
    }
    if (is_high_profile(first[1])) {
        // The unused high bits are ones: idc 1 gives 0xFD, and a depth of 8 bits gives 0xF8.
        c.push_back(uint8_t(0xFC | chroma->idc));
        c.push_back(uint8_t(0xF8 | chroma->luma_depth_minus8));
        c.push_back(uint8_t(0xF8 | chroma->chroma_depth_minus8));
        c.push_back(0);  // no SPS extensions
    }
    return c;
}

}  // namespace zeb::exporting
