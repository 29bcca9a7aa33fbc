#pragma once
// A small deterministic pseudo-random source (xorshift32). The standard distributions differ
// between library implementations, so generated files would not be identical everywhere.

#include <cstdint>

namespace zeb::gen {

class noise_source {
  public:
    explicit noise_source(uint32_t seed) : m_state(seed * 2654435761u + 0x9E3779B9u) {
        if (m_state == 0) {
            m_state = 1;
        }
    }
    uint32_t next() {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    // Uniform in [-span, span].
    int spread(int span) { return int(next() % uint32_t(2 * span + 1)) - span; }

  private:
    uint32_t m_state;
};

}  // namespace zeb::gen
