/*
 * Sizes a widget's font from the application font for that widget, multiplied by each style's
 * factor, with headline at body size but bold. The secondary colour is a palette role, so it
 * follows palette changes.
 */
#include "ui/TextStyle.h"

#include <QApplication>
#include <QWidget>

namespace vostrel {

namespace {

qreal scaleOf(TextStyle style)
{
    // Body and headline keep the full size (1.0); each other style gets a fixed factor below 1.
    switch (style) {
    case TextStyle::body:
    case TextStyle::headline:
        break;
    case TextStyle::subheadline:
        return 0.85;
    case TextStyle::callout:
        return 0.92;
    case TextStyle::footnote:
        return 0.8;
    case TextStyle::caption:
        return 0.78;
    }
    return 1.0;
}

} // namespace

void applyTextStyle(QWidget* widget, TextStyle style, bool bold)
{
    QFont font = QApplication::font(widget);
    // A font set in pixels reports a point size of -1 or less, so it is scaled through its pixel
    // size instead. Examples: 10 pt caption gives 7.8 pt; 13 px footnote gives round(10.4) = 10
    // px, never below 1.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * scaleOf(style));
    else
        font.setPixelSize(qMax(1, qRound(font.pixelSize() * scaleOf(style))));
    // `bold` can make any style bold; headline is always bold.
    font.setBold(bold || style == TextStyle::headline);
    widget->setFont(font);
}

void applySecondaryColor(QWidget* widget)
{
    // Sets a role rather than a colour, so the text follows later palette changes.
    widget->setForegroundRole(QPalette::PlaceholderText);
}

QColor noticeColor()
{
    return QColor(0xe0, 0x6c, 0x00);
}

} // namespace vostrel
