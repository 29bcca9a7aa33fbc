#pragma once
// A progress bar that paints itself with a colour gradient and a formatted text (the progress
// dialog's bar). The operations of the platform's progress-bar messages are methods here.
// UI thread only.

#include <QBasicTimer>
#include <QWidget>
#include <cstdint>

#include "controls/progress.h"

namespace zeb {

// What the colour setters answer: the platform's "default colour".
inline constexpr uint32_t kClrDefault = 0xFF000000;

class CProgressCtrlX : public QWidget {
    Q_OBJECT

  public:
    explicit CProgressCtrlX(QWidget* parent = nullptr);

    // Style bits (PBS_*), replacing or changing the current ones; each repaints.
    void SetStyle(uint32_t style);
    void ModifyStyle(uint32_t remove, uint32_t add);
    uint32_t GetStyle() const { return m_progress.GetStyle(); }

    CProgress::range SetRange(int low, int high);  // previous range
    void SetRange32(int low, int high) { SetRange(low, high); }
    CProgress::range GetRange() const { return m_progress.GetRange(); }
    int GetRangeLimit(bool low) const { return low ? GetRange().low : GetRange().high; }
    int SetPos(int pos);       // previous position
    int OffsetPos(int delta);  // previous position
    int SetStep(int step);     // previous step
    int StepIt();              // previous position
    int GetPos() const { return m_progress.GetPos(); }

    // Bar colours from `from` to `to`; an invalid `to` repeats `from`.
    uint32_t SetBarColor(const QColor& from, const QColor& to = QColor());
    void SetGradientColors(const std::vector<QColor>& colors,
                           const std::vector<double>& shares = {});
    // Background colour; an invalid colour means no background fill.
    uint32_t SetBkColor(const QColor& color);
    void SetBkBrush(const QBrush& brush);
    void SetTextColor(const QColor& overBar, const QColor& overBackground);
    void SetBorders(const QMargins& borders);
    void SetSnakeLength(int length);

    // The text format; in percentage mode an empty format switches the text off.
    void SetText(const QString& format);
    void SetTextFormat(const QString& format, uint32_t textMode);
    QString GetText() const { return m_progress.FormattedText(); }
    int GetTextLength() const { return static_cast<int>(GetText().size()); }
    void SetTextFont(const QFont& font);
    QFont GetTextFont() const { return m_progress.GetFont().value_or(font()); }

    // Timers: every period the bar advances by its step / the gradient moves by one pixel;
    // 0 stops the timer.
    void SetStepTimer(int periodMs);
    void SetAnimationTimer(int periodMs);
    bool IsStepTimerActive() const { return m_stepTimer.isActive(); }
    bool IsAnimationTimerActive() const { return m_animationTimer.isActive(); }
    int StepTimerId() const { return m_stepTimer.timerId(); }
    int AnimationTimerId() const { return m_animationTimer.timerId(); }

    const CProgress& progress() const { return m_progress; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

  private:
    CProgress m_progress;
    QBasicTimer m_stepTimer;       // advances by the step
    QBasicTimer m_animationTimer;  // moves the gradient
};

}  // namespace zeb
