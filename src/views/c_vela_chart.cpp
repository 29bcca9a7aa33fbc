/*
 * Draws a chart in two layers: a stored picture of data strokes, and marks, speed curve and cursor
 * painted over it each time the widget is painted. ClearChart makes the picture, and strokes are
 * then computed for its height and drawn into it, possibly from another thread. m_lock guards the
 * picture and the remembered window size, while the overlay fields are used without it. Drawing
 * ends in RequestRepaint, which paints at once on the widget's own thread and queues an update
 * from any other.
 */
#include "views/c_vela_chart.h"

#include <algorithm>

#include <QLine>
#include <QMetaObject>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QResizeEvent>
#include <QThread>
#include <QVector>

#include "lang/lang_string.h"
#include "views/chart_geometry.h"
#include "views/chart_polyline.h"

namespace zeb {

CVelaChart::CVelaChart(QWidget* parent) : QWidget(parent), m_windowSize(size()) {}

CVelaChart::~CVelaChart() = default;

// thread() is the thread the widget belongs to, the one on which Qt allows widget calls such as
// repaint().
bool CVelaChart::OnOwnThread() const {
    return QThread::currentThread() == thread();
}

void CVelaChart::ClearChart() {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // size() is read only on the widget's own thread; another thread uses the size that the
        // constructor or the last resizeEvent stored.
        if (OnOwnThread()) {
            m_windowSize = size();
        }
        QImage bitmap(m_windowSize, QImage::Format_RGB32);
        bitmap.fill(kChartBackground);
        m_chartBitmap = std::move(bitmap);
    }
    // Must stay outside the locked block: on the widget's thread repaint() runs paintEvent before
    // returning, and that takes m_lock again, which would deadlock on a non-recursive mutex.
    RequestRepaint();
}

void CVelaChart::DrawSeries(int count, const double* values, QRgb colour, double xFrom, double xTo,
                            double yMin, double yMax, double marker) {
    const std::vector<chart_stroke> strokes =
        SeriesStrokesFor(count, values, xFrom, xTo, yMin, yMax);
    // A marker of 0 or less becomes column -1, which DrawLocked takes as no marker line.
    DrawLocked(strokes, colour, marker > 0 ? TruncatedPixel(marker) : -1);
    RequestRepaint();
}

// Gives -1 while there is no picture, which the stroke builders answer with an empty list.
int CVelaChart::PictureHeight() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_chartBitmap.isNull() ? -1 : m_chartBitmap.height();
}

std::vector<chart_stroke> CVelaChart::SeriesStrokesFor(int count, const double* values,
                                                       double xFrom, double xTo, double yMin,
                                                       double yMax) const {
    // The lock is held only while the height is read, so working out strokes for a long series
    // doesn't hold up painting. The strokes fit the picture as it was at this moment.
    const int h = PictureHeight();
    if (h < 0)
        return {};
    return SeriesStrokes(count, values, xFrom, xTo, yMin, yMax, h);
}

std::vector<chart_stroke> CVelaChart::SignedByteStrokesFor(int count, const uint8_t* raw,
                                                           double unit, double xFrom, double xTo,
                                                           double yMin, double yMax) const {
    const int h = PictureHeight();
    if (h < 0)
        return {};
    return SignedByteSeriesStrokes(count, raw, unit, xFrom, xTo, yMin, yMax, h);
}

std::vector<chart_stroke> CVelaChart::LevelStrokesFor(int count, double value, double xFrom,
                                                      double xTo, double yMin, double yMax) const {
    const int h = PictureHeight();
    if (h < 0)
        return {};
    return LevelStrokes(count, value, xFrom, xTo, yMin, yMax, h);
}

void CVelaChart::DrawStrokes(const std::vector<chart_stroke>& strokes, QRgb colour) {
    DrawLocked(strokes, colour, -1);
    RequestRepaint();
}

void CVelaChart::DrawLocked(const std::vector<chart_stroke>& strokes, QRgb colour,
                            int markerColumn) {
    std::lock_guard<std::mutex> hold(m_lock);
    // Before the first ClearChart there is nothing to draw into, so the strokes are dropped.
    if (m_chartBitmap.isNull())
        return;
    // Qt allows painting on a QImage outside the user-interface thread, which it does not for a
    // widget. Declared after the lock, the painter is destroyed first and so finishes while the
    // picture is still held.
    QPainter painter(&m_chartBitmap);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Width 0 is Qt's cosmetic pen, one pixel wide whatever the transform.
    painter.setPen(QPen(QColor(colour), 0));
    // The pixels of the polyline through every sample, in a few strokes a column.
    if (!strokes.empty()) {
        QVector<QLine> lines;
        lines.reserve(static_cast<qsizetype>(strokes.size()));
        for (const chart_stroke& s : strokes)
            lines.append(QLine(s.from.x, s.from.y, s.to.x, s.to.y));
        painter.drawLines(lines);
    }
    if (markerColumn >= 0)
        painter.drawLine(markerColumn, 0, markerColumn, m_chartBitmap.height());
}

