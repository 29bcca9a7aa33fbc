#pragma once
// Helpers of the still and report tests: a fresh folder per test, synthetic pictures, running a
// command line and reading its output.

#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zeb::testing {

// A folder of its own for one test, removed with everything in it.
class scratch_folder {
  public:
    scratch_folder() { EXPECT_TRUE(m_dir.isValid()); }
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }

  private:
    QTemporaryDir m_dir;
};

// The pixel (x, y) of a test picture, y from the top: a gradient that differs in every column
// and row, so a skewed, flipped or swapped image shows.
inline QColor PatternColour(int x, int y) {
    return QColor((x * 7 + y) & 0xFF, (y * 5 + 40) & 0xFF, (x * 3 + y * 11 + 90) & 0xFF);
}

inline QImage PatternImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, PatternColour(x, y));
    return image;
}

// The same picture as the video window renders it: bottom-up rows of blue, green, red.
inline std::vector<uint8_t> PatternBottomUp(int width, int height) {
    std::vector<uint8_t> out(size_t(width) * height * 3);
    for (int r = 0; r < height; ++r) {
        const int y = height - 1 - r;
        for (int x = 0; x < width; ++x) {
            const QColor c = PatternColour(x, y);
            uint8_t* p = &out[(size_t(r) * width + x) * 3];
            p[0] = uint8_t(c.blue());
            p[1] = uint8_t(c.green());
            p[2] = uint8_t(c.red());
        }
    }
    return out;
}

// Standard output of a shell command, and its exit status through `status`.
inline std::string RunCommand(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    const int rc = ::pclose(pipe);
    if (status)
        *status = rc;
    return out;
}

// The path in single quotes for the shell (the tests' paths hold no quote).
inline std::string Quoted(const QString& path) {
    std::string quoted(1, '\'');
    quoted += path.toStdString();
    quoted += '\'';
    return quoted;
}

inline QByteArray ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

inline uint32_t Le(const QByteArray& bytes, int offset, int size) {
    uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = (v << 8) | uint8_t(bytes[offset + i]);
    return v;
}

}  // namespace zeb::testing
