/*
 * Gathers bytes in a 4 MiB buffer and hands them to the file when it is full or on close. The
 * position counts bytes accepted, not bytes on disk, so it serves as a record's offset before
 * anything is flushed. A failed write sets a flag that stays set: later writes are dropped and
 * close reports the failure.
 */
#include "record_sink.h"

#include <algorithm>

#include "recfile/record_format.h"

namespace zeb::gen {
namespace {

constexpr size_t kBufferSize = size_t(4) << 20;

}  // namespace

bool record_sink::open(const std::string& path, std::string* error) {
    write_options options;
    options.mode = write_mode::truncate;
    options.permissions = 0644;
    if (!m_file.open(path, options)) {
        if (error != nullptr) {
            *error = "cannot create " + path + ": " + m_file.reason();
        }
        return false;
    }
    m_path = path;
    m_buffer.reserve(kBufferSize);
    return true;
}

bool record_sink::write(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0 && !m_failed) {
        // Not zero here, because a full buffer is emptied at once, so the loop makes progress.
        const size_t n = std::min(size, kBufferSize - m_buffer.size());
        m_buffer.insert(m_buffer.end(), p, p + n);
        p += n;
        size -= n;
        m_position += int64_t(n);
        if (m_buffer.size() == kBufferSize) {
            flush();
        }
    }
    return !m_failed;
}

bool record_sink::pad_to_sector() {
    static const uint8_t zeros[kSectorSize] = {};
    // The outer modulo turns a whole sector into 0 when already on a boundary.
    const int64_t rest = (kSectorSize - m_position % kSectorSize) % kSectorSize;
    return write(zeros, size_t(rest));
}

bool record_sink::flush() {
    if (!m_failed && !m_file.write(m_buffer.data(), m_buffer.size())) {
        m_failed = true;
    }
    m_buffer.clear();
    return !m_failed;
}

bool record_sink::close(std::string* error) {
    if (!m_file.is_open()) {
        return false;
    }
    flush();
    if (!m_file.close()) {
        m_failed = true;
    }
    if (m_failed && error != nullptr) {
        *error = "cannot write " + m_path;
    }
    return !m_failed;
}

}  // namespace zeb::gen
