#pragma once
// The still-image writer: a bottom-up 24-bit picture (rows from the bottom of the picture
// upwards, 3 bytes per pixel in the order blue, green, red, rows of size / height bytes, as the
// video window composes it) saved as a BMP when the name ends in ".bmp" (any case) and as a
// baseline JPEG otherwise.
//
// save never overwrites: the file is made new (an existing name fails), and a file whose writing
// failed is removed again, so false always means no file of this call is left.
//
// One caller at a time; the object may be reused for further saves.

#include <QString>

#include "display/exclusive_file.h"

namespace zeb {

class i_still_image_save_file {
  public:
    // false for a null or short buffer, a width or height below 1, a name that exists or cannot
    // be made, and any write or encoding error. quality: the JPEG quality 0..100 (BMP ignores it).
    virtual bool save(const QString& fileName, const void* data, int size, int width, int height,
                      int quality) = 0;
    virtual ~i_still_image_save_file() = default;
};

class c_still_image_save_file : public i_still_image_save_file {
  public:
    bool save(const QString& fileName, const void* data, int size, int width, int height,
              int quality) override;

    // size of the last save call; 0 before the first.
    int data_size() const { return m_size; }
    // errno of the file call that made the last save fail; 0 when none did (bad input, encoder).
    int error() const { return m_file.error(); }

  private:
    int m_size = 0;
    exclusive_file m_file;  // open only inside save
};

// The JPEG quality of every capture.
inline constexpr int kStillJpegQuality = 70;

}  // namespace zeb
