#pragma once

// A symbol beside a text, as one label: the symbol drawn in the text's colour
// at the height of its line, the text wrapping to the width it is given.

#include <QColor>
#include <QWidget>

class QLabel;

namespace vostrel {

class SymbolLabel final : public QWidget
{
    Q_OBJECT

public:
    SymbolLabel(const QString& symbol, const QString& text, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    const QString& symbol() const { return m_symbol; }
    void setSymbol(const QString& symbol);
    // The colour of the text and the symbol; invalid for the palette's text
    // colour.
    void setColor(const QColor& color);
    const QColor& color() const { return m_color; }
    // Without a colour of its own: the palette's secondary text colour
    // rather than its text colour.
    void setSecondary(bool secondary);
    // The symbol in a column of this width, so the texts of labels stacked
    // one above the other line up; 0 for the symbol's own width.
    void setSymbolColumnWidth(int width);
    // The spacing between the symbol and the text.
    void setSpacing(int spacing);

    QLabel* textLabel() const { return m_text; }
    QLabel* symbolLabel() const { return m_icon; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void render();

    QString m_symbol;
    QColor m_color;
    bool m_secondary = false;
    QLabel* m_icon = nullptr;
    QLabel* m_text = nullptr;
};

} // namespace vostrel
