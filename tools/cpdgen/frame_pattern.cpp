#include "frame_pattern.h"

#include <algorithm>
#include <array>
#include <vector>

#include "cpd_generator.h"
#include "detail_scene.h"

namespace zeb::gen {
namespace {

constexpr int kStartCells = 3;
constexpr int kCheckBits = 8;
constexpr int kStopFirst = kStartCells + kPatternBits + kCheckBits;  // 35
// Cells read by their mean luma: above kHigh is bright, below kLow is dark, anything between
// makes the band invalid.
constexpr int kHigh = 170;
constexpr int kLow = 80;

// Bright (true) or dark for every cell of the band of `number`.
std::array<bool, kPatternCells> band_cells(uint32_t number) {
    std::array<bool, kPatternCells> cells{};
    cells[0] = true;
    cells[2] = true;
    for (int i = 0; i < kPatternBits; ++i) {
        cells[kStartCells + i] = (number >> (kPatternBits - 1 - i)) & 1;
    }
    const uint8_t check = pattern_check(number);
    for (int i = 0; i < kCheckBits; ++i) {
        cells[kStartCells + kPatternBits + i] = (check >> (kCheckBits - 1 - i)) & 1;
    }
    cells[kStopFirst + 1] = true;
    return cells;
}

int triangle(int v) {
    v &= 255;
    return v < 128 ? v : 255 - v;
}

void draw_scene(uint8_t* const planes[3], const int strides[3], int width, int height, int number,
                int band_height) {
    // A diagonal gradient that slides with the frame number: every row is the same 256-periodic
    // ramp shifted, so rows are copied out of one precomputed strip.
    std::vector<uint8_t> strip(size_t(width) + 256);
    for (size_t i = 0; i < strip.size(); ++i) {
        strip[i] = uint8_t(48 + triangle(int(i)));
    }
    for (int y = band_height; y < height; ++y) {
        const int shift = (y / 2 + 3 * number) & 255;
        std::copy_n(strip.data() + shift, width, planes[0] + int64_t(y) * strides[0]);
    }
    // A bright square that sweeps across and down.
    const int side = std::max(16, width / 10);
    const int span_x = std::max(1, width - side);
    const int span_y = std::max(1, height - band_height - side);
    const int px = triangle(number * 2) * span_x / 127;
    const int py = band_height + (number * 3) % span_y;
    for (int y = py; y < std::min(height, py + side); ++y) {
        uint8_t* row = planes[0] + int64_t(y) * strides[0];
        std::fill(row + px, row + std::min(width, px + side), uint8_t(200));
    }
    // Chroma: a fixed colour wash, neutral under the band, reddish on the square.
    const int cw = width / 2, ch = height / 2;
    std::vector<uint8_t> u_row(size_t(std::max(cw, 1)));
    for (int x = 0; x < cw; ++x) {
        u_row[size_t(x)] = uint8_t(100 + x * 56 / cw);
    }
    for (int y = 0; y < ch; ++y) {
        uint8_t* u = planes[1] + int64_t(y) * strides[1];
        uint8_t* v = planes[2] + int64_t(y) * strides[2];
        if (y * 2 < band_height) {
            std::fill_n(u, cw, uint8_t(128));
            std::fill_n(v, cw, uint8_t(128));
            continue;
        }
        std::copy_n(u_row.data(), cw, u);
        std::fill_n(v, cw, uint8_t(100 + y * 56 / ch));
        if (y * 2 >= py && y * 2 < py + side) {
            const int x0 = px / 2, x1 = std::min(cw, (px + side) / 2);
            std::fill(u + x0, u + x1, uint8_t(90));
            std::fill(v + x0, v + x1, uint8_t(200));
        }
    }
}

}  // namespace

uint8_t pattern_check(uint32_t number) {
    uint8_t crc = 0;
    for (int shift = 16; shift >= 0; shift -= 8) {
        crc ^= uint8_t(number >> shift);
        for (int i = 0; i < 8; ++i) {
            crc = (crc & 0x80) ? uint8_t((crc << 1) ^ 0x07) : uint8_t(crc << 1);
        }
    }
    return crc;
}

void draw_picture(uint8_t* const planes[3], const int strides[3], int width, int height, int number,
                  bool detail) {
    const int cell = width / kPatternCells;
    const int band_height = std::min(height, 2 * cell);
    const auto cells = band_cells(uint32_t(number) & kMaxFrameNumber);
    for (int y = 0; y < band_height; ++y) {
        uint8_t* row = planes[0] + int64_t(y) * strides[0];
        std::fill(row, row + width, kDark);
        for (int c = 0; c < kPatternCells; ++c) {
            if (cells[c]) {
                std::fill(row + c * cell, row + (c + 1) * cell, kBright);
            }
        }
    }
    if (!detail) {
        draw_scene(planes, strides, width, height, number, band_height);
        return;
    }
    for (int y = 0; y < (band_height + 1) / 2; ++y) {
        std::fill_n(planes[1] + int64_t(y) * strides[1], width / 2, uint8_t(128));
        std::fill_n(planes[2] + int64_t(y) * strides[2], width / 2, uint8_t(128));
    }
    draw_detail_scene(planes, strides, width, height, number, band_height);
}

int read_frame_number(const uint8_t* y, int stride, int width, int height) {
    const int cell = width / kPatternCells;
    if (y == nullptr || cell < 4 || stride < width || height < 2 * cell) {
        return -1;
    }
    // Mean of the inner half of each cell (the edges are where compression smears).
    std::array<bool, kPatternCells> seen{};
    for (int c = 0; c < kPatternCells; ++c) {
        int64_t sum = 0;
        int count = 0;
        for (int row = cell / 2; row < cell * 3 / 2; ++row) {
            const uint8_t* p = y + int64_t(row) * stride + c * cell;
            for (int x = cell / 4; x < cell * 3 / 4; ++x) {
                sum += p[x];
                ++count;
            }
        }
        const int64_t mean = sum / count;
        if (mean > kHigh) {
            seen[c] = true;
        } else if (mean >= kLow) {
            return -1;
        }
    }
    uint32_t number = 0;
    for (int i = 0; i < kPatternBits; ++i) {
        number = number << 1 | uint32_t(seen[kStartCells + i]);
    }
    return seen == band_cells(number) ? int(number) : -1;
}

}  // namespace zeb::gen
