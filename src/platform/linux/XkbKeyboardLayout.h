#pragma once

// The keyboard layout through libxkbcommon: either the keymap of an X display,
// followed as it changes, or a fixed keymap compiled from rule names.

#include "platform/KeyboardLayout.h"

#include <memory>

namespace vostrel {

class XkbKeyboardLayout final : public KeyboardLayout
{
public:
    // The keymap and active layout group of the X display `displayName`
    // ($DISPLAY when empty), read at each lookup. Without a display, or on a
    // display without the keyboard extension, there is no layout.
    static std::unique_ptr<XkbKeyboardLayout> forDisplay(const QString& displayName = {});

    // The first group of the keymap that the evdev rules give for `layout`
    // ("us", "de", "fr") and `variant`; nullptr when xkb knows no such layout.
    static std::unique_ptr<XkbKeyboardLayout> fromNames(const QString& layout,
                                                        const QString& variant = {});

    ~XkbKeyboardLayout() override;

    std::optional<quint16> keyCodeForCharacter(const QString& character) const override;

private:
    struct Private;
    explicit XkbKeyboardLayout(std::unique_ptr<Private> d);

    std::unique_ptr<Private> d;
};

} // namespace vostrel
