/*
 * Manages a libavformat output and the bytes that go into its headers. A caller takes an
 * output_context through allocate, then open_io, and ends with close; the destructor closes too,
 * but then the result is lost. In between, add_stream makes the streams and set_extradata gives
 * them their codec bytes.
 */
#include "export/av_output.h"

extern "C" {
#include <libavutil/mem.h>
}

#include <cerrno>
#include <cstring>

#include "recfile/file_io.h"

namespace zeb::exporting {

std::string av_reason(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

int output_context::allocate(const char* format, const std::string& path) {
    // Frees a context left from earlier use; overwriting m_ctx would leak it and its open file.
    close();
    const int err = avformat_alloc_output_context2(&m_ctx, nullptr, format, path.c_str());
    return err < 0 ? err : m_ctx == nullptr ? AVERROR(ENOMEM) : 0;
}

int output_context::open_io(const std::string& path) {
    AVDictionary* options = nullptr;
    // The file is new and empty: no truncation, which on ext4 would make the close wait for
    // the data's blocks to be allocated. Writes of 1 MiB: fewer system calls.
    av_dict_set(&options, "truncate", "0", 0);
    av_dict_set_int(&options, "blocksize", int64_t(1) << 20, 0);
    // Needs a successful allocate, since m_ctx is dereferenced. avio_open2 leaves the options it
    // did not use in the dictionary, so it is freed whatever the result.
    const int err = avio_open2(&m_ctx->pb, path.c_str(), AVIO_FLAG_WRITE, nullptr, &options);
    av_dict_free(&options);
    return err;
}

int output_context::close() {
    int err = 0;
    if (m_ctx != nullptr) {
        if (m_ctx->pb != nullptr) {
            // Before the context is freed: avformat_free_context does not close pb.
            err = avio_closep(&m_ctx->pb);
        }
        avformat_free_context(m_ctx);
        m_ctx = nullptr;
    }
    return err;
}

std::vector<uint8_t> parameter_sets(const std::vector<uint8_t>& p) {
    std::vector<uint8_t> out;
    auto next_start = [&](size_t from) {
        for (size_t k = from; k + 3 <= p.size(); ++k) {
            if (p[k] == 0 && p[k + 1] == 0 && p[k + 2] == 1) {
                return k;
            }
        }
        return p.size();
    };
    size_t i = next_start(0);
    // Example: 00 00 00 01 67 AA 00 00 00 01 68 BB. The first start code is found at 1, so its NAL
    // begins at 4; the next is found at 7 and the zero at 6 is cut off, leaving 67 AA (type 7).
    // Then 68 BB follows as type 8.
    while (i < p.size()) {
        size_t nal = i + 3;
        size_t end = next_start(nal);
        size_t stop = end;
        while (stop > nal && p[stop - 1] == 0) {
            --stop;  // the zero of a following four-byte start code
        }
        // A start code at the very end has no byte after it; type 0 drops it.
        int type = nal < p.size() ? (p[nal] & 0x1F) : 0;
        if (type == 7 || type == 8) {
            static const uint8_t kStart[4] = {0, 0, 0, 1};
            out.insert(out.end(), kStart, kStart + 4);
            out.insert(out.end(), p.begin() + long(nal), p.begin() + long(stop));
        }
        i = end;
    }
    return out;
}

AVStream* add_stream(AVFormatContext* ctx, AVMediaType type, AVCodecID codec) {
    AVStream* st = avformat_new_stream(ctx, nullptr);
    if (st != nullptr) {
        st->codecpar->codec_type = type;
        st->codecpar->codec_id = codec;
        st->time_base = kMs;
    }
    return st;
}

bool set_extradata(AVCodecParameters* par, const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) {
        return true;
    }
    av_freep(&par->extradata);
    par->extradata_size = 0;
    par->extradata = static_cast<uint8_t*>(av_mallocz(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (par->extradata == nullptr) {
        return false;
    }
    std::memcpy(par->extradata, bytes.data(), bytes.size());
    par->extradata_size = int(bytes.size());
    return true;
}

int64_t mp4_index_bound(int64_t video_samples, int64_t other_samples) {
    // 32 bytes per sample, 44 per picture: 1000 pictures and 500 other samples give 65536 + 44000
    // + 16000 = 125536.
    constexpr int64_t kPerSample = 4 + 8 + 8 + 12;
    constexpr int64_t kPerPicture = kPerSample + 4 + 8;
    constexpr int64_t kHeaders = 64 << 10;
    return kHeaders + video_samples * kPerPicture + other_samples * kPerSample;
}

bool read_file_bytes(const std::string& path, int64_t at, uint32_t size,
                     std::vector<uint8_t>& out) {
    FileIO f;
    // Resized before the open, so out has its full size after a failure too; only true makes its
    // bytes usable.
    out.resize(size);
    errno = 0;
    return f.open(path) && f.seek(0, at) && f.read(out.data(), size) == size;
}

}  // namespace zeb::exporting
