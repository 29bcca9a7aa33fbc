#pragma once
// Buffered-position reader of one record file, 64-bit offsets throughout.
// Thread contract: read, seek, open and close are used by one thread at a time (the reader
// thread, or the caller's thread while the reader is stopped); it has no lock. read_at neither
// uses nor moves the position, so another thread may call it while the owner reads, as long as
// the file stays open meanwhile.

#include <atomic>
#include <cstdint>
#include <string>

namespace zeb {

// Test seam: a function every read and read_at of every FileIO calls first, on the reading
// thread (null, the default: none). Tests slow a recording's reads with it, to see which thread
// waits for them; set it while no file is being read, and reset it to null afterwards.
using file_read_hook = void (*)();
void SetFileReadHook(file_read_hook hook);
// Bytes read by read and read_at of every FileIO of the process so far (any thread may ask):
// what tests hold a whole open to, whichever of its readers made the reads.
uint64_t TotalFileBytesRead();

// How the file will be read next, told to the kernel's read-ahead (posix_fadvise): `scattered`
// for the index searches and single groups of an open (the kernel reads only what is asked),
// `streaming` for play and whole-file walks (it reads ahead of the reader).
enum class read_pattern { scattered, streaming };

class FileIO {
  public:
    FileIO() = default;
    FileIO(const FileIO&) = delete;
    FileIO& operator=(const FileIO&) = delete;
    virtual ~FileIO();

    // Opens read-only an existing file; closes any earlier one first. Position := 0.
    bool open(const std::string& path);
    // Reads up to n bytes at the position; returns the count read (0 on failure or no file).
    uint32_t read(void* dst, uint32_t n);
    // Reads up to n bytes at offset without touching the position; the count read.
    uint32_t read_at(int64_t offset, void* dst, uint32_t n) const;
    // origin 0: from start, 1: from the position, 2: from the end. Past the end is allowed;
    // a negative result fails and leaves the position unchanged.
    bool seek(int origin, int64_t distance);
    // File size in bytes, 0 on failure or without a file.
    int64_t size() const;
    void close();
    // Advice only: a file that takes none reads as before. Any thread (the caller's, while it
    // owns the file or the reader is stopped).
    void advise(read_pattern pattern) const;

    uint64_t position() const { return m_position; }
    bool is_open() const { return m_fd >= 0; }
    const std::string& name() const { return m_name; }
    // Bytes read from the file by read and read_at since it was opened (any thread may ask):
    // what tests and benchmarks hold an open's or a scan's reading to.
    uint64_t bytes_read() const { return m_bytes_read.load(std::memory_order_relaxed); }
    // Calls of read and read_at since the file was opened: with bytes_read, how large the reads
    // were (a card reads small scattered reads many times slower than long runs).
    uint64_t read_calls() const { return m_read_calls.load(std::memory_order_relaxed); }

  private:
    int m_fd = -1;
    std::string m_name;
    uint64_t m_position = 0;
    mutable std::atomic<uint64_t> m_bytes_read{0};
    mutable std::atomic<uint64_t> m_read_calls{0};
};

}  // namespace zeb
