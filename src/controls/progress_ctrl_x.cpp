/*
 * Gives the gradient bar logic a widget. The setters change m_progress and then call update(),
 * which only schedules a paint, so several changes in a row can merge into one. Painting hands the
 * whole client rectangle to m_progress, which does the drawing. Two independent timers can move
 * the bar without a caller, one through StepIt and one by shifting the gradient.
 */
#include "controls/progress_ctrl_x.h"

#include <QPainter>
#include <QTimerEvent>

#include "controls/mem_dc.h"

namespace zeb {

CProgressCtrlX::CProgressCtrlX(QWidget* parent) : QWidget(parent) {
    // Painting covers what it means to cover; the rest shows the parent.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAutoFillBackground(false);
}

void CProgressCtrlX::SetStyle(uint32_t style) {
    m_progress.SetStyle(style);
    update();
}

// The removal comes first, so a bit named in both arguments ends up set. Style 0x104 with remove
// 0x300 and add 0x200 becomes 0x204.
void CProgressCtrlX::ModifyStyle(uint32_t remove, uint32_t add) {
    SetStyle((GetStyle() & ~remove) | add);
}

CProgress::range CProgressCtrlX::SetRange(int low, int high) {
    const CProgress::range previous = m_progress.SetRange(low, high);
    update();
    return previous;
}

int CProgressCtrlX::SetPos(int pos) {
    const int previous = m_progress.SetPos(pos);
    update();
    return previous;
}

int CProgressCtrlX::OffsetPos(int delta) {
    const int previous = m_progress.OffsetPos(delta);
    update();
    return previous;
}

int CProgressCtrlX::SetStep(int step) {
    const int previous = m_progress.SetStep(step);
    update();
    return previous;
}

int CProgressCtrlX::StepIt() {
    const int previous = m_progress.StepIt();
    update();
    return previous;
}

uint32_t CProgressCtrlX::SetBarColor(const QColor& from, const QColor& to) {
    // An invalid end colour gives two equal stops, hence a bar of one colour.
    m_progress.SetColors({from, to.isValid() ? to : from});
    update();
    return kClrDefault;
}

void CProgressCtrlX::SetGradientColors(const std::vector<QColor>& colors,
                                       const std::vector<double>& shares) {
    m_progress.SetColors(colors, shares);
    update();
}

uint32_t CProgressCtrlX::SetBkColor(const QColor& color) {
    m_progress.SetBkColor(color.isValid() ? std::optional<QColor>(color) : std::nullopt);
    update();
    return kClrDefault;
}

void CProgressCtrlX::SetBkBrush(const QBrush& brush) {
    m_progress.SetBkBrush(brush);
    update();
}

void CProgressCtrlX::SetTextColor(const QColor& overBar, const QColor& overBackground) {
    m_progress.SetTextColor(overBar, overBackground);
    update();
}

void CProgressCtrlX::SetBorders(const QMargins& borders) {
    m_progress.SetBorders(borders);
    update();
}

void CProgressCtrlX::SetSnakeLength(int length) {
    m_progress.SetSnakeLength(length);
    update();
}

void CProgressCtrlX::SetText(const QString& format) {
    m_progress.SetTextFormat(format);
    update();
}

void CProgressCtrlX::SetTextFormat(const QString& format, uint32_t textMode) {
    // Both mode bits are cleared first and come back only with a non-empty format. Other bits in
    // textMode are masked out, so 0x110 adds just 0x100. SetStyle at the end also asks for the
    // repaint.
    uint32_t style = GetStyle() & ~PBS_SHOW_TEXTMASK;
    if (!format.isEmpty())
        style |= textMode & PBS_SHOW_TEXTMASK;
    m_progress.SetTextFormat(format);
    SetStyle(style);
}

void CProgressCtrlX::SetTextFont(const QFont& font) {
    m_progress.SetFont(font);
    update();
}

void CProgressCtrlX::SetStepTimer(int periodMs) {
    // Starting a running QBasicTimer replaces its period, so no second timer keeps ticking; zero
    // and negative periods stop it.
    periodMs > 0 ? m_stepTimer.start(periodMs, this) : m_stepTimer.stop();
}

void CProgressCtrlX::SetAnimationTimer(int periodMs) {
    periodMs > 0 ? m_animationTimer.start(periodMs, this) : m_animationTimer.stop();
}

void CProgressCtrlX::paintEvent(QPaintEvent*) {
    QPainter target(this);
    // mem is declared after target and so is destroyed first, while the painter it was given still
    // exists.
    CMemDC mem(target, rect());
    m_progress.Draw(mem.painter(), rect(), font());
}

void CProgressCtrlX::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_stepTimer.timerId()) {
        StepIt();
    } else if (event->timerId() == m_animationTimer.timerId()) {
        m_progress.SetGradientOffset(m_progress.GetGradientOffset() + 1);
        update();
    } else {
        QWidget::timerEvent(event);
    }
}

}  // namespace zeb
