/*
 * Lays out a symbol label and a wrapping text label in a zero-margin row. `render` works out one
 * colour: the label's own colour if valid, else the palette's placeholder or window-text colour.
 * It sets that colour on the text's palette and redraws the glyph in it, at the text's line
 * height. `render` runs at construction, on symbol, colour and secondary changes, and on font and
 * palette changes.
 */
#include "ui/SymbolLabel.h"

#include "ui/SymbolIcons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace vostrel {

SymbolLabel::SymbolLabel(const QString& symbol, const QString& text, QWidget* parent)
    : QWidget(parent), m_symbol(symbol)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_icon = new QLabel(this);
    m_icon->setAlignment(Qt::AlignCenter);
    m_text = new QLabel(text, this);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    // Top alignment keeps the symbol level with the first line when the text wraps.
    layout->addWidget(m_icon, 0, Qt::AlignTop);
    layout->addWidget(m_text, 1);
    setAccessibleName(text);
    render();
}

QString SymbolLabel::text() const
{
    return m_text->text();
}

void SymbolLabel::setText(const QString& text)
{
    // Only the accessible name follows the text. The glyph does not depend on the text, so there
    // is no re-render here.
    if (m_text->text() == text)
        return;
    m_text->setText(text);
    setAccessibleName(text);
}

void SymbolLabel::setSymbol(const QString& symbol)
{
    if (m_symbol == symbol)
        return;
    m_symbol = symbol;
    render();
}

void SymbolLabel::setColor(const QColor& color)
{
    // No equality check, unlike `setSymbol`: every call redraws.
    m_color = color;
    render();
}

void SymbolLabel::setSecondary(bool secondary)
{
    m_secondary = secondary;
    render();
}

void SymbolLabel::setSymbolColumnWidth(int width)
{
    if (width > 0)
        m_icon->setFixedWidth(width);
    else
        m_icon->setMinimumWidth(0);
}

void SymbolLabel::setSpacing(int spacing)
{
    layout()->setSpacing(spacing);
}

void SymbolLabel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A font change alters the line height, and so the glyph size; a palette change can alter the
    // fallback colour.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) {
        // The parts follow the label's font; a colour of its own stays.
        m_text->setFont(font());
        render();
    }
}

void SymbolLabel::render()
{
    QPalette textPalette = palette();
    QColor shown = m_color;
    // An invalid colour (the default) means "follow the palette"; `m_secondary` then picks the
    // placeholder role over window text.
    if (!shown.isValid())
        shown = palette().color(m_secondary ? QPalette::PlaceholderText : QPalette::WindowText);
    textPalette.setColor(QPalette::WindowText, shown);
    m_text->setPalette(textPalette);
    m_text->setForegroundRole(QPalette::WindowText);
    // The glyph height is the text label's font height, so a font change resizes the symbol.
    m_icon->setPixmap(
        SymbolIcons::glyph(m_symbol, m_text->fontMetrics().height(), shown, devicePixelRatioF()));
}

} // namespace vostrel