void CVelaChart::RequestRepaint() {
    if (OnOwnThread()) {
        repaint();
        return;
    }
    // Many draws from a worker collapse into one queued call: whoever finds the flag already set
    // leaves the repaint to the call that is waiting.
    if (m_repaintQueued.exchange(true)) {
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before update(), so a draw that ends from here on queues a repaint of its
            // own instead of relying on this one.
            m_repaintQueued.store(false);
            update();
        },
        Qt::QueuedConnection);
}

void CVelaChart::RedrawWindow() {
    // Only the cursor moves: repainting two columns instead of the chart keeps playback cheap
    // (the owner moves it with every picture).
    const int column = CursorColumn();
    // A new colour repaints the whole widget, which covers the old and new cursor columns too.
    if (m_cursorColour != m_paintedColour) {
        update();
        return;
    }
    // The old column is repainted to remove the cursor and the new one to show it; a column of -1
    // or beyond the width is skipped.
    for (int x : {m_paintedColumn, column}) {
        if (x >= 0 && x < width())
            update(QRect(x, 0, 1, height()));
    }
}

QImage CVelaChart::ChartImage() const {
    std::lock_guard<std::mutex> hold(m_lock);
    // A deep copy, so the caller's image shares no pixels with the picture that later draws
    // change.
    return m_chartBitmap.copy();
}

int CVelaChart::CursorColumn() const {
    const double range = m_rangeMax - m_rangeMin;
    // An empty range would divide by zero, so it has no cursor. Otherwise, with a width of 400 and
    // a range of 0 to 200, position 50 lands on column 100.
    if (range == 0) {
        return -1;
    }
    return TruncatedPixel(m_cursorPos * (width() / range));
}

void CVelaChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    {
        // Only the picture needs the lock. What follows is painted over it in order, the cursor
        // last and so on top.
        std::lock_guard<std::mutex> hold(m_lock);
        if (!m_chartBitmap.isNull()) {
            painter.drawImage(QPoint(0, 0), m_chartBitmap);
        }
    }
    PaintClipMarks(painter);
    PaintEventMarks(painter);
    PaintSpeed(painter);
    const int x = CursorColumn();
    // Records what is really on screen for RedrawWindow; -1 stays when the cursor falls outside
    // the widget and leaves nothing to erase.
    m_paintedColumn = -1;
    m_paintedColour = m_cursorColour;
    if (x >= 0 && x < width()) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(QColor(m_cursorColour), 1));
        painter.drawLine(x, 0, x, height());
        m_paintedColumn = x;
    }
}

void CVelaChart::SetSpeedCurve(frame_speeds kmh) {
    // The top is read before the curve is moved away on the next line.
    m_speedScale = SpeedScaleTop(kmh.top());
    m_speedKmh = std::move(kmh);
    update();
}

void CVelaChart::SetSpeedShown(bool shown) {
    m_speedShown = shown;
    update();
}

QRect CVelaChart::SpeedLegendRect() const {
    return QRect(4, 2, 56, 12);
}

// count is the total that frame numbers are scaled against to find their columns, not the number
// of events.
void CVelaChart::SetEventFrames(std::vector<int64_t> frames, int64_t count) {
    m_eventFrames = std::move(frames);
    m_eventFrameCount = count;
    update();
}

void CVelaChart::PaintEventMarks(QPainter& painter) const {
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(kChartEventMark));
    for (int64_t frame : m_eventFrames) {
        const int x = FrameColumn(frame, m_eventFrameCount, width());
        if (x < 0)
            continue;
        // A small triangle at the top and one at the bottom, pointing at the moment.
        const QPoint top[] = {{x - 3, 0}, {x + 4, 0}, {x, 5}};
        // The base runs from x - 3 to x + 4 because a fill without a pen leaves out its right
        // edge: for x = 100 it covers columns 97 to 103, centred on the frame.
        const QPoint bottom[] = {{x - 3, height()}, {x + 4, height()}, {x, height() - 6}};
        painter.drawPolygon(top, 3);
        painter.drawPolygon(bottom, 3);
    }
    painter.setBrush(Qt::NoBrush);
}

