#pragma once
// The G-sensor strip under the video: an off-screen picture into which the traces of the open
// recording are drawn once, and a vertical cursor at the play position drawn over it when
// painting. The chart holds no samples.
//
// Threads: ClearChart and DrawSeries may be called from any thread (the G-sensor loading worker
// draws while the user-interface thread waits in the modal progress dialog, whose loop still
// paints). They draw into m_chartBitmap under m_lock and hand the repaint to the user-interface
// thread as a queued call; the widget is painted on that thread only. Everything else, and the
// public cursor members, belong to the user-interface thread. The chart must outlive every worker
// that draws into it.

#include <QImage>
#include <QRect>
#include <QRgb>
#include <QSize>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "views/chart_polyline.h"
#include "views/frame_speeds.h"

namespace zeb {

inline constexpr int kChartControlId = 843;

inline constexpr QRgb kChartBackground = qRgb(25, 25, 25);
inline constexpr QRgb kChartReferenceLine = qRgb(50, 50, 50);
inline constexpr QRgb kChartTraceX = qRgb(255, 255, 255);
inline constexpr QRgb kChartTraceY = qRgb(255, 27, 38);
inline constexpr QRgb kChartTraceZ = qRgb(0, 126, 0);
inline constexpr QRgb kChartCursor = qRgb(70, 70, 70);
inline constexpr QRgb kChartSpeed = qRgb(0, 170, 255);
inline constexpr QRgb kChartEventMark = qRgb(255, 160, 0);
inline constexpr QRgb kChartClipMark = qRgb(190, 120, 255);

class CVelaChart : public QWidget {
    Q_OBJECT

  public:
    explicit CVelaChart(QWidget* parent = nullptr);
    ~CVelaChart() override;

    // Replaces the picture by one of the window's size filled with the background colour, and
    // repaints. The size is the widget's own on the user-interface thread; on another thread the
    // size it had at its last resize.
    void ClearChart();

    // Draws count values as a polyline in colour into the picture (see chart_geometry.h for
    // where each sample lies; every segment with both its end pixels, chart_polyline.h), then a
    // vertical line at column trunc(marker) when marker > 0, and repaints: at once on the
    // user-interface thread, queued from any other. Before the first ClearChart there is no picture
    // and nothing is drawn. A count of 0 draws only the marker.
    void DrawSeries(int count, const double* values, QRgb colour, double xFrom, double xTo,
                    double yMin, double yMax, double marker);

    // What DrawSeries does in two steps, so that several series can be prepared at once and
    // drawn in order. The strokes DrawSeries would draw for these values into the picture as it
    // stands (none before the first ClearChart); any thread, several at once: nothing is drawn.
    std::vector<chart_stroke> SeriesStrokesFor(int count, const double* values, double xFrom,
                                               double xTo, double yMin, double yMax) const;
    // The same for the values int8_t(raw[i]) * unit of signed sensor bytes, without a value for
    // every sample.
    std::vector<chart_stroke> SignedByteStrokesFor(int count, const uint8_t* raw, double unit,
                                                   double xFrom, double xTo, double yMin,
                                                   double yMax) const;
    // The same for count samples that all equal value (a reference line), with no samples.
    std::vector<chart_stroke> LevelStrokesFor(int count, double value, double xFrom, double xTo,
                                              double yMin, double yMax) const;
    // Draws strokes in colour into the picture and repaints, as DrawSeries; any thread.
    void DrawStrokes(const std::vector<chart_stroke>& strokes, QRgb colour);

    // Shows the current cursor members: queues a repaint of the columns where the cursor was and
    // where it is now (of the whole chart when its colour changed); user-interface thread.
    void RedrawWindow();

    // A copy of the picture (null before the first ClearChart); any thread.
    QImage ChartImage() const;

    // Cursor scale and cursor, set by the owner on the user-interface thread and followed by
    // RedrawWindow. The cursor is drawn at column trunc(m_cursorPos * width / (m_rangeMax -
    // m_rangeMin)); no cursor while that column is outside the window (m_cursorPos starts at -1,
    // so there is none until the owner sets it) or the scale is empty.
    double m_rangeMin = 0;
    double m_rangeMax = 620;
    double m_cursorPos = -1;
    QRgb m_cursorColour = kChartCursor;

    // The speed curve and the event marks, painted over the picture (never into it, so that the
    // curve can be hidden and shown again); user-interface thread. kmh: the speed of each frame
    // of the recording, one value per run (NaN: no fix, a gap); the scale on the right runs from 0
    // to SpeedScaleTop(top speed), in km/h and in mph. Empty: no curve, no legend.
    void SetSpeedCurve(frame_speeds kmh);
    void SetSpeedShown(bool shown);
    bool SpeedShown() const { return m_speedShown; }
    bool HasSpeedCurve() const { return !m_speedKmh.empty(); }
    const frame_speeds& SpeedCurve() const { return m_speedKmh; }
    double SpeedScaleKmh() const { return m_speedScale; }
    // The legend entry of the speed curve, top left, where a click hides or shows it.
    QRect SpeedLegendRect() const;
    // A mark at the column of each frame (of `count` frames).
    void SetEventFrames(std::vector<int64_t> frames, int64_t count);
    // The marked range of a clip (of `count` frames): a translucent band from the start frame
    // (none: the first) to the end frame (none: the last), with a bracket at each mark that is
    // set; nothing while neither is set.
    void SetClipFrames(std::optional<int64_t> start, std::optional<int64_t> end, int64_t count);
    std::optional<int64_t> ClipStartFrame() const { return m_clipStart; }
    std::optional<int64_t> ClipEndFrame() const { return m_clipEnd; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    bool OnOwnThread() const;
    void RequestRepaint();
    int CursorColumn() const;
    int PictureHeight() const;
    // Draws strokes (and the marker column when x >= 0) under m_lock; no repaint.
    void DrawLocked(const std::vector<chart_stroke>& strokes, QRgb colour, int markerColumn);

    // guards m_chartBitmap and m_windowSize; taken by ClearChart and DrawSeries (any thread) and
    // by painting and resizing (user-interface thread); never held while repainting or posting.
    mutable std::mutex m_lock;
    QImage m_chartBitmap;
    QSize m_windowSize;
    // A queued repaint is on its way; later draws from other threads do not queue another.
    std::atomic<bool> m_repaintQueued{false};
    // The cursor as last painted (column -1: none); user-interface thread.
    int m_paintedColumn = -1;
    QRgb m_paintedColour = kChartCursor;
    void PaintSpeed(QPainter& painter) const;
    void PaintEventMarks(QPainter& painter) const;
    void PaintClipMarks(QPainter& painter) const;
    frame_speeds m_speedKmh;
    double m_speedScale = 20;
    bool m_speedShown = true;
    std::vector<int64_t> m_eventFrames;
    int64_t m_eventFrameCount = 0;
    std::optional<int64_t> m_clipStart, m_clipEnd;
    int64_t m_clipFrameCount = 0;
};

}  // namespace zeb
