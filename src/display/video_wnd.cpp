/*
 * Composes decoded pictures into finished window images, with zoom, pan and telemetry overlay, on
 * the thread that delivers them. ShowPicture and Redraw draw into m_back under m_lock and swap it
 * into m_pending; paintEvent swaps that into m_front, so three images rotate. The source planes
 * are kept separately, so redraws and stills convert them afresh instead of reading the screen.
 * Methods ending in Locked expect the caller to hold m_lock, which is not recursive. Until
 * InitDisplay has run, ShowPicture drops what it gets.
 */
#include "display/video_wnd.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QThread>
#include <algorithm>

#include "display/capture_still.h"
#include "display/print_report.h"
#include "display/video_messages.h"
#include "lang/lang_string.h"
#include "platform/date_time_format.h"
#include "platform/jpg_resource.h"
#include "platform/locale.h"
#include "recfile/telemetry_units.h"

namespace zeb {

namespace {

constexpr int kIdlePicture = 649;

}  // namespace

CVideoWnd::CVideoWnd(QWidget* parent) : QWidget(parent) {
    // The whole window is painted from one image: no background erase, no flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    m_clientSize = size();
    // biSizeImage stays 0 here, which is how ShowPicture recognises a first picture that already
    // has the starting size.
    m_bih.biWidth = m_width;
    m_bih.biHeight = m_height;
}

CVideoWnd::~CVideoWnd() {
    CloseDisplay();
}

int CVideoWnd::InitDisplay(int index, QObject* notify) {
    const QLocale locale = SystemDefaultLocale();
    std::lock_guard lock(m_lock);
    m_state = display_state::open;
    m_overlay = std::make_unique<overlay_painter>();
    m_idle = LoadJpgResource(kIdlePicture);
    m_idleScaled = QImage();
    m_index = index;
    m_hNotify = notify;
    m_clientSize = size();
    m_locale = locale;
    m_datePicture = WidenYears(ShortDatePicture(locale) + QStringLiteral(" ddd"));
    m_timePicture = WidenHours(TimePicture(locale));
    m_latitudeLabel = GetLangString(QStringLiteral("LATITUDE"), QStringLiteral("Latitude"));
    m_longitudeLabel = GetLangString(QStringLiteral("LONGITUDE"), QStringLiteral("Longitude"));
    m_textValid = false;
    return 1;
}

void CVideoWnd::Notify(int id, intptr_t wparam, intptr_t lparam) const {
    PostMessage(m_hNotify, id, wparam, lparam);
}

// Runs inside ShowPicture with m_lock held. The old picture is dropped before the size changes,
// because stills take their size from m_width and m_height.
void CVideoWnd::ResizePicture(int width, int height) {
    m_kept.clear(true);
    m_width = width;
    m_height = height;
    m_bih.biWidth = width;
    m_bih.biHeight = height;
    m_bih.biSizeImage = uint32_t(width) * uint32_t(height) * 3;
    Notify(WM_VIDEO_SIZE, m_index, 0);
}

void CVideoWnd::SetZoom(int zoom, QPoint centre) {
    const std::lock_guard owner(m_ownerLock);
    m_zoom = std::max(0, zoom);
    m_zoomCentre = centre;
}

void CVideoWnd::SetZoomCentre(QPoint centre) {
    const std::lock_guard owner(m_ownerLock);
    m_zoomCentre = centre;
}

// Reads and writes the zoom under one lock, so steps from two threads add up. Zoom 30 with step
// -50 gives 0, not -20.
void CVideoWnd::ZoomAround(QPoint centre, int step) {
    const std::lock_guard owner(m_ownerLock);
    m_zoomCentre = centre;
    m_zoom = std::max(0, m_zoom + step);
}

int CVideoWnd::Zoom() const {
    const std::lock_guard owner(m_ownerLock);
    return m_zoom;
}

QPoint CVideoWnd::ZoomCentre() const {
    const std::lock_guard owner(m_ownerLock);
    return m_zoomCentre;
}

// Holds both locks to the end, so zoom calls and redraws wait until this picture is composed and
// kept. The record must be in m_picture before composing, because the overlay is drawn from it.
void CVideoWnd::ShowPicture(const decoded_picture& pic, int source) {
    const std::lock_guard owner(m_ownerLock);
    std::lock_guard lock(m_lock);
    if (m_state != display_state::open)
        return;
    const int zoom = m_zoom;
    const QPoint centre = m_zoomCentre;

    // A picture coded as two fields keeps every second line only.
    int height = pic.height, y_stride = pic.y_stride, c_stride = pic.c_stride;
    // Doubling the strides steps over the other field's lines: 576 lines at a stride of 720 become
    // 288 lines at 1440. The size comparison below uses the halved height.
    if (pic.line_doubling == 1) {
        height /= 2;
        y_stride *= 2;
        c_stride *= 2;
    }
    // The stretch converts the decoder's planes band by band while they are in the cache; the
    // picture is kept as it came (stills and redraws convert it again). What the converter
    // refuses is ignored.
    if (!m_bands.reset(pic.planes[0], pic.planes[1], pic.planes[2], y_stride, c_stride, pic.width,
                       height))
        return;
    m_source = source;
    m_picture = pic;
    m_picture.height = height;
    // The planes may be gone once the call returns, and Picture hands out copies of this record,
    // so it must not point to them.
    m_picture.planes[0] = m_picture.planes[1] = m_picture.planes[2] = nullptr;
    m_picture.keep_alive.reset();  // m_kept holds it

    if (pic.width != m_width || height != m_height) {
        ResizePicture(pic.width, height);
    } else if (m_bih.biSizeImage == 0) {  // the first picture has the starting size
        m_bih.biSizeImage = uint32_t(m_width) * uint32_t(m_height) * 3;
    }

    int view_x = 0, view_y = 0;
    {
        // Other windows rewrite s_pan too, so the offsets are copied out before the lock is
        // released. While the zoom stays the same, the update changes the offset by rounding at
        // most.
        std::lock_guard pan(s_panLock);
        UpdatePan(s_pan, centre.x(), centre.y(), zoom, m_clientSize.width(), m_clientSize.height());
        view_x = PanPixels(s_pan.offset_x);
        view_y = PanPixels(s_pan.offset_y);
    }
    if (PrepareBackLocked()) {
        ComposePictureLocked(m_bands, zoom, view_x, view_y);
        HandOffLocked();
    }
    m_kept.keep(pic.planes[0], pic.planes[1], pic.planes[2], y_stride, c_stride, m_width, m_height,
                pic.keep_alive);
    m_bands.reset(nullptr, nullptr, nullptr, 0, 0, 0, 0);  // the planes are the caller's

    Notify(WM_VIDEO_SPEED, 1, intptr_t(WholeKnots(pic.speed)));
    Notify(WM_VIDEO_EXTRA, 0, pic.extra);
    Notify(WM_VIDEO_POSITION, CoordinateMessageValue(pic.latitude),
           CoordinateMessageValue(pic.longitude));
    Notify(WM_VIDEO_SHOWN, 0, 0);
}

bool CVideoWnd::PrepareBackLocked() {
    if (m_clientSize.isEmpty())
        return false;
    // After a hand-over m_back is whatever image the slot held: null at first, perhaps of an older
    // window size, and with old pixels still in it.
    if (m_back.size() != m_clientSize || m_back.format() != QImage::Format_RGB32)
        m_back = QImage(m_clientSize, QImage::Format_RGB32);
    return !m_back.isNull();
}

// The surface exceeds the window by zoom pixels in each direction: a 640 x 480 window with zoom 64
// shows a 640 x 480 part of a 704 x 544 surface. The overlay is shifted by the negative view
// offset, so it moves with the picture.
void CVideoWnd::ComposePictureLocked(bgr_rows& source, int zoom, int view_x, int view_y) {
    stretch_target target;
    target.out = reinterpret_cast<uint32_t*>(m_back.bits());
    target.out_width = m_back.width();
    target.out_height = m_back.height();
    target.out_stride = m_back.bytesPerLine() / 4;
    target.surface_width = m_back.width() + zoom;
    target.surface_height = m_back.height() + zoom;
    target.view_x = view_x;
    target.view_y = view_y;
    m_scaler.Stretch(source, target);
    QPainter painter(&m_back);
    DrawOverlayLocked(painter, -view_x, -view_y);
}

void CVideoWnd::ComposeIdleLocked() {
    if (m_idle.isNull()) {
        m_back.fill(Qt::black);
        return;
    }
    if (m_idleScaled.size() != m_back.size())
        m_idleScaled = m_idle.scaled(m_back.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                           .convertToFormat(QImage::Format_RGB32);
    QPainter painter(&m_back);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, m_idleScaled);
}

// The swap gives the composer the slot's former image to draw into next, so no pixels are copied.
// If that image was still waiting, it is never shown.
void CVideoWnd::HandOffLocked() {
    {
        std::lock_guard frame(m_frameLock);
        std::swap(m_back, m_pending);
        m_hasPending = true;
    }
    RequestPaint();
}

void CVideoWnd::RequestPaint() {
    if (QThread::currentThread() == thread()) {
        update();
        return;
    }
    // One queued request at a time; it is dropped with the window if that goes first.
    if (!m_paintQueued.exchange(true))
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before update: an image handed over earlier is picked up by the coming
                // paint, and one handed over later queues a request of its own.
                m_paintQueued = false;
                update();
            },
            Qt::QueuedConnection);
}

