#pragma once
// Smooth stretching of a 24-bit B, G, R picture onto a 32-bit 0xFFRRGGBB surface: each surface
// pixel is the average of the source area it covers where the surface is smaller than the
// source, and bilinear interpolation between the nearest source pixels where it is larger. The
// same size copies the pixels unchanged. Only the part of the surface that is shown is computed,
// so a zoomed surface costs no more than an unzoomed one.
//
// Arithmetic (the same bytes on every machine): rows are combined first with weights in 1/128
// into 16-bit sums, then columns with weights in 1/256; the result is rounded once:
// (sum + 2^14) >> 15. The SSE2 column code computes exactly the plain code's sums.
//
// Thread contract: an instance is used by one thread at a time (the video window's lock). It
// keeps its filter tables and one row of working space between calls, and builds the tables
// again only when a size or the shown part changes.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zeb {

// A 24-bit picture in memory. bottom_up: the first row in memory is the picture's bottom row.
struct bgr_picture {
    const uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    ptrdiff_t stride = 0;  // bytes from one row in memory to the next
    bool bottom_up = false;
};

// The part of the stretched surface to compute: the surface is surface_width x surface_height,
// the output holds out_width x out_height pixels of it from (view_x, view_y) on, rows
// out_stride pixels apart. Output pixels outside the surface are black.
struct stretch_target {
    uint32_t* out = nullptr;
    int out_width = 0;
    int out_height = 0;
    ptrdiff_t out_stride = 0;  // pixels
    int surface_width = 0;
    int surface_height = 0;
    int view_x = 0;
    int view_y = 0;
};

// A 24-bit picture whose rows are made readable as the stretch goes instead of lying in memory
// all at once (rows counted from the picture's top row).
class bgr_rows {
  public:
    virtual ~bgr_rows() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    // Makes rows [first, end) readable; false when they cannot be, which ends the stretch. In
    // one stretch, `first` never falls from one call to the next.
    virtual bool need(int first, int end) = 0;
    // A row of the last need's range, width x 3 bytes; valid until the next need.
    virtual const uint8_t* row(int r) const = 0;
};

class smooth_scaler {
  public:
    // False (and nothing written) for an empty source or target or a source row shorter than
    // its width.
    bool Stretch(const bgr_picture& source, const stretch_target& target);
    // The same from rows made readable as they are needed; also false when the source could
    // not make some rows readable (the output is then incomplete).
    bool Stretch(bgr_rows& source, const stretch_target& target);

    // Plain code only, instead of the SSE2 column pass where the processor has it (for tests).
    void set_plain(bool plain) { m_plain = plain; }

    // The filter of one axis: for each output coordinate `taps` source indices (relative to
    // `first`, times index_scale) and weights that add up to `one`. Padding taps have weight 0.
    struct axis_filter {
        int source_size = 0, surface_size = 0, view = 0, count = 0, index_scale = 1, one = 0;
        int taps = 0;
        int first = 0, last = 0;  // lowest and highest source index used
        std::vector<int32_t> index;
        std::vector<int16_t> weight;
        // Each pair of taps' weights as the SSE2 code multiplies them (weight t in the low
        // half, t + 1 in the high half), four times over: one 16-byte load a pair. Only for a
        // filter built with even_taps; empty otherwise.
        std::vector<int32_t> pair_weights;
    };
    // even_taps: the tap count is rounded up to an even number (the SSE2 code takes taps in pairs).
    static void BuildFilter(axis_filter& f, int source_size, int surface_size, int view, int count,
                            int index_scale, int one, bool even_taps);

  private:
    axis_filter m_columns;
    axis_filter m_rows;
    std::vector<int16_t> m_row;  // one source row filtered vertically, 1/128 units
    bool m_plain = false;
};

}  // namespace zeb
