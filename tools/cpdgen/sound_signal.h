#pragma once
// The generated sound: a tone whose pitch steps up every second (300 Hz + 25 Hz per second,
// repeating after 20 seconds) with its phase continued across seconds, so both a swapped and a
// lost second show in the signal. G.711 mu-law, 8000 samples per second.

#include <cstdint>
#include <vector>

namespace zeb::gen {

class sound_signal {
  public:
    // The 8000 mu-law bytes of the next second.
    std::vector<uint8_t> next_second();

  private:
    double m_phase = 0;  // radians, carried from one second to the next
    int m_second = 0;
};

// G.711 mu-law code of a 16-bit linear sample.
uint8_t linear_to_mulaw(int sample);

}  // namespace zeb::gen