// Passes zoom and offsets of 0 but leaves m_zoom and s_pan alone, so the next ShowPicture returns
// to the zoomed view.
void CVideoWnd::Redraw() {
    std::lock_guard lock(m_lock);
    if (m_state != display_state::open || !PrepareBackLocked())
        return;
    if (m_kept.reset(m_bands))
        ComposePictureLocked(m_bands, 0, 0, 0);
    else
        ComposeIdleLocked();
    HandOffLocked();
}

void CVideoWnd::ClearPicture() {
    {
        std::lock_guard lock(m_lock);
        m_kept.clear();
        m_picture = decoded_picture{};
        m_picture.format = 0;
        m_textValid = false;
    }
    // Redraw locks m_lock itself, so the block above has to release it first or this thread would
    // deadlock.
    Redraw();
}

// The closed state makes ShowPicture, Redraw and stills return early, so they do not compose from
// what is released here. The destructor runs this too.
void CVideoWnd::CloseDisplay() {
    std::lock_guard lock(m_lock);
    if (m_state == display_state::open)
        m_state = display_state::closed;
    m_idle = QImage();
    m_idleScaled = QImage();
    m_kept.clear(true);
    m_bands.release();
}

void CVideoWnd::UpdateOverlayTextsLocked() {
    const calendar_time& t = m_picture.date_time;
    // Pictures with the same date-time reuse the formatted texts. m_textValid forces a new start
    // after InitDisplay has replaced the formats or the picture was cleared.
    if (m_textValid && t == m_textTime)
        return;
    m_dateText = FormatDate(m_datePicture, QDate(t.year, t.month, t.day), m_locale);
    m_timeText = FormatTime(m_timePicture, QTime(t.hour, t.minute, t.second), m_locale);
    m_textTime = t;
    m_textValid = true;
}

