#pragma once
// A static text with its own text colour, ground, font and transparency (the read-outs and
// captions of the main window). A transparent label paints no ground, so whatever lies under
// it shows through. Like the static control it stands for, a label takes no mouse input: presses
// and moves reach whatever lies under it (a control it overlaps, or the window behind, which the
// user drags). UI thread only.

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

namespace zeb {

class CLabel : public QWidget {
    Q_OBJECT

  public:
    explicit CLabel(QWidget* parent = nullptr);

    void SetText(const QString& text);
    QString GetText() const { return m_text; }

    void SetTextColor(const QColor& color);
    QColor GetTextColor() const { return m_textColor; }
    void SetBkColor(const QColor& color);
    QColor GetBkColor() const { return m_ground.color(); }
    void SetTransparent(bool transparent);
    bool IsTransparent() const { return m_transparent; }

    // The ground shown instead of the usual one while flashing is on.
    void SetFlashColor(const QColor& color);
    void SetFlashing(bool on);
    bool IsFlashing() const { return m_flashing; }

    // Each font change rebuilds the label's font and repaints it. The size is the character
    // height in pixels.
    void SetFontName(const QString& face);
    void SetFontSize(int pixelHeight);
    void SetFontBold(bool bold);
    void SetLabelFont(const QFont& font);
    QFont GetLabelFont() const { return m_font; }

    // Where the text sits in the label: left and top unless changed (Qt::AlignHCenter centres
    // a caption over the column it names).
    void SetAlignment(Qt::Alignment alignment);
    Qt::Alignment GetAlignment() const { return m_alignment; }

    // Cursor shown over the label; an unset cursor keeps the parent's.
    void SetLinkCursor(const QCursor& cursor) { setCursor(cursor); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString m_text;
    QColor m_textColor;
    QBrush m_ground;
    QBrush m_flashGround;
    QFont m_font;
    bool m_transparent = false;
    bool m_flashing = false;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignTop;
};

}  // namespace zeb
