/*
 * Compresses the image into memory with libjpeg and opens the target file only when the JPEG is
 * complete. jpeg_compressor ties the library's state and its output buffer to one scope, so both
 * are released on either return. The order of calls matters: input description, defaults, own
 * settings, start, scanlines, finish, and only then bytes(), because the buffer pointer and size
 * are final only after the finish.
 */
#include "jpeg_file_writer.h"

#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace zeb::skingen {
namespace {

// Owns a compressor and its in-memory output buffer. The standard error manager ends the
// process on a fatal libjpeg error, which only a misuse of the library can cause here.
class jpeg_compressor {
  public:
    jpeg_compressor() {
        m_info.err = jpeg_std_error(&m_errors);
        jpeg_create_compress(&m_info);
        jpeg_mem_dest(&m_info, &m_buffer, &m_size);
    }
    // The memory destination leaves its buffer to the caller, so destroying the compressor does
    // not free it. A copied object would free the same buffer twice, hence the deleted copies.
    ~jpeg_compressor() {
        jpeg_destroy_compress(&m_info);
        std::free(m_buffer);
    }
    jpeg_compressor(const jpeg_compressor&) = delete;
    jpeg_compressor& operator=(const jpeg_compressor&) = delete;

    jpeg_compress_struct* info() { return &m_info; }
    QByteArray bytes() const {
        return QByteArray(reinterpret_cast<const char*>(m_buffer), static_cast<qsizetype>(m_size));
    }

  private:
    jpeg_error_mgr m_errors{};
    jpeg_compress_struct m_info{};
    unsigned char* m_buffer = nullptr;
    unsigned long m_size = 0;
};

}  // namespace

bool WriteJpegFile(const QImage& image, const QString& path, int quality, QString* error) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    jpeg_compressor jpeg;
    jpeg_compress_struct* info = jpeg.info();
    info->image_width = static_cast<JDIMENSION>(rgb.width());
    info->image_height = static_cast<JDIMENSION>(rgb.height());
    info->input_components = 3;
    info->in_color_space = JCS_RGB;
    // Needs in_color_space to be set already, and resets quality and sampling, so those must
    // follow it.
    jpeg_set_defaults(info);
    jpeg_set_quality(info, quality, TRUE);
    for (int i = 0; i < info->num_components; ++i) {
        info->comp_info[i].h_samp_factor = 1;
        info->comp_info[i].v_samp_factor = 1;
    }
    info->optimize_coding = TRUE;
    jpeg_start_compress(info, TRUE);
    std::vector<JSAMPLE> row(static_cast<size_t>(rgb.width()) * 3);
    while (info->next_scanline < info->image_height) {
        const uchar* line = rgb.constScanLine(static_cast<int>(info->next_scanline));
        // QImage pads its lines to 4 bytes: a width of 5 takes 16 bytes, of which 15 are pixels.
        // Only the pixels are copied, into the writable row that libjpeg's signature asks for.
        std::copy(line, line + row.size(), row.begin());
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(info, rows, 1);
    }
    jpeg_finish_compress(info);

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(jpeg.bytes()) != jpeg.bytes().size()) {
        *error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}

}  // namespace zeb::skingen
