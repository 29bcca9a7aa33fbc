#pragma once
// The generated picture: a moving scene with the frame number drawn as a band of bright and dark
// blocks across the top. The band is 40 cells of width / 40 pixels (16 at 640, 32 at 1280, so
// cells sit on macroblock edges), two cells high:
//   cells 0-2 start marker (bright, dark, bright), 3-26 the number (24 bits, most significant
//   first, bright = 1), 27-34 a CRC-8 of the number's three bytes, 35-37 stop marker (dark,
//   bright, dark), 38-39 dark.

#include <cstdint>

namespace zeb::gen {

inline constexpr int kPatternCells = 40;
inline constexpr int kPatternBits = 24;
inline constexpr int kMaxFrameNumber = (1 << kPatternBits) - 1;
inline constexpr uint8_t kBright = 235;
inline constexpr uint8_t kDark = 16;

// Draws picture `number` (its scene and its band) into YUV 4:2:0 planes of width x height.
// detail: the busy scene of detail_scene.h under the band instead of the simple one.
void draw_picture(uint8_t* const planes[3], const int strides[3], int width, int height, int number,
                  bool detail = false);

// CRC-8 (polynomial 0x07) of the number's three bytes, high byte first.
uint8_t pattern_check(uint32_t number);

}  // namespace zeb::gen
