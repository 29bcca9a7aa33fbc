/*
 * Models and paints a progress bar with optional text and a moving-segment mode. SetRange and
 * SetPos keep the position and the segment's tail; BarRect turns them into pixels, and Draw paints
 * the ground, the gradient bar and then the text. The text is laid out by TextRect and formatted
 * by FormatProgressText. Nothing here requests a repaint, so the owner calls Draw after a change.
 */
#include "controls/progress.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPalette>
#include <algorithm>

#include "controls/select.h"

namespace zeb {

CProgress::CProgress() {
    const QPalette palette = QGuiApplication::palette();
    m_bkColor = palette.color(QPalette::Button);
    m_textOverBar = palette.color(QPalette::HighlightedText);
    m_textOverBk = palette.color(QPalette::ButtonText);
    // The platform has no gradient captions: the bar's two colours are the same.
    const QColor caption = palette.color(QPalette::Highlight);
    SetColors({caption, caption});
}

// std::clamp needs m_min to be no greater than m_max, which SetRange ensures by sorting its
// arguments.
int CProgress::Clamp(int pos) const {
    return std::clamp(pos, m_min, m_max);
}

CProgress::range CProgress::SetRange(int low, int high) {
    const range previous{m_min, m_max};
    m_min = std::min(low, high);
    m_max = std::max(low, high);
    m_pos = Clamp(m_pos);
    m_tail = Clamp(m_tail);
    return previous;
}

int CProgress::SetPos(int pos) {
    const int previous = m_pos;
    if (Snake()) {
        // With range 0 to 100 and length 20, position 110 shows the segment from 90 to 100.
        // Position 125 is past 120, so the direction flips and the segment re-enters at 5 with its
        // tail held at 0.
        if (pos > m_max + m_snakeLength) {
            // The segment has left the bar: it comes back running the other way.
            m_style ^= PBS_REVERSE;
            pos = m_min + (pos - (m_max + m_snakeLength));
        }
        m_tail = std::max(m_min, pos - m_snakeLength);
    }
    m_pos = Clamp(pos);
    return previous;
}

int CProgress::OffsetPos(int delta) {
    int from = m_pos;
    // At the end the moving segment keeps going: its head is ahead of the shown position.
    if (Snake() && m_pos == m_max)
        from = std::max(from, m_tail + m_snakeLength);
    const int previous = m_pos;
    SetPos(from + delta);
    return previous;
}

int CProgress::SetStep(int step) {
    const int previous = m_step;
    m_step = step;
    return previous;
}

void CProgress::SetTextColor(const QColor& overBar, const QColor& overBackground) {
    m_textOverBar = overBar;
    m_textOverBk = overBackground;
}

QString CProgress::FormattedText() const {
    const uint32_t mode = m_style & PBS_SHOW_TEXTMASK;
    if (mode == 0)
        return {};
    const bool percent = (mode & PBS_SHOW_PERCENT) != 0;
    int value = m_pos;
    if (percent) {
        // In floating point: a 32-bit range does not fit its span in an int.
        const double span = double(m_max) - m_min;
        // The cast drops the fraction, so 299 of 300 shows 99, and 100 appears only at the
        // maximum. An empty range shows 0.
        value = span > 0 ? static_cast<int>((double(m_pos) - m_min) * 100.0 / span) : 0;
    }
    const QString format =
        m_format.isEmpty() ? (percent ? QStringLiteral("%d%%") : QStringLiteral("%d")) : m_format;
    return FormatProgressText(format, value);
}

// Distances are measured from the end where the bar starts, then laid from the near or far edge.
// With 200 pixels and a position of 25 in 0 to 100, the bar covers 0 to 50, or 150 to 200 when
// reversed. QRect's right() and bottom() name the last pixel inside, hence the + 1.
QRect CProgress::BarRect(const QRect& client) const {
    const QRect inset = client.marginsRemoved(m_borders);
    const double span = double(m_max) - m_min;
    const int length = Vertical() ? inset.height() : inset.width();
    auto at = [&](int value) {
        return span > 0 ? static_cast<int>(length * (double(value) - m_min) / span) : 0;
    };
    // An ordinary bar begins at its starting edge; only the moving segment has a tail away from
    // it.
    const int from = Snake() ? at(m_tail) : 0;
    const int to = at(m_pos);
    const bool reverse = (m_style & PBS_REVERSE) != 0;
    // Vertical bars grow upwards unless reversed, horizontal ones to the right.
    const bool fromFar = Vertical() ? !reverse : reverse;
    if (Vertical()) {
        const int a = fromFar ? inset.bottom() + 1 - to : inset.top() + from;
        const int b = fromFar ? inset.bottom() + 1 - from : inset.top() + to;
        return QRect(inset.left(), a, inset.width(), b - a);
    }
    const int a = fromFar ? inset.right() + 1 - to : inset.left() + from;
    const int b = fromFar ? inset.right() + 1 - from : inset.left() + to;
    return QRect(a, inset.top(), b - a, inset.height());
}

QRect CProgress::TextRect(const QRect& inset, const QRect& bar, const QSize& text) const {
    QRect r(QPoint(0, 0), text);
    const int hAlign = m_style & (PBS_TEXT_LEFT | PBS_TEXT_RIGHT);
    const int vAlign = m_style & (PBS_TEXT_TOP | PBS_TEXT_BOTTOM);
    // Starts centred on both axes; each alignment style then moves the text along its own axis
    // only.
    r.moveCenter(inset.center());
    if (hAlign == PBS_TEXT_LEFT)
        r.moveLeft(inset.left());
    if (hAlign == PBS_TEXT_RIGHT)
        r.moveRight(inset.right());
    if (vAlign == PBS_TEXT_TOP)
        r.moveTop(inset.top());
    if (vAlign == PBS_TEXT_BOTTOM)
        r.moveBottom(inset.bottom());
    if ((m_style & PBS_TIED_TEXT) != 0 && !bar.isEmpty()) {
        // The text rides at the bar's moving end, kept inside the bar's room.
        const bool reverse = (m_style & PBS_REVERSE) != 0;
        if (Vertical()) {
            const bool fromFar = !reverse;
            fromFar ? r.moveTop(bar.top()) : r.moveBottom(bar.bottom());
            r.moveTop(std::clamp(r.top(), inset.top(),
                                 std::max(inset.top(), inset.bottom() + 1 - r.height())));
        } else {
            reverse ? r.moveLeft(bar.left()) : r.moveRight(bar.right());
            // A 40 pixel text at the end of a 10 pixel bar would start at -30 and is moved back to
            // 0. The inner std::max keeps the bounds in order when the text is wider than the
            // room, which pins it to the left.
            r.moveLeft(std::clamp(r.left(), inset.left(),
                                  std::max(inset.left(), inset.right() + 1 - r.width())));
        }
    }
    return r;
}

void CProgress::DrawText(QPainter& p, const QRect& inset, const QRect& bar,
                         const QFont& font) const {
    const QString text = FormattedText();
    if (text.isEmpty())
        return;
    CSelect keep(p);
    p.setFont(font);
    const QFontMetrics metrics(font);
    const QRect where = TextRect(inset, bar, metrics.size(Qt::TextSingleLine, text));
    auto draw = [&](const QColor& color, const QRegion& clip) {
        CSelect inner(p);
        p.setClipRegion(clip, Qt::IntersectClip);
        p.setPen(color);
        p.drawText(where, Qt::AlignCenter | Qt::TextSingleLine, text);
    };
    if (m_textOverBar == m_textOverBk) {
        draw(m_textOverBar, QRegion(inset));
        return;
    }
    // The same text is drawn twice at the same place under complementary clips, so a letter
    // crossing the bar's end changes colour exactly at the edge.
    draw(m_textOverBar, QRegion(bar.intersected(inset)));
    draw(m_textOverBk, QRegion(inset).subtracted(QRegion(bar)));
}

void CProgress::Draw(QPainter& p, const QRect& client, const QFont& windowFont) const {
    if (m_bkBrush) {
        p.fillRect(client, *m_bkBrush);
    } else if (m_bkColor) {
        p.fillRect(client, *m_bkColor);
    }
    const QRect inset = client.marginsRemoved(m_borders);
    const QRect bar = BarRect(client).intersected(inset);
    if (!bar.isEmpty()) {
        // With PBS_RUBBER_BAR the whole gradient is squeezed into the bar. Otherwise it spans the
        // full room and the bar uncovers it: at half way, black to white reaches only mid grey.
        const QRect extent = (m_style & PBS_RUBBER_BAR) != 0 ? bar : inset;
        Fill(p, extent, bar, m_gradientOffset);
    }
    DrawText(p, inset, bar, m_font.value_or(windowFont));
}

// Fills %d and %i itself and keeps other conversions as text, so a format containing %s never asks
// for an argument that is not there.
QString FormatProgressText(const QString& format, int value) {
    QString out;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c != u'%') {
            out += c;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        // %[flags][width]d
        qsizetype j = i + 1;
        bool leftAlign = false;
        bool zeroPad = false;
        while (j < format.size() && (format[j] == u'-' || format[j] == u'0')) {
            (format[j] == u'-' ? leftAlign : zeroPad) = true;
            ++j;
        }
        int width = 0;
        // Reading stops once the width reaches 100, which bounds it at 999. In %1000d the last
        // zero is left over where the d should be, so the whole text is shown as written.
        while (j < format.size() && format[j].isDigit() && width < 100) {
            width = width * 10 + format[j].digitValue();
            ++j;
        }
        if (j < format.size() && (format[j] == u'd' || format[j] == u'i')) {
            QString number = QString::number(value);
            const QChar pad = zeroPad && !leftAlign ? u'0' : u' ';
            if (number.size() < width) {
                if (leftAlign) {
                    number = number.leftJustified(width, pad);
                } else if (pad == u'0' && value < 0) {
                    // The sign goes before the zeros: -42 with %05d gives -0042.
                    number = u'-' + number.mid(1).rightJustified(width - 1, pad);
                } else {
                    number = number.rightJustified(width, pad);
                }
            }
            out += number;
            // Leaves i on the conversion letter, and the loop's own increment steps past it.
            i = j;
            continue;
        }
        out += c;  // not a conversion we fill: shown as written
    }
    return out;
}

}  // namespace zeb
