#include "export/progress_dlg.h"

#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QShowEvent>
#include <algorithm>
#include <cmath>
#include <limits>

#include "export/dialog_units.h"
#include "lang/lang_string.h"
#include "platform/post_message.h"

namespace zeb {

static_assert(kProgressMessageBase == WM_USER, "progress messages are private messages");

namespace {

// Dialog 707: 272 x 31 units, the bar at 7, 7 with 258 x 17.
constexpr int kDialogWidth = 272;
constexpr int kDialogHeight = 31;
const QRect kBarUnits(7, 7, 258, 17);

QString InitialCaption(CProgressDlg::progress_mode mode) {
    if (mode == CProgressDlg::kModeLoadGSensor)
        return GetLangString(QStringLiteral("LOADING_GSENSOR"),
                             QStringLiteral(" G-Sensor Value Loading..."));
    return GetLangString(QStringLiteral("AVI_CONVERT"), QStringLiteral(" AVI Converting..."));
}

}  // namespace

CProgressDlg::CProgressDlg(progress_mode mode, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_mode(mode),
      m_font(QStringLiteral("Arial"), -1, QFont::Bold) {
    setModal(true);
    setFixedSize(DluSize(kDialogWidth, kDialogHeight));
    setWindowTitle(InitialCaption(mode));

    m_edge = new QFrame(this);
    m_edge->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_edge->setLineWidth(1);
    m_edge->setGeometry(
        DluRect(kBarUnits.x(), kBarUnits.y(), kBarUnits.width(), kBarUnits.height()));
    m_progress = new CProgressCtrlX(m_edge);
    m_progress->setObjectName(QStringLiteral("progress_849"));
    m_progress->setGeometry(m_edge->contentsRect());
    StyleBar();
}

CProgressDlg::~CProgressDlg() {
    // DoModal joins; this only covers a modal loop left by other means (application quit).
    if (m_thread.joinable())
        m_thread.join();
}

void CProgressDlg::StyleBar() {
    m_progress->SetBkColor(QColor(0xC0, 0xC0, 0xC0));
    m_progress->SetGradientColors({QColor(0xC0, 0xC0, 0xC0), QColor(0x80, 0x80, 0x80)});
    m_progress->SetTextColor(Qt::black, Qt::black);
    m_progress->SetBorders(QMargins(4, 4, 4, 4));
    m_progress->SetTextFormat(QStringLiteral("%d%%"), PBS_SHOW_PERCENT);
    m_progress->ModifyStyle(0, PBS_SNAKE | PBS_RUBBER_BAR);
    m_progress->SetTextFont(m_font);
    m_progress->SetRange(0, 100);
    m_progress->SetPos(0);
    m_progress->SetStep(1);
}

int CProgressDlg::DoModal(worker work) {
    // Even an empty job gets its thread, whose end closes the dialog.
    m_work = work ? std::move(work) : [](CProgressDlg&) {};
    const int result = exec();
    m_state = state::closed;
    if (m_thread.joinable())
        m_thread.join();
    return result;
}

void CProgressDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_state != state::constructed || !m_work)
        return;
    m_state = state::running;
    // Queued, so the thread starts from inside the modal loop, with the window in place.
    QMetaObject::invokeMethod(this, &CProgressDlg::StartWorker, Qt::QueuedConnection);
}

void CProgressDlg::StartWorker() {
    m_thread = std::thread([this] {
        try {
            m_work(*this);
        } catch (...) {
            // A worker's failure must not take the program down; the dialog still closes.
        }
        PostProgress(WM_PROGRESS_DONE, 0, 0);  // no-op when the worker has posted it
    });
}

void CProgressDlg::PostProgress(int message, uint64_t done, uint64_t total) {
    if (message == WM_PROGRESS_DONE) {
        if (!m_donePosted.exchange(true))
            PostMessage(this, WM_PROGRESS_DONE, 0, 0);
        return;
    }
    constexpr auto kMax = static_cast<uint64_t>(std::numeric_limits<intptr_t>::max());
    while (total > kMax || done > kMax) {
        done >>= 1;
        total >>= 1;
    }
    PostMessage(this, message, static_cast<intptr_t>(done), static_cast<intptr_t>(total));
}

void CProgressDlg::PostCaption(const QString& text) {
    QMetaObject::invokeMethod(
        this, [this, text] { setWindowTitle(text); }, Qt::QueuedConnection);
}

void CProgressDlg::customEvent(QEvent* event) {
    const posted_message* message = posted_message::From(event);
    if (message == nullptr) {
        QDialog::customEvent(event);
        return;
    }
    switch (message->id()) {
        case WM_PROGRESS_SAVE:
        case WM_PROGRESS_LOAD:
            OnProgress(message->id(), static_cast<uintptr_t>(message->wparam()), message->lparam());
            break;
        case WM_PROGRESS_DONE:
            OnDone();
            break;
        default:
            break;
    }
}

void CProgressDlg::OnProgress(int message, uintptr_t done, intptr_t total) {
    if (total <= 0)
        return;  // no share to show
    const double share = static_cast<double>(done) / static_cast<double>(total) * 100.0;
    const int percent = static_cast<int>(std::trunc(std::clamp(share, 0.0, 100.0)));
    m_progress->SetPos(percent);
    if (message == WM_PROGRESS_SAVE) {
        m_progress->SetTextFormat(QStringLiteral("Saving %d%%..."), PBS_SHOW_PERCENT);
    } else {
        m_progress->SetTextFormat(QStringLiteral("Loading %d%%..."), PBS_SHOW_PERCENT);
        m_progress->StepIt();
    }
    // Painted at the loop's next pass: a burst of reports costs one paint, not one each, so the
    // dialog is never still painting old reports when the work is done.
    m_progress->update();
}

void CProgressDlg::OnDone() {
    if (m_state == state::closing || m_state == state::closed)
        return;
    m_state = state::closing;
    QDialog::done(QDialog::Accepted);
}

void CProgressDlg::done(int result) {
    if (m_state == state::closing)
        QDialog::done(result);
}

void CProgressDlg::accept() {}

void CProgressDlg::reject() {}

void CProgressDlg::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Enter:
        case Qt::Key_Return:
            event->accept();  // swallowed: the dialog has nothing to confirm or cancel
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

void CProgressDlg::closeEvent(QCloseEvent* event) {
    if (m_state == state::closing)
        event->accept();
    else
        event->ignore();
}

}  // namespace zeb
