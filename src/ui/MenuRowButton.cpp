/*
 * Draws the tray-panel row by hand rather than through the style. Hover is tracked in the enter
 * and leave handlers; each change that alters the picture (hover, enabled state, font) asks for a
 * repaint. paintEvent then reads isHighlighted and drawnOpacity to choose the fill, the text
 * colour and the opacity.
 */
#include "ui/MenuRowButton.h"

#include "ui/SymbolIcons.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

namespace vostrel {

MenuRowButton::MenuRowButton(const QString& symbol, const QString& title, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol)
{
    setText(title);
    setAccessibleName(title);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

qreal MenuRowButton::drawnOpacity() const
{
    // The press is checked before the enabled state, so a pressed row draws at 0.75. Otherwise an
    // enabled row draws fully opaque and a disabled one at 0.4.
    if (isDown())
        return 0.75;
    return isEnabled() ? 1.0 : 0.4;
}

QSize MenuRowButton::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    // Line height, but at least 16 so the 16-pixel glyph fits, plus the inset above and below: a
    // 15-pixel font gives 16 + 12 = 28.
    const int height = qMax(metrics.height(), 16) + 2 * verticalInset;
    // Covers both insets, the symbol column, the gap and the whole title: an 80-pixel title gives
    // 16 + 20 + 10 + 80 = 126.
    const int width =
        2 * horizontalInset + symbolColumnWidth + spacing + metrics.horizontalAdvance(text());
    return {width, height};
}

QSize MenuRowButton::minimumSizeHint() const
{
    // A layout is never told it may shrink the row below its full title width.
    return sizeHint();
}

void MenuRowButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    // The highlight is painted only from m_hovered, so the flag and a repaint must follow each
    // enter and leave.
    m_hovered = true;
    update();
}

void MenuRowButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    m_hovered = false;
    update();
}

void MenuRowButton::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    // Enabling changes both the highlight and the opacity, and a font change moves the title, so
    // both repaint.
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange)
        update();
}

void MenuRowButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before any drawing, so the fill, the glyph and the text all take the same opacity.
    painter.setOpacity(drawnOpacity());

    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    if (isHighlighted())
        painter.fillPath(shape, palette().color(QPalette::Active, QPalette::Highlight));
    // Only when focus came from the keyboard and the row is not already filled, so a mouse click
    // leaves no tinted row behind.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange) && !isHighlighted()) {
        // Focus moved by the keyboard: a quiet fill shows the row a key press
        // reaches.
        QColor focus = palette().color(QPalette::Active, QPalette::Highlight);
        focus.setAlphaF(0.18);
        painter.fillPath(shape, focus);
    }

    const QColor foreground = isHighlighted()
                                  ? QColor(Qt::white)
                                  : palette().color(QPalette::Active, QPalette::WindowText);
    const QRect content =
        rect().adjusted(horizontalInset, verticalInset, -horizontalInset, -verticalInset);
    // At most 16 pixels, and smaller in a shorter row, centred in the 20-pixel symbol column.
    const int glyphSide = qMin(content.height(), 16);
    const QRect column(content.left(), content.top(), symbolColumnWidth, content.height());
    QRect glyphRect(0, 0, glyphSide, glyphSide);
    glyphRect.moveCenter(column.center());
    painter.drawPixmap(glyphRect,
                       SymbolIcons::glyph(m_symbol, glyphSide, foreground, devicePixelRatioF()));

    const QRect title = content.adjusted(symbolColumnWidth + spacing, 0, 0, 0);
    painter.setPen(foreground);
    painter.setFont(font());
    // A title wider than the space left after the symbol column is cut with an ellipsis at the
    // right.
    painter.drawText(title, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     fontMetrics().elidedText(text(), Qt::ElideRight, title.width()));
}

} // namespace vostrel