void CVelaChart::SetClipFrames(std::optional<int64_t> start, std::optional<int64_t> end,
                               int64_t count) {
    m_clipStart = start;
    m_clipEnd = end;
    m_clipFrameCount = count;
    update();
}

void CVelaChart::PaintClipMarks(QPainter& painter) const {
    // A count of 0 must stop here, since last would be -1 and std::clamp requires its lower bound
    // not to exceed the upper.
    if ((!m_clipStart && !m_clipEnd) || m_clipFrameCount <= 0)
        return;
    const int64_t last = m_clipFrameCount - 1;
    // An unset end stands for that end of the recording: with 100 frames, a start of 40 and no
    // end, the band covers frames 40 to 99 and only the start gets a bracket.
    const int from = FrameColumn(std::clamp<int64_t>(m_clipStart.value_or(0), 0, last),
                                 m_clipFrameCount, width());
    const int to = FrameColumn(std::clamp<int64_t>(m_clipEnd.value_or(last), 0, last),
                               m_clipFrameCount, width());
    if (from < 0 || to < 0)
        return;
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QColor colour(kChartClipMark);
    QColor band = colour;
    // Mostly transparent (60 of 255), so the series stay visible under the band.
    band.setAlpha(60);
    // Both end columns belong to the band, hence the + 1: equal ends still give one column.
    painter.fillRect(QRect(from, 0, to - from + 1, height()), band);
    // Brackets open towards the range, full height, unlike the events' small triangles.
    painter.setPen(QPen(colour, 2));
    // inward is signed: positive draws the arms to the right of x, negative to the left.
    auto bracket = [&](int x, int inward) {
        painter.drawLine(x, 0, x, height() - 1);
        painter.drawLine(x, 1, x + inward, 1);
        painter.drawLine(x, height() - 2, x + inward, height() - 2);
    };
    if (m_clipStart)
        bracket(from, 5);
    if (m_clipEnd)
        bracket(to, -5);
}

void CVelaChart::PaintSpeed(QPainter& painter) const {
    if (m_speedKmh.empty())
        return;
    QFont font = painter.font();
    font.setPixelSize(9);
    painter.setFont(font);
    const QRect legend = SpeedLegendRect();
    const QColor colour(kChartSpeed);
    // With the curve hidden the legend is still drawn, in grey; only an empty curve leaves it out.
    painter.setPen(m_speedShown ? colour : QColor(90, 90, 90));
    painter.fillRect(QRect(legend.left(), legend.center().y() - 1, 10, 3),
                     m_speedShown ? colour : QColor(90, 90, 90));
    painter.drawText(legend.adjusted(13, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     GetLangString(QStringLiteral("SPEED_CURVE"), QStringLiteral("Speed")));
    if (!m_speedShown)
        return;
    // The scale: its top in km/h and in mph, right-aligned at the top; 0 at the bottom.
    const double mph = m_speedScale / 1.852 * 1.151;
    const QRect scale(width() - 70, 1, 66, 22);
    // Dividing by 1.852 turns km/h into knots and 1.151 turns those into mph, so a top of 100 km/h
    // is labelled 62 mph.
    painter.drawText(scale, Qt::AlignRight | Qt::AlignTop,
                     QString::asprintf("%.0f km/h\n%.0f mph", m_speedScale, mph));
    painter.drawText(QRect(width() - 30, height() - 12, 26, 11), Qt::AlignRight | Qt::AlignBottom,
                     QStringLiteral("0"));
    const std::vector<int> rows = SpeedColumnRows(m_speedKmh, width(), height(), m_speedScale);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(colour, 1));
    for (size_t c = 0; c < rows.size(); ++c) {
        if (rows[c] < 0)
            continue;
        // A negative row is a gap and is never bridged. Rows 20, 22, -1, 30 give a point, a line
        // from column 0 to 1, nothing, then a lone point at column 3.
        const bool joined = c > 0 && rows[c - 1] >= 0;
        const int x = static_cast<int>(c);
        if (joined)
            painter.drawLine(x - 1, rows[c - 1], x, rows[c]);
        else
            painter.drawPoint(x, rows[c]);
    }
}

void CVelaChart::resizeEvent(QResizeEvent* event) {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Stored under the lock because ClearChart may read it from another thread. The picture
        // itself keeps its old size until the next ClearChart.
        m_windowSize = event->size();
    }
    QWidget::resizeEvent(event);
}

}  // namespace zeb
