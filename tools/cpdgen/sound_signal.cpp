/*
 * Makes the tone one second per call and codes each sample as a mu-law byte; the calls must follow
 * playback order, as pitch and phase carry over.
 */
#include "sound_signal.h"

#include <cmath>

#include "recfile/record_format.h"

namespace zeb::gen {

std::vector<uint8_t> sound_signal::next_second() {
    constexpr double kTwoPi = 6.28318530717958647692;
    const double step = kTwoPi * (300.0 + 25.0 * (m_second % 20)) / 8000.0;
    std::vector<uint8_t> out(kSoundBytes);
    for (auto& b : out) {
        b = linear_to_mulaw(int(std::lround(9000.0 * std::sin(m_phase))));
        // Wrapping keeps the phase small, so precision does not fade in long recordings.
        m_phase = std::fmod(m_phase + step, kTwoPi);
    }
    ++m_second;
    return out;
}

uint8_t linear_to_mulaw(int sample) {
    constexpr int kBias = 0x84;
    constexpr int kClip = 32635;
    const int sign = sample < 0 ? 0x80 : 0;
    int magnitude = sample < 0 ? -sample : sample;
    if (magnitude > kClip) {
        magnitude = kClip;
    }
    // The bias puts a set bit at or above bit 7, and the clip keeps the sum at 32767 or less.
    // Sample 1000 becomes 1132, giving exponent 3, mantissa 1 and, inverted, 0xCE.
    magnitude += kBias;
    int exponent = 7;
    for (int mask = 0x4000; exponent > 0 && (magnitude & mask) == 0; mask >>= 1) {
        --exponent;
    }
    const int mantissa = (magnitude >> (exponent + 3)) & 0x0F;
    return uint8_t(~(sign | exponent << 4 | mantissa));
}

}  // namespace zeb::gen
