#pragma once
// The window in which decoded pictures appear: the picture converted to RGB, stretched smoothly
// to the window (with the owner's wheel zoom and the pan that goes with it) and the telemetry
// overlay drawn on top. It keeps the last picture, so it repaints without the engine and still
// capture and printing can compose the same picture with its overlay (RenderStill). Without a
// picture it shows the idle picture.
//
// Drawing. Nothing paints the widget but paintEvent on the UI thread. ShowPicture (engine
// thread) and Redraw (UI thread) compose a whole window image off screen under m_lock and hand it
// over; paintEvent copies the newest handed-over image in one draw. At most one image waits: a
// newer one replaces it, so the engine never waits for the UI thread. The last image stays for
// repaints.
//
// Locks, in the order they may be taken:
//   s_stillLock -> m_lock               (RenderStill only)
//   m_ownerLock -> m_lock -> s_panLock  (ShowPicture, with the caller holding m_ownerLock)
//   m_lock -> m_frameLock               (the hand-over of a composed image)
// s_panLock and m_frameLock are innermost and never held together.

#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QLocale>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "display/bgr_bands.h"
#include "display/overlay_painter.h"
#include "display/smooth_scaler.h"
#include "display/still_source.h"
#include "display/zoom_pan.h"
#include "engine/media_types.h"

namespace zeb {

// The header of a bottom-up 24-bit RGB bitmap as the retained picture is laid out.
struct bitmap_info_header {
    uint32_t biSize = 40;
    int32_t biWidth = 0;
    int32_t biHeight = 0;  // positive: rows bottom-up
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 24;
    uint32_t biCompression = 0;  // uncompressed RGB
    uint32_t biSizeImage = 0;    // width x height x 3; 0 before the first picture
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};

class i_playback_control;

class CVideoWnd : public QWidget, public i_still_source {
    Q_OBJECT

  public:
    enum class display_state { closed, open };

    explicit CVideoWnd(QWidget* parent = nullptr);
    ~CVideoWnd() override;
    CVideoWnd(const CVideoWnd&) = delete;
    CVideoWnd& operator=(const CVideoWnd&) = delete;

    // UI thread, once, right after creation. Opens the display, makes the overlay font, loads
    // the idle picture and reads the locale pictures and language texts the overlay uses.
    // `notify` receives the WM_VIDEO_* messages; it must outlive the window or CloseDisplay.
    // Returns 1. The owner then calls Redraw.
    int InitDisplay(int index, QObject* notify);

    // Engine display thread (any thread may call it); takes m_ownerLock, then m_lock. Converts,
    // keeps and shows the picture (zoomed and panned), then posts WM_VIDEO_SPEED, WM_VIDEO_EXTRA,
    // WM_VIDEO_POSITION, WM_VIDEO_SHOWN; WM_VIDEO_SIZE first when the size changed. source: 0 main
    // picture callback, 1 preview callback. The planes are read during the call only. A picture
    // that cannot be converted (no planes, sizes out of range, short line sizes) is ignored and
    // posts nothing. Nothing happens while the display is closed.
    void ShowPicture(const decoded_picture& pic, int source);

    // UI thread. Shows the kept picture unzoomed with its overlay, or the idle picture, at the
    // window's size, at once.
    void Redraw();

    // UI thread. Forgets the picture (GetPictureTime gives zeros) and shows the idle picture.
    void ClearPicture();

    // UI thread. Closes the display: nothing more is composed; the idle picture, the
    // converter's buffers and with them the kept picture are released. The last image on screen
    // stays for repaints.
    void CloseDisplay();

    // Any thread not holding m_lock. Draws the overlay of the kept picture onto `painter` in its
    // own coordinates; with draw false nothing is drawn.
    void DrawOverlay(QPainter& painter, bool draw);

    // UI thread (any thread not holding m_lock). The kept picture with its overlay at the
    // picture's own size (Format_RGB32); a null image when no picture is kept or the display is
    // closed. Calls are serialised by the process-wide still lock.
    QImage RenderStill();
    // The same written into `out` as a bottom-up 24-bit B, G, R bitmap (width x height x 3 bytes;
    // the caller allocates at least that). False, and `out` untouched, without a picture.
    bool RenderStill(uint8_t* out);

    // UI thread, playback paused. The kept main picture with its overlay and the telemetry a
    // report prints; a null image without a picture or for a preview (i_still_source).
    still_picture TakeStill() override;

