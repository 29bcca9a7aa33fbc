#pragma once
// What travels through the playback pipeline: compressed frames from the reader thread to the
// decode thread, and decoded pictures from the decode (or backward display) thread to the
// picture callback.

#include <cstdint>
#include <memory>

#include "engine/aligned_buffer.h"
#include "recfile/record_format.h"

namespace zeb {

// One compressed H.264 picture with the telemetry of its group. Filled by the reader thread;
// owned by the transform once pushed.
struct media_frame {
    aligned_buffer payload;  // payload size + 24 bytes, aligned to 16
    int32_t payload_size = 0;
    int32_t reserved1 = -1;
    int32_t reserved2 = 0;
    int32_t channel = 0;
    int64_t timestamp = 0;     // ms: index timestamp + k * (1000 / frame rate)
    int64_t frame_offset = 0;  // record start + 4
    int64_t index_offset = 0;
    int64_t index_offset_copy = 0;
    int32_t frame_rate = 0;
    uint8_t reserved3[40] = {};
    calendar_time date_time;
    int32_t g_x = 0, g_y = 0, g_z = 0;
    double speed = 0;     // knots
    double latitude = 0;  // -9: no fix
    double longitude = 0;
    int32_t extra = 0;
    int32_t reserved_pair[2] = {0, 0};
    int32_t key_frame = 0;
};

// A decoded YUV 4:2:0 picture with its frame's telemetry. The callback must not keep it.
// Forward play: planes point into the decoder, valid only during the call. Backward play: the
// transform owns copies (see `owned_picture`).
struct decoded_picture {
    uint8_t* planes[3] = {nullptr, nullptr, nullptr};
    int32_t width = 0;
    int32_t height = 0;
    int32_t y_stride = 0;
    int32_t c_stride = 0;  // Cb line size (Cr uses the same in practice)
    int32_t channel = 0;
    int32_t format = 1;
    calendar_time date_time;
    uint8_t reserved3[40] = {};
    int32_t reserved_pair[2] = {0, 0};
    int32_t frame_rate = 0;
    int64_t frame_offset = 0;
    int64_t index_offset = 0;
    int64_t index_offset_copy = 0;
    int64_t timestamp = 0;
    int64_t base_offset = 0;
    int32_t line_doubling = 0;
    int32_t g_x = 0, g_y = 0, g_z = 0;
    double speed = 0, latitude = 0, longitude = 0;
    int32_t extra = 0;
    int32_t cr_stride = 0;  // the decoder's own Cr line size
    // When set, the planes stay valid (read only) for as long as a copy of this is held, also
    // after the callback; when null they are valid during the callback only.
    std::shared_ptr<const void> keep_alive{};
};

// Picture callback: runs on the decode thread or the backward display thread.
using picture_callback = void (*)(const decoded_picture* picture, void* context);

}  // namespace zeb
