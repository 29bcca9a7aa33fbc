/*
 * Reads a finished file back through its own descriptor and reports its size and the offsets of
 * two index records. The forward walk and the downward probe use positioned reads, so neither
 * depends on where the other stopped. A scan that finds nothing leaves -1 and still counts as
 * success. Failure means that the file could not be opened or its size not read, and the result is
 * then left untouched.
 */
#include "index_probe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "recfile/record_format.h"

namespace zeb::gen {
namespace {

class read_only_file {
  public:
    explicit read_only_file(const std::string& path)
        : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~read_only_file() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    read_only_file(const read_only_file&) = delete;
    read_only_file& operator=(const read_only_file&) = delete;

    bool ok() const { return m_fd >= 0; }
    int64_t size() const {
        struct stat st {};
        return ::fstat(m_fd, &st) == 0 ? int64_t(st.st_size) : -1;
    }
    // True only when all n bytes were read.
    bool read_at(int64_t offset, uint8_t* out, size_t n) const {
        size_t done = 0;
        while (done < n) {
            const ssize_t r = ::pread(m_fd, out + done, n - done, off_t(offset + int64_t(done)));
            // Zero is the end of the file, so a header that runs past it counts as unreadable; a
            // short read just goes round again.
            if (r <= 0) {
                return false;
            }
            done += size_t(r);
        }
        return true;
    }

  private:
    int m_fd;
};

int64_t find_first(const read_only_file& f, int64_t size) {
    uint8_t header[kIndexHeaderSize];
    for (int64_t offset = 0; offset < size;) {
        if (!f.read_at(offset, header, sizeof header)) {
            break;
        }
        const uint32_t marker = read_le32(header);
        if (marker == kMarkerSound) {
            offset += kSoundRecordSize;
        } else if (marker == kMarkerIndex) {
            return offset;
        } else {
            offset += kSectorSize;  // any earlier find would be forgotten here; there is none
        }
    }
    return -1;
}

int64_t find_last(const read_only_file& f, int64_t size) {
    if (size < kIndexHeaderSize) {
        return -1;
    }
    int64_t last = -1;
    uint8_t header[kIndexHeaderSize];
    uint8_t next[kFrameHeaderSize];
    // The division rounds down to the last sector start where a whole index header still fits.
    for (int64_t offset = (size - kIndexHeaderSize) / kSectorSize * kSectorSize; offset > 0;
         offset -= kSectorSize) {
        if (!f.read_at(offset, header, sizeof header)) {
            break;
        }
        if (read_le32(header) != kMarkerIndex) {
            continue;
        }
        // Stored before the look at what follows: if no index record has a video frame behind it,
        // the lowest one above offset 0 is returned.
        last = offset;
        if (f.read_at(offset + kIndexHeaderSize, next, sizeof next)) {
            const uint32_t marker = read_le32(next);
            if (marker == kMarkerKeyFrame || marker == kMarkerFrame) {
                break;
            }
        }
    }
    return last;
}

}  // namespace

bool probe_index_records(const std::string& path, index_probe_result& out, std::string* error) {
    read_only_file f(path);
    const int64_t size = f.ok() ? f.size() : -1;
    if (size < 0) {
        if (error != nullptr) {
            *error = "cannot read back " + path;
        }
        return false;
    }
    out.file_size = size;
    out.first = find_first(f, size);
    out.last = find_last(f, size);
    return true;
}

}  // namespace zeb::gen