    // UI thread. The CAPTURE command: pauses `player`, saves the picture on show as a JPEG or BMP
    // under a name the user confirms, puts playback back. The name is proposed in the folder of
    // the last still this window saved while that folder exists, else in `folder`. False when
    // nothing was saved (no picture, cancelled, failed: the user was told of a failure).
    bool CaptureStill(i_playback_control& player, const QString& folder);
    // UI thread. The PRINT command: pauses `player`, prints the one-page report of the picture on
    // show with `printTime` as its print time, puts playback back. True when a page was printed.
    bool PrintPicture(i_playback_control& player, const QDateTime& printTime);

    // Any thread not holding m_lock. The date-time of the kept picture; all zero without one and
    // when it came through the preview callback.
    calendar_time GetPictureTime() const;

    // Any thread not holding m_lock: the kept picture's record (planes null), its size, source
    // and whether one is kept.
    decoded_picture Picture() const;
    QSize PictureSize() const;
    int Source() const;
    bool HasPicture() const;
    display_state State() const;

    // Any thread not holding m_lock: the overlay G values (1/1000 G). The owner stores its
    // readout values here; each drawn overlay sets them from its picture.
    void SetGValues(double x, double y, double z);
    void GValues(double* x, double* y, double* z) const;

    // Any thread, each under m_ownerLock: the wheel zoom, in pixels added to the width and the
    // height of the drawing surface (0: no zoom, never below 0), and the client point that stays
    // in place when it changes. A change takes effect with the next ShowPicture; Redraw always
    // shows the unzoomed picture.
    void SetZoom(int zoom, QPoint centre);
    void SetZoomCentre(QPoint centre);  // the zoom stays
    // Adds `step` to the zoom around `centre`, never going below 0.
    void ZoomAround(QPoint centre, int step);
    int Zoom() const;
    QPoint ZoomCentre() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    bool PrepareBackLocked();
    void ComposePictureLocked(bgr_rows& source, int zoom, int view_x, int view_y);
    void ComposeIdleLocked();
    void DrawOverlayLocked(QPainter& painter, int dx, int dy);
    void UpdateOverlayTextsLocked();
    bool RenderStillLocked(QImage& out);
    void HandOffLocked();
    void RequestPaint();
    void Notify(int id, intptr_t wparam, intptr_t lparam) const;
    void ResizePicture(int width, int height);

    // Taken by ShowPicture and by every zoom call, before m_lock: a picture is composed with one
    // zoom and centre. Guards m_zoom and m_zoomCentre.
    mutable std::mutex m_ownerLock;
    int m_zoom = 0;
    QPoint m_zoomCentre;

    // --- guarded by m_lock (everything below up to m_frameLock) ---
    mutable std::mutex m_lock;
    display_state m_state = display_state::closed;
    int m_index = 0;
    QObject* m_hNotify = nullptr;
    int m_width = 320;  // the size m_bih and m_kept are set up for
    int m_height = 240;
    // The last picture as the decoder gave it (none: empty), m_width x m_height: the decoder's
    // buffers where it handed out a reference, else a copy. Redraws and stills convert it again
    // through m_bands, which also converts each new picture for the screen as it stretches it.
    kept_yuv m_kept;
    yuv_bgr_bands m_bands;
    bitmap_info_header m_bih;
    decoded_picture m_picture;  // all zero without a picture; planes always null
    int m_source = 0;
    QSize m_clientSize;  // the widget's size, written by the UI thread
    QImage m_idle;
    QImage m_idleScaled;  // m_idle at m_clientSize
    std::unique_ptr<overlay_painter> m_overlay;
    smooth_scaler m_scaler;
    QImage m_back;  // the image being composed
    QLocale m_locale;
    QString m_datePicture, m_timePicture;
    QString m_latitudeLabel, m_longitudeLabel;
    QString m_dateText, m_timeText;
    calendar_time m_textTime;  // the date-time m_dateText and m_timeText were made from
    bool m_textValid = false;
    double m_gX = 0, m_gY = 0, m_gZ = 0;

    // Guards m_pending and m_hasPending: the hand-over slot between composing and painting.
    std::mutex m_frameLock;
    QImage m_pending;
    bool m_hasPending = false;

    QImage m_front;                          // UI thread only: the image on screen
    QString m_stillFolder;                   // UI thread only: where the last still went
    std::atomic<bool> m_paintQueued{false};  // a queued repaint request is on its way

    // Process-wide, shared by every window: the pan and the zoom it was computed for.
    static inline std::mutex s_panLock;  // guards s_pan
    static inline pan_state s_pan;
    // Serialises all RenderStill calls; taken before m_lock.
    static inline std::mutex s_stillLock;
};

}  // namespace zeb
