#pragma once

// A keyboard layout for tests: the characters it knows map to the key codes
// the test gives; every lookup is recorded.

#include "platform/KeyboardLayout.h"

#include <QHash>
#include <QStringList>

namespace vostrel::test {

class FakeKeyboardLayout final : public KeyboardLayout
{
public:
    FakeKeyboardLayout() = default;
    FakeKeyboardLayout(std::initializer_list<std::pair<QString, quint16>> keys) : keys(keys) {}

    std::optional<quint16> keyCodeForCharacter(const QString& character) const override
    {
        lookups << character;
        const auto it = keys.constFind(character.toLower());
        if (it == keys.constEnd())
            return std::nullopt;
        return *it;
    }

    // Lower-case character -> key code.
    QHash<QString, quint16> keys;
    mutable QStringList lookups;
};

} // namespace vostrel::test
