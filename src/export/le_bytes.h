#pragma once
// Little-endian byte building for the RIFF structures; appends only, never fails.

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace zeb::exporting {

class le_bytes {
  public:
    le_bytes& u8(uint8_t v) {
        m_bytes.push_back(v);
        return *this;
    }
    le_bytes& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
    le_bytes& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
    le_bytes& u64(uint64_t v) { return u32(uint32_t(v)).u32(uint32_t(v >> 32)); }
    // Exactly four characters, as a RIFF tag.
    le_bytes& tag(std::string_view fourcc) {
        for (size_t i = 0; i < 4; ++i) {
            u8(i < fourcc.size() ? uint8_t(fourcc[i]) : uint8_t(' '));
        }
        return *this;
    }
    le_bytes& bytes(const uint8_t* p, size_t n) {
        m_bytes.insert(m_bytes.end(), p, p + n);
        return *this;
    }
    le_bytes& bytes(const std::vector<uint8_t>& v) { return bytes(v.data(), v.size()); }
    le_bytes& zeros(size_t n) {
        m_bytes.insert(m_bytes.end(), n, 0);
        return *this;
    }
    // A chunk: tag, size, body and the pad byte that keeps the next chunk on an even offset.
    le_bytes& chunk(std::string_view fourcc, const std::vector<uint8_t>& body) {
        tag(fourcc).u32(uint32_t(body.size())).bytes(body);
        if (body.size() % 2 != 0) {
            u8(0);
        }
        return *this;
    }
    // A LIST of the given type holding body (already made of chunks).
    le_bytes& list(std::string_view type, const std::vector<uint8_t>& body) {
        return tag("LIST").u32(uint32_t(body.size() + 4)).tag(type).bytes(body);
    }

    size_t size() const { return m_bytes.size(); }
    const std::vector<uint8_t>& data() const { return m_bytes; }
    std::vector<uint8_t>&& take() { return std::move(m_bytes); }

  private:
    std::vector<uint8_t> m_bytes;
};

}  // namespace zeb::exporting
