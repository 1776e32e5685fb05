/*
 * Keeps the plain-text field's fixed height at its count of visual lines, clamped between the
 * least and most given. The height is recomputed on every text change, font change and resize.
 * setText() raises m_setting around setPlainText, so the synchronous textChanged it causes resizes
 * the field but emits no textEdited.
 */
#include "ui/GrowingTextEdit.h"

#include <QFontDatabase>
#include <QTextBlock>
#include <QTextDocument>

namespace vostrel {

GrowingTextEdit::GrowingTextEdit(int minimumLines, int maximumLines, QWidget* parent)
    : QPlainTextEdit(parent), m_minimumLines(minimumLines), m_maximumLines(maximumLines)
{
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        updateHeight();
        if (!m_setting)
            Q_EMIT textEdited(toPlainText());
    });
    updateHeight();
}

void GrowingTextEdit::setText(const QString& text)
{
    if (toPlainText() == text)
        return;
    m_setting = true;
    setPlainText(text);
    m_setting = false;
}

void GrowingTextEdit::setMonospaced(bool monospaced)
{
    setFont(monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont());
    updateHeight();
}

int GrowingTextEdit::heightForLines(int lines) const
{
    const QMargins margins = contentsMargins();
    // E.g. 3 lines at 17 px spacing, a 4 px document margin, no contents margins and a 1 px frame:
    // 51 + 8 + 0 + 2 = 61 px.
    return lines * fontMetrics().lineSpacing() + int(2 * document()->documentMargin()) +
           margins.top() + margins.bottom() + 2 * frameWidth();
}

void GrowingTextEdit::updateHeight()
{
    // Visual lines: wrapped lines count as the lines they take.
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += qMax(1, block.layout() ? block.layout()->lineCount() : 1);
    lines = qBound(m_minimumLines, lines, m_maximumLines);
    const int height = heightForLines(lines);
    if (height != this->height())
        setFixedHeight(height);
}

void GrowingTextEdit::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    // Another width wraps the text into another number of lines.
    updateHeight();
}

QSize GrowingTextEdit::sizeHint() const
{
    // Reports the current fixed height, so layouts keep the size updateHeight chose.
    return {QPlainTextEdit::sizeHint().width(), height()};
}

QSize GrowingTextEdit::minimumSizeHint() const
{
    return {QPlainTextEdit::minimumSizeHint().width(), heightForLines(m_minimumLines)};
}

} // namespace vostrel
