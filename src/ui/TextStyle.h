#pragma once

// The text styles of the user interface, as sizes relative to the body text
// of the desktop's font, and the secondary colour of less important text.

#include <QColor>

class QWidget;

namespace vostrel {

enum class TextStyle
{
    body,
    // The body size, bold.
    headline,
    subheadline,
    callout,
    footnote,
    caption,
};

// Sets the widget's font to `style` of the application font, `bold` or not.
void applyTextStyle(QWidget* widget, TextStyle style, bool bold = false);

// Draws the widget's text in the palette's secondary text colour.
void applySecondaryColor(QWidget* widget);

// The orange of notices that ask the user to act.
QColor noticeColor();

} // namespace vostrel
