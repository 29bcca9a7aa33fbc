#include "display/still_image_save_file.h"

#include <array>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <jerror.h>
#include <jpeglib.h>

namespace zeb {

namespace {

// The picture as save was given it, checked.
struct bottom_up_bgr {
    const uint8_t* data;
    int width;
    int height;
    int64_t stride;  // bytes from one row to the next, at least width * 3

    const uint8_t* row_from_bottom(int r) const { return data + r * stride; }
};

bool Describe(const void* data, int size, int width, int height, bottom_up_bgr* out) {
    if (!data || size <= 0 || width <= 0 || height <= 0)
        return false;
    const int64_t stride = int64_t(size) / height;
    if (stride < int64_t(width) * 3)
        return false;  // a short buffer: the rows would be read past its end
    *out = {static_cast<const uint8_t*>(data), width, height, stride};
    return true;
}

bool EndsWithBmp(const QString& name) {
    return name.endsWith(QStringLiteral(".bmp"), Qt::CaseInsensitive);
}

// ---- BMP ----

void PutLe(uint8_t* at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        at[i] = uint8_t(value >> (8 * i));
}

constexpr int kBmpHeaderBytes = 58;  // 14-byte file header, 40-byte info header, 4 zero bytes

bool WriteBmp(exclusive_file& file, const bottom_up_bgr& in) {
    const int64_t row = int64_t(in.width) * 3;
    const int64_t padded = (row + 3) / 4 * 4;
    const int64_t image = padded * in.height;
    if (image + kBmpHeaderBytes > int64_t(UINT32_MAX))
        return false;
    std::array<uint8_t, kBmpHeaderBytes> header{};
    header[0] = 'B';
    header[1] = 'M';
    PutLe(&header[2], uint32_t(image + kBmpHeaderBytes), 4);
    PutLe(&header[10], kBmpHeaderBytes, 4);
    PutLe(&header[14], 40, 4);
    PutLe(&header[18], uint32_t(in.width), 4);
    PutLe(&header[22], uint32_t(in.height), 4);  // positive: rows bottom-up, as they come
    PutLe(&header[26], 1, 2);
    PutLe(&header[28], 24, 2);
    PutLe(&header[34], uint32_t(image), 4);
    if (!file.write(header.data(), header.size()))
        return false;
    const std::array<uint8_t, 3> zeros{};
    for (int r = 0; r < in.height; ++r) {
        if (!file.write(in.row_from_bottom(r), size_t(row)))
            return false;
        if (padded > row && !file.write(zeros.data(), size_t(padded - row)))
            return false;
    }
    return true;
}

// ---- JPEG ----

constexpr size_t kJpegBufferBytes = 307200;

// libjpeg's error manager extended by the place to return to: every error of the library comes
// back to WriteJpeg as a failed save instead of ending the process.
struct returning_error_manager {
    jpeg_error_mgr pub;
    std::jmp_buf back;
};

[[noreturn]] void ReturnFromError(j_common_ptr cinfo) {
    auto* manager = reinterpret_cast<returning_error_manager*>(cinfo->err);
    std::longjmp(manager->back, 1);
}

void DropMessage(j_common_ptr) {}  // the program writes no log

// Our destination: a fixed buffer emptied into the exclusive file. A failed write raises the
// library's write error, which returns through ReturnFromError.
struct file_destination {
    jpeg_destination_mgr pub;
    exclusive_file* file;
    JOCTET* buffer;
};

file_destination* DestinationOf(j_compress_ptr cinfo) {
    return reinterpret_cast<file_destination*>(cinfo->dest);
}

void InitDestination(j_compress_ptr cinfo) {
    file_destination* dest = DestinationOf(cinfo);
    dest->buffer = static_cast<JOCTET*>(
        (*cinfo->mem->alloc_small)(j_common_ptr(cinfo), JPOOL_IMAGE, kJpegBufferBytes));
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = kJpegBufferBytes;
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
    file_destination* dest = DestinationOf(cinfo);
    if (!dest->file->write(dest->buffer, kJpegBufferBytes))
        ERREXIT(cinfo, JERR_FILE_WRITE);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = kJpegBufferBytes;
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
    file_destination* dest = DestinationOf(cinfo);
    const size_t used = kJpegBufferBytes - dest->pub.free_in_buffer;
    if (used > 0 && !dest->file->write(dest->buffer, used))
        ERREXIT(cinfo, JERR_FILE_WRITE);
}

// Every object with a destructor lives from before setjmp to the return, so the jump back from
// the library skips none; the callbacks above keep none on their frames.
bool WriteJpeg(exclusive_file& file, const bottom_up_bgr& in, int quality) {
    jpeg_compress_struct cinfo{};
    returning_error_manager errors{};
    file_destination dest{};
    std::vector<JSAMPLE> row(size_t(in.width) * 3);

    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = ReturnFromError;
    errors.pub.output_message = DropMessage;
    if (setjmp(errors.back)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    dest.pub.init_destination = InitDestination;
    dest.pub.empty_output_buffer = EmptyOutputBuffer;
    dest.pub.term_destination = TermDestination;
    dest.file = &file;
    cinfo.dest = &dest.pub;

    cinfo.image_width = JDIMENSION(in.width);
    cinfo.image_height = JDIMENSION(in.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // The JPEG's first scan line is the top of the picture: the input is read from its last row.
    while (cinfo.next_scanline < cinfo.image_height) {
        const uint8_t* src = in.row_from_bottom(in.height - 1 - int(cinfo.next_scanline));
        for (int x = 0; x < in.width; ++x) {
            row[size_t(x) * 3 + 0] = src[x * 3 + 2];
            row[size_t(x) * 3 + 1] = src[x * 3 + 1];
            row[size_t(x) * 3 + 2] = src[x * 3 + 0];
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

}  // namespace

bool c_still_image_save_file::save(const QString& fileName, const void* data, int size, int width,
                                   int height, int quality) {
    m_size = size;
    bottom_up_bgr in{};
    if (!Describe(data, size, width, height, &in))
        return false;
    if (!m_file.create(fileName))
        return false;
    const bool written =
        EndsWithBmp(fileName) ? WriteBmp(m_file, in) : WriteJpeg(m_file, in, quality);
    if (!written) {
        m_file.discard();
        return false;
    }
    return m_file.commit();
}

}  // namespace zeb
