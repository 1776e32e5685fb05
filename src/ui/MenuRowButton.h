#pragma once

// A button drawn as a row of the tray panel: a symbol in a column of fixed
// width and its title, the whole row taking clicks; while the pointer is over
// an enabled row it is filled with the accent colour and its text turns
// white. A pressed row is drawn at 0.75 opacity, a disabled one at 0.4.
//
// The highlight reaches `overhang` beyond the panel's column on each side:
// place the row that much wider than the column, and its label lines up with
// the column's other content.

#include <QAbstractButton>

namespace vostrel {

class MenuRowButton final : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int overhang = 8;
    static constexpr int horizontalInset = 8;
    static constexpr int verticalInset = 6;
    static constexpr int symbolColumnWidth = 20;
    static constexpr int spacing = 10;
    static constexpr qreal cornerRadius = 8.0;

    MenuRowButton(const QString& symbol, const QString& title, QWidget* parent = nullptr);

    const QString& symbol() const { return m_symbol; }

    // The pointer is over the row.
    bool isHovered() const { return m_hovered; }
    // Whether the row is drawn highlighted: hovered and enabled.
    bool isHighlighted() const { return m_hovered && isEnabled(); }
    // The opacity the row is drawn at.
    qreal drawnOpacity() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_symbol;
    bool m_hovered = false;
};

} // namespace vostrel
