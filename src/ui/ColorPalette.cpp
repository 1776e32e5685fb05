/*
 * Shows a key colour as a row of round swatches: one for no colour, then one per palette colour,
 * each a small button that paints its own circle. The palette owns the swatches in the same order
 * as paletteColors, with the no-colour swatch first. setTint is the single place that moves the
 * ring, so both a click and a change from outside run through it. A click sets the tint before
 * emitting tintChosen, so listeners see the ring already moved.
 */
#include "ui/ColorPalette.h"

#include <QHBoxLayout>
#include <QPainter>

namespace vostrel {

const std::array<KeypadColor, 8> ColorPalette::paletteColors = {
    KeypadColor{0.2, 0.47, 0.96},  KeypadColor{0.55, 0.32, 0.95}, KeypadColor{0.95, 0.27, 0.45},
    KeypadColor{0.98, 0.45, 0.16}, KeypadColor{0.98, 0.76, 0.1},  KeypadColor{0.2, 0.78, 0.4},
    KeypadColor{0.1, 0.72, 0.8},   KeypadColor{0.42, 0.45, 0.5},
};

// The names follow paletteColors index for index; an index outside 0 to 7 gives an empty name.
QString ColorPalette::colorName(qsizetype index)
{
    switch (index) {
    case 0:
        return tr("Blue");
    case 1:
        return tr("Purple");
    case 2:
        return tr("Pink");
    case 3:
        return tr("Orange");
    case 4:
        return tr("Yellow");
    case 5:
        return tr("Green");
    case 6:
        return tr("Teal");
    case 7:
        return tr("Gray");
    default:
        return {};
    }
}

ColorSwatch::ColorSwatch(const std::optional<KeypadColor>& color, const QString& name,
                         QWidget* parent)
    : QAbstractButton(parent), m_color(color)
{
    setAccessibleName(name);
    setToolTip(name);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(sizeHint());
}

void ColorSwatch::setChosen(bool chosen)
{
    // Skipping an unchanged state avoids a needless repaint when setTint walks every swatch.
    if (m_chosen == chosen)
        return;
    m_chosen = chosen;
    setAccessibleDescription(chosen ? tr("Chosen") : QString());
    update();
}

QSize ColorSwatch::sizeHint() const
{
    // The 4 extra pixels leave room for the focus ring around the 16-pixel circle, giving a 20 by
    // 20 button.
    return {side + 4, side + 4};
}

void ColorSwatch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF circle(0, 0, side, side);
    circle.moveCenter(QRectF(rect()).center());
    // The no-colour swatch has no colour of its own, so it is drawn dark gray.
    const QColor fill =
        m_color ? QColor::fromRgbF(float(m_color->red), float(m_color->green), float(m_color->blue))
                : QColor::fromRgbF(0.2f, 0.2f, 0.2f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(circle);
    if (m_chosen) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        // Inset by one pixel so the 2-pixel white ring stays inside the filled circle.
        painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
    }
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        // Traced along the widget's edge, outside the circle; the 0.75 inset keeps the 1.5-pixel
        // pen inside the widget.
        painter.drawEllipse(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
    }
}

ColorPalette::ColorPalette(const QString& accessibleName, QWidget* parent) : QWidget(parent)
{
    setAccessibleName(accessibleName);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Each swatch already has 2 pixels of padding on each side, so a spacing of 2 leaves 2 + 2 + 2
    // = 6 pixels between neighbouring circles.
    layout->setSpacing(6 - 4);
    auto add = [&](const std::optional<KeypadColor>& color, const QString& name) {
        auto* swatch = new ColorSwatch(color, name, this);
        m_swatches << swatch;
        layout->addWidget(swatch);
        // The colour is captured by value, so each swatch reports its own colour.
        connect(swatch, &ColorSwatch::clicked, this, [this, color] {
            setTint(color);
            Q_EMIT tintChosen(color);
        });
    };
    add(std::nullopt, tr("No Color"));
    for (qsizetype i = 0; i < qsizetype(paletteColors.size()); ++i)
        add(paletteColors[size_t(i)], colorName(i));
    layout->addStretch(1);
    setTint(std::nullopt);
}

void ColorPalette::setTint(const std::optional<KeypadColor>& tint)
{
    m_tint = tint;
    for (ColorSwatch* swatch : std::as_const(m_swatches))
        swatch->setChosen(swatch->color() == tint);
}

qsizetype ColorPalette::chosenIndex() const
{
    for (qsizetype i = 0; i < m_swatches.size(); ++i) {
        if (m_swatches[i]->isChosen())
            return i;
    }
    return -1;
}

} // namespace vostrel
