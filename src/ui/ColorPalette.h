#pragma once

// The colour row of the key form: a swatch for no colour, then the eight
// colours a key or its second state may take. A ring marks the swatch equal
// to the edited colour (none when the colour is not one of them); a click
// chooses a swatch's colour.

#include "model/KeypadProfile.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <array>
#include <optional>

namespace vostrel {

class ColorSwatch final : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int side = 16;

    ColorSwatch(const std::optional<KeypadColor>& color, const QString& name,
                QWidget* parent = nullptr);

    const std::optional<KeypadColor>& color() const { return m_color; }
    void setChosen(bool chosen);
    bool isChosen() const { return m_chosen; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<KeypadColor> m_color;
    bool m_chosen = false;
};

class ColorPalette final : public QWidget
{
    Q_OBJECT

public:
    // The eight colours offered, in order.
    static const std::array<KeypadColor, 8> paletteColors;
    // Their names, for screen readers and tooltips.
    static QString colorName(qsizetype index);

    explicit ColorPalette(const QString& accessibleName, QWidget* parent = nullptr);

    void setTint(const std::optional<KeypadColor>& tint);
    const std::optional<KeypadColor>& tint() const { return m_tint; }

    // The no-colour swatch first, then one per palette colour.
    const QList<ColorSwatch*>& swatches() const { return m_swatches; }
    // The swatch that carries the ring, or -1.
    qsizetype chosenIndex() const;

Q_SIGNALS:
    void tintChosen(const std::optional<vostrel::KeypadColor>& tint);

private:
    std::optional<KeypadColor> m_tint;
    QList<ColorSwatch*> m_swatches;
};

} // namespace vostrel
