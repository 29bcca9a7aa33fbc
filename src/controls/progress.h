#pragma once
// The painting and position logic of the gradient progress bar: range, position, step, the
// moving segment, borders, colours and the shown text. CProgressCtrlX puts it in a widget.

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QMargins>
#include <QPainter>
#include <QRect>
#include <QString>
#include <cstdint>
#include <optional>

#include "controls/gradient.h"

namespace zeb {

// Style bits of the progress bar.
inline constexpr uint32_t PBS_VERTICAL = 0x4;
inline constexpr uint32_t PBS_SHOW_PERCENT = 0x100;
inline constexpr uint32_t PBS_SHOW_POSITION = 0x200;
inline constexpr uint32_t PBS_SHOW_TEXTMASK = 0x300;
inline constexpr uint32_t PBS_TEXT_LEFT = 0x10;
inline constexpr uint32_t PBS_TEXT_RIGHT = 0x20;
inline constexpr uint32_t PBS_TEXT_TOP = 0x40;
inline constexpr uint32_t PBS_TEXT_BOTTOM = 0x80;
inline constexpr uint32_t PBS_TIED_TEXT = 0x1000;
inline constexpr uint32_t PBS_RUBBER_BAR = 0x2000;
inline constexpr uint32_t PBS_REVERSE = 0x4000;
inline constexpr uint32_t PBS_SNAKE = 0x8000;

class CProgress : public CGradient {
  public:
    struct range {
        int low;
        int high;
    };

    CProgress();

    uint32_t GetStyle() const { return m_style; }
    void SetStyle(uint32_t style) { m_style = style; }

    range SetRange(int low, int high);  // smaller first; returns the previous range
    range GetRange() const { return {m_min, m_max}; }
    int SetPos(int pos);       // returns the previous position
    int OffsetPos(int delta);  // returns the previous position
    int SetStep(int step);     // returns the previous step
    int StepIt() { return OffsetPos(m_step); }
    int GetPos() const { return m_pos; }
    int GetStep() const { return m_step; }

    void SetSnakeLength(int length) { m_snakeLength = length > 0 ? length : 1; }
    int GetSnakeLength() const { return m_snakeLength; }
    int GetTail() const { return m_tail; }

    void SetBorders(const QMargins& borders) { m_borders = borders; }
    QMargins GetBorders() const { return m_borders; }

    // Background: no colour means the area outside the bar is left as it is.
    void SetBkColor(std::optional<QColor> color) { m_bkColor = color; }
    std::optional<QColor> GetBkColor() const { return m_bkColor; }
    void SetBkBrush(std::optional<QBrush> brush) { m_bkBrush = brush; }
    void SetTextColor(const QColor& overBar, const QColor& overBackground);
    QColor GetTextColorOverBar() const { return m_textOverBar; }
    QColor GetTextColorOverBackground() const { return m_textOverBk; }

    void SetTextFormat(const QString& format) { m_format = format; }
    QString GetTextFormat() const { return m_format; }
    // The text as shown: the value (percentage or position) put into the format; empty when
    // no text style bit is set.
    QString FormattedText() const;

    void SetFont(std::optional<QFont> font) { m_font = font; }
    std::optional<QFont> GetFont() const { return m_font; }

    void SetGradientOffset(int offset) { m_gradientOffset = offset; }
    int GetGradientOffset() const { return m_gradientOffset; }

    // The bar's rectangle inside `client` for the current position.
    QRect BarRect(const QRect& client) const;
    // Paints the whole client area; `windowFont` is used when no font was set.
    void Draw(QPainter& p, const QRect& client, const QFont& windowFont) const;

  private:
    bool Vertical() const { return (m_style & PBS_VERTICAL) != 0; }
    bool Snake() const { return (m_style & PBS_SNAKE) != 0; }
    int Clamp(int pos) const;
    QRect TextRect(const QRect& inset, const QRect& bar, const QSize& text) const;
    void DrawText(QPainter& p, const QRect& inset, const QRect& bar, const QFont& font) const;

    std::optional<QColor> m_bkColor;
    std::optional<QBrush> m_bkBrush;
    QColor m_textOverBar;
    QColor m_textOverBk;
    int m_tail = 0;
    int m_snakeLength = 40;
    int m_step = 10;
    int m_min = 0;
    int m_max = 100;
    QMargins m_borders;
    QString m_format;
    std::optional<QFont> m_font;
    int m_pos = 0;
    int m_gradientOffset = 0;
    uint32_t m_style = 0;
};

// Puts `value` into a printf-like format: "%d" (with optional flags and width) becomes the
// value and "%%" a percent sign; any other conversion is copied as it stands, so a format from
// a language file can never read arguments that are not there.
QString FormatProgressText(const QString& format, int value);

}  // namespace zeb
