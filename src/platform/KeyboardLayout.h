#pragma once

// The keyboard layout in use: which key types a given character.

#include <QString>

#include <optional>

namespace vostrel {

class KeyboardLayout
{
public:
    virtual ~KeyboardLayout() = default;

    // The virtual key code (macOS numbering, the codes stored in hotkeys) of
    // the first key from 0 to 50 that types `character`, lower-cased, with no
    // modifier held on the layout in use now. Nothing when no key does or when
    // there is no layout.
    virtual std::optional<quint16> keyCodeForCharacter(const QString& character) const = 0;

    // The layout of the user's session, shared by the whole program.
    static const KeyboardLayout& system();
};

} // namespace vostrel
