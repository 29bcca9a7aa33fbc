#pragma once
// H.264 decoding through libavcodec: one compressed picture per call, planar YUV 4:2:0 out.
// Thread contract: a wrapper is used by one thread. open() and close() change library-wide state
// and take the process-wide decoder lock themselves (callers must not hold it).

#include <cstdint>
#include <memory>
#include <mutex>

namespace zeb {

// The process-wide decoder lock: guards libavcodec open/close. Taken by CFFMpegWrapper only.
std::mutex& decoder_lock();

struct decode_args {
    const uint8_t* data = nullptr;  // in: compressed bytes
    int32_t size = 0;               // in: at least 8
    uint8_t* planes[4] = {};        // out: Y, Cb, Cr, (empty)
    int32_t strides[4] = {};        // out: line sizes
    int32_t width = 0;              // out
    int32_t height = 0;             // out
    int32_t got_picture = 0;        // out: non-zero when this call produced a picture
    int32_t consumed = 0;           // out: bytes used
    // out, with a picture: holds the picture's buffers; while a copy is held the planes stay
    // valid (read only) past the next decode and close. Null when no reference could be made.
    std::shared_ptr<const void> keep{};
};

class CFFMpegWrapper {
  public:
    CFFMpegWrapper();
    CFFMpegWrapper(const CFFMpegWrapper&) = delete;
    CFFMpegWrapper& operator=(const CFFMpegWrapper&) = delete;
    virtual bool open(bool extra_flag);
    // True when the decoder accepted the data. Planes stay valid until the next decode or close.
    virtual bool decode(decode_args* args);
    virtual bool close();
    virtual ~CFFMpegWrapper();

  private:
    struct impl;
    std::unique_ptr<impl> m_impl;
    int32_t m_preset = 0;
};

}  // namespace zeb
