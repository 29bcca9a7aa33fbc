#pragma once
// The busy scene of a detail group, like a drive seen through the windscreen: trees and buildings
// panning past above the horizon, a perspective road with lane dashes coming closer below it
// (near rows move faster, as on a real road), and sensor grain that differs in every picture. All
// of it comes from one fixed texture and integer arithmetic, so every run on every machine draws
// the same pixels.

#include <cstdint>

namespace zeb::gen {

// Draws picture `number`'s scene into luma rows top .. height - 1 and the chroma rows that lie
// under them; rows above top are left alone. width and height are even.
void draw_detail_scene(uint8_t* const planes[3], const int strides[3], int width, int height,
                       int number, int top);

}  // namespace zeb::gen