void CVideoWnd::DrawOverlayLocked(QPainter& painter, int dx, int dy) {
    if (!m_overlay)
        return;
    UpdateOverlayTextsLocked();
    m_gX = GRawToMilliG(m_picture.g_x);
    m_gY = GRawToMilliG(m_picture.g_y);
    m_gZ = GRawToMilliG(m_picture.g_z);
    overlay_values values;
    values.date_text = m_dateText;
    values.time_text = m_timeText;
    values.latitude_label = m_latitudeLabel;
    values.longitude_label = m_longitudeLabel;
    values.latitude = m_picture.latitude;
    values.longitude = m_picture.longitude;
    values.g_x = m_gX;
    values.g_y = m_gY;
    values.g_z = m_gZ;
    values.speed = m_picture.speed;
    m_overlay->Draw(painter, BuildOverlayItems(values), dx, dy);
}

void CVideoWnd::DrawOverlay(QPainter& painter, bool draw) {
    if (!draw)
        return;
    std::lock_guard lock(m_lock);
    DrawOverlayLocked(painter, 0, 0);
}

// Converts the kept planes again at the picture's own size, so window size, zoom and pan do not
// affect a still. Fails when no picture is kept.
bool CVideoWnd::RenderStillLocked(QImage& out) {
    if (m_state != display_state::open || !m_kept.reset(m_bands))
        return false;
    out = QImage(m_width, m_height, QImage::Format_RGB32);
    if (out.isNull())
        return false;
    stretch_target target;
    target.out = reinterpret_cast<uint32_t*>(out.bits());
    target.out_width = target.surface_width = m_width;
    target.out_height = target.surface_height = m_height;
    target.out_stride = out.bytesPerLine() / 4;
    smooth_scaler copier;  // the same size: an exact copy
    if (!copier.Stretch(m_bands, target))
        return false;
    QPainter painter(&out);
    DrawOverlayLocked(painter, 0, 0);
    return true;
}

QImage CVideoWnd::RenderStill() {
    std::lock_guard still(s_stillLock);
    std::lock_guard lock(m_lock);
    QImage image;
    if (!RenderStillLocked(image))
        return QImage();
    return image;
}

// Image and telemetry are read under one hold of m_lock, so a picture arriving meanwhile cannot
// mix its values with the older image.
still_picture CVideoWnd::TakeStill() {
    std::lock_guard still(s_stillLock);
    std::lock_guard lock(m_lock);
    still_picture picture;
    if (m_source != 0 || !RenderStillLocked(picture.image)) {
        return still_picture();
    }
    picture.time = m_picture.date_time;
    picture.g_x = m_picture.g_x;
    picture.g_y = m_picture.g_y;
    picture.g_z = m_picture.g_z;
    picture.speed_knots = m_picture.speed;
    return picture;
}

