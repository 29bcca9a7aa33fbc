#include "detail_scene.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace zeb::gen {
namespace {

constexpr int kTextureBits = 10;
constexpr int kTextureSize = 1 << kTextureBits;  // tiles, so coordinates wrap with a mask
constexpr int kTextureMask = kTextureSize - 1;

// The scene is laid out on a 1280 x 1024 reference picture and scaled to the real size.
constexpr int kReferenceWidth = 1280;
constexpr int kReferenceHeight = 1024;
constexpr int kNearDepth = 75;    // reference rows below the horizon at which the road begins
constexpr int kSpread = 300;      // texels across the road per pixel, times the depth
constexpr int kLaneOffset = 200;  // texels from the road's middle to each lane line
constexpr int kLaneHalfWidth = 7;
constexpr int kDashLength = 128;

uint32_t mix(uint32_t v) {
    v ^= v >> 16;
    v *= 0x7FEB352Du;
    v ^= v >> 15;
    v *= 0x846CA68Bu;
    v ^= v >> 16;
    return v;
}

int lattice(int x, int y, int octave) {
    return int(mix(uint32_t(x) * 0x9E3779B1u ^ mix(uint32_t(y) + uint32_t(octave) * 0x85EBCA77u)) &
               255);
}

// Value noise with lattice cells of `cell` pixels (a power of two), 0 to 255, tiling.
int value_noise(int x, int y, int cell, int octave) {
    const int cells = kTextureSize / cell;
    const int cx = x / cell, cy = y / cell, fx = x % cell, fy = y % cell;
    const int nx = (cx + 1) % cells, ny = (cy + 1) % cells;
    const int upper = lattice(cx, cy, octave) * (cell - fx) + lattice(nx, cy, octave) * fx;
    const int lower = lattice(cx, ny, octave) * (cell - fx) + lattice(nx, ny, octave) * fx;
    return (upper * (cell - fy) + lower * fy) / (cell * cell);
}

// Octaves from large blobs down to single-pixel grain, contrast stretched.
std::vector<uint8_t> make_texture() {
    struct octave {
        int cell, weight;
    };
    constexpr octave kOctaves[] = {{128, 40}, {32, 28}, {8, 20}, {4, 12}, {2, 6}};
    int total = 0;
    for (const octave& o : kOctaves) {
        total += o.weight;
    }
    std::vector<uint8_t> t(size_t(kTextureSize) * kTextureSize);
    for (int y = 0; y < kTextureSize; ++y) {
        for (int x = 0; x < kTextureSize; ++x) {
            int sum = 0;
            for (int i = 0; i < int(std::size(kOctaves)); ++i) {
                sum += kOctaves[i].weight * value_noise(x, y, kOctaves[i].cell, i);
            }
            t[size_t(y) * kTextureSize + size_t(x)] =
                uint8_t(std::clamp(128 + (sum / total - 128) * 5 / 2, 0, 255));
        }
    }
    return t;
}

const std::vector<uint8_t>& texture() {
    static const std::vector<uint8_t> t = make_texture();
    return t;
}

int texel(int u, int v) {
    return texture()[size_t(v & kTextureMask) * kTextureSize + size_t(u & kTextureMask)];
}

enum class surface { sky, building, foliage, road, lane };

struct sample {
    int luma;
    surface kind;
    int tone;  // the texture value behind it, for the colour
};

// What the reference pixel (x, y) of picture n shows.
sample look(int x, int y, int n, int horizon) {
    if (y < horizon) {
        // Near trees pass quickly and hide the slower buildings and the sky behind them.
        const int near = texel(x + 11 * n + 517, y + 211);
        if (near > 140) {
            return {24 + (near - 140) * 3 / 2, surface::foliage, near};
        }
        const int far = texel(x / 2 + 3 * n, y / 2 + 600);
        if (far > 120 + (horizon - y) / 4) {
            return {90 + far / 2, surface::building, far};
        }
        return {170 + far / 4, surface::sky, far};
    }
    // The ground at depth d lies 2^16 / d texels ahead; moving 4 texels a picture makes near rows
    // move several times faster than far ones.
    const int d = y - horizon + kNearDepth;
    const int ahead = (1 << 16) / d + 4 * n;
    const int across = (x - kReferenceWidth / 2) * kSpread / d;
    const bool on_line =
        std::abs(std::abs(across) - kLaneOffset) < kLaneHalfWidth && (ahead / kDashLength) % 2 == 0;
    const int tone = texel(across, ahead);
    if (on_line) {
        return {200 + tone / 8, surface::lane, tone};
    }
    return {60 + tone / 3, surface::road, tone};
}

}  // namespace

void draw_detail_scene(uint8_t* const planes[3], const int strides[3], int width, int height,
                       int number, int top) {
    const int horizon = kReferenceHeight * 2 / 5;
    auto reference_x = [&](int x) { return x * kReferenceWidth / width; };
    auto reference_y = [&](int y) { return y * kReferenceHeight / height; };
    const uint32_t picture_seed = mix(uint32_t(number) + 0x51ED270Bu);
    for (int y = top; y < height; ++y) {
        uint8_t* row = planes[0] + int64_t(y) * strides[0];
        const int ry = reference_y(y);
        for (int x = 0; x < width; ++x) {
            // Sensor grain: a few levels of noise that differ in every picture.
            const int grain = int(mix(picture_seed ^ uint32_t(y * width + x)) % 11) - 5;
            const int luma = look(reference_x(x), ry, number, horizon).luma + grain;
            row[x] = uint8_t(std::clamp(luma, 16, 235));
        }
    }
    for (int y = (top + 1) / 2; y < height / 2; ++y) {
        uint8_t* u = planes[1] + int64_t(y) * strides[1];
        uint8_t* v = planes[2] + int64_t(y) * strides[2];
        const int ry = reference_y(2 * y);
        for (int x = 0; x < width / 2; ++x) {
            const sample s = look(reference_x(2 * x), ry, number, horizon);
            const int shade = (s.tone - 128) / 8;
            switch (s.kind) {
                case surface::foliage:
                    u[x] = uint8_t(std::clamp(100 + shade, 16, 240));
                    v[x] = uint8_t(std::clamp(105 - shade, 16, 240));
                    break;
                case surface::building:
                    u[x] = uint8_t(std::clamp(122 + shade, 16, 240));
                    v[x] = uint8_t(std::clamp(136 + shade, 16, 240));
                    break;
                case surface::sky:
                    u[x] = uint8_t(150 + shade / 2);
                    v[x] = uint8_t(112);
                    break;
                case surface::road:
                case surface::lane:
                    u[x] = uint8_t(126 + shade / 4);
                    v[x] = uint8_t(130 + shade / 4);
                    break;
            }
        }
    }
}

}  // namespace zeb::gen
