#pragma once

// Hotkeys store macOS virtual key codes. This is the one table between those
// codes and the Linux evdev key codes of the keys in the same place on the
// keyboard (the ANSI names give the US position of a key, whatever it types).
// X and xkb keycodes are evdev codes plus 8.

#include <QtGlobal>

#include <optional>

namespace vostrel::MacKeyCodes {

constexpr quint32 xkbKeycodeOffset = 8;

std::optional<quint32> evdevCode(quint16 macKeyCode);
std::optional<quint16> macKeyCode(quint32 evdevCode);

} // namespace vostrel::MacKeyCodes