// Takes no lock, because the command receives this window as its still source and TakeStill locks
// s_stillLock and m_lock itself.
bool CVideoWnd::CaptureStill(i_playback_control& player, const QString& folder) {
    const bool lastExists = !m_stillFolder.isEmpty() && QFileInfo(m_stillFolder).isDir();
    const capture_result result =
        RunCaptureCommand(this, player, *this, lastExists ? m_stillFolder : folder);
    if (result.outcome != capture_outcome::saved)
        return false;
    m_stillFolder = QFileInfo(result.path).absolutePath();
    return true;
}

bool CVideoWnd::PrintPicture(i_playback_control& player, const QDateTime& printTime) {
    return RunPrintCommand(this, player, *this, printTime) == print_outcome::printed;
}

bool CVideoWnd::RenderStill(uint8_t* out) {
    if (!out)
        return false;
    const QImage image = RenderStill();
    if (image.isNull())
        return false;
    const int w = image.width(), h = image.height();
    for (int y = 0; y < h; ++y) {
        const auto* src = reinterpret_cast<const uint32_t*>(image.constScanLine(h - 1 - y));
        uint8_t* dst = out + size_t(y) * size_t(w) * 3;
        for (int x = 0; x < w; ++x) {
            dst[3 * x + 0] = uint8_t(src[x]);
            dst[3 * x + 1] = uint8_t(src[x] >> 8);
            dst[3 * x + 2] = uint8_t(src[x] >> 16);
        }
    }
    return true;
}

calendar_time CVideoWnd::GetPictureTime() const {
    std::lock_guard lock(m_lock);
    return m_source == 1 ? calendar_time{} : m_picture.date_time;
}

decoded_picture CVideoWnd::Picture() const {
    std::lock_guard lock(m_lock);
    return m_picture;
}

QSize CVideoWnd::PictureSize() const {
    std::lock_guard lock(m_lock);
    return QSize(m_width, m_height);
}

int CVideoWnd::Source() const {
    std::lock_guard lock(m_lock);
    return m_source;
}

bool CVideoWnd::HasPicture() const {
    std::lock_guard lock(m_lock);
    return !m_kept.empty();
}

CVideoWnd::display_state CVideoWnd::State() const {
    std::lock_guard lock(m_lock);
    return m_state;
}

void CVideoWnd::SetGValues(double x, double y, double z) {
    std::lock_guard lock(m_lock);
    m_gX = x;
    m_gY = y;
    m_gZ = z;
}

void CVideoWnd::GValues(double* x, double* y, double* z) const {
    std::lock_guard lock(m_lock);
    if (x)
        *x = m_gX;
    if (y)
        *y = m_gY;
    if (z)
        *z = m_gZ;
}

void CVideoWnd::paintEvent(QPaintEvent*) {
    {
        // The lock covers just the swap, so a composing thread hardly waits. m_front belongs to
        // the UI thread and is drawn again when nothing is pending.
        std::lock_guard frame(m_frameLock);
        if (m_hasPending) {
            std::swap(m_front, m_pending);
            m_hasPending = false;
        }
    }
    QPainter painter(this);
    if (m_front.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    painter.drawImage(0, 0, m_front);
    // Only while a resize is on its way can the image be smaller than the window.
    if (m_front.width() < width())
        painter.fillRect(m_front.width(), 0, width() - m_front.width(), height(), Qt::black);
    if (m_front.height() < height())
        painter.fillRect(0, m_front.height(), width(), height() - m_front.height(), Qt::black);
}

void CVideoWnd::resizeEvent(QResizeEvent* event) {
    {
        std::lock_guard lock(m_lock);
        // Qt also reports unchanged sizes (on show, on grabbing a hidden widget); those keep
        // what is on screen, zoom included.
        if (event->size() == m_clientSize)
            return;
        // Written under m_lock because ShowPicture reads it on its own thread; the lock must end
        // before Redraw.
        m_clientSize = event->size();
    }
    Redraw();
}

void CVideoWnd::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        Notify(WM_VIDEO_CLICK, m_index, 0);
    QWidget::mousePressEvent(event);
}

void CVideoWnd::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt delivers a press before the double click, so a left double click posts WM_VIDEO_CLICK
    // first, then WM_VIDEO_DBLCLK.
    if (event->button() == Qt::LeftButton)
        Notify(WM_VIDEO_DBLCLK, m_index, 0);
    // QWidget's own handling would run mousePressEvent again and post a second click; pass the
    // event on to the parent as that handling does otherwise.
    event->ignore();
}

}  // namespace zeb
