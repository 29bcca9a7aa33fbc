/*
 * Paints a text label whose look is held in members. Each setter stores its value and requests a
 * repaint, and paintEvent draws the ground first and the text over it. Palette and font defaults
 * are read once, in the constructor.
 */
#include "controls/label.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>

namespace zeb {

CLabel::CLabel(QWidget* parent) : QWidget(parent) {
    const QPalette palette = QApplication::palette();
    m_textColor = palette.color(QPalette::WindowText);
    m_ground = QBrush(palette.color(QPalette::Button));
    // Until SetFlashColor is called, flashing shows this palette ground, even after SetBkColor has
    // changed the usual one.
    m_flashGround = m_ground;
    m_font = QApplication::font();
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CLabel::SetText(const QString& text) {
    // A read-out may be set repeatedly to the same text; returning here spares the repaint.
    if (text == m_text)
        return;
    m_text = text;
    update();
}

void CLabel::SetTextColor(const QColor& color) {
    m_textColor = color;
    update();
}

void CLabel::SetBkColor(const QColor& color) {
    m_ground = QBrush(color);
    update();
}

void CLabel::SetTransparent(bool transparent) {
    m_transparent = transparent;
    update();
}

void CLabel::SetFlashColor(const QColor& color) {
    m_flashGround = QBrush(color);
    update();
}

void CLabel::SetFlashing(bool on) {
    m_flashing = on;
    update();
}

void CLabel::SetFontName(const QString& face) {
    m_font.setFamily(face);
    update();
}

void CLabel::SetFontSize(int pixelHeight) {
    // QFont accepts only pixel sizes above zero, so other values leave the current size in place.
    if (pixelHeight > 0)
        m_font.setPixelSize(pixelHeight);
    update();
}

void CLabel::SetFontBold(bool bold) {
    m_font.setBold(bold);
    update();
}

void CLabel::SetLabelFont(const QFont& font) {
    m_font = font;
    update();
}

void CLabel::SetAlignment(Qt::Alignment alignment) {
    m_alignment = alignment;
    update();
}

void CLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // A transparent label skips the flash ground too, so flashing does not show on it.
    if (!m_transparent)
        p.fillRect(rect(), m_flashing ? m_flashGround : m_ground);
    if (m_text.isEmpty())
        return;
    p.setFont(m_font);
    p.setPen(m_textColor);
    // Like a static text: from the top-left corner unless aligned otherwise, wrapped at word
    // breaks.
    p.drawText(rect(), m_alignment | Qt::TextWordWrap, m_text);
}

}  // namespace zeb
