/*
 * Paints a fixed-size push button as a rounded rectangle in the palette's active highlight colour,
 * with its label in the highlighted-text colour. sizeHint() sizes it from the label's font metrics
 * plus padding, and paintEvent() does all of the drawing itself, shading the fill by pressed,
 * hovered, disabled and focused state.
 */
#include "ui/ProminentButton.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>

namespace vostrel {

namespace {

constexpr int horizontalPadding = 10;
constexpr int verticalPadding = 4;
constexpr qreal radius = 5.0;

} // namespace

ProminentButton::ProminentButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Without hover tracking the widget would not repaint when the pointer enters or leaves, so
    // the lighter hover fill would not appear or clear.
    setAttribute(Qt::WA_Hover);
}

QSize ProminentButton::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    return {metrics.horizontalAdvance(text()) + 2 * horizontalPadding,
            metrics.height() + 2 * verticalPadding};
}

void ProminentButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::Active, QPalette::Highlight);
    // Pressed wins over hovered; both only shift the accent colour slightly rather than replace
    // it.
    if (isDown())
        fill = fill.darker(115);
    else if (underMouse())
        fill = fill.lighter(108);
    if (!isEnabled())
        painter.setOpacity(0.4);
    QPainterPath shape;
    // The half-pixel inset keeps the antialiased edge inside the widget; the focus ring sits two
    // pixels further in with a radius two smaller, so it follows the fill's curve.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(shape, fill);
    if (hasFocus()) {
        QPen ring(palette().color(QPalette::Active, QPalette::HighlightedText), 1.0);
        ring.setStyle(Qt::DotLine);
        painter.setPen(ring);
        painter.drawRoundedRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5), radius - 2,
                                radius - 2);
    }
    painter.setPen(palette().color(QPalette::Active, QPalette::HighlightedText));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, text());
}

} // namespace vostrel
