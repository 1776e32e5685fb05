#pragma once

#include "model/Json.h"

#include <QUuid>

namespace vostrel {

// Whether a key of the served profile shows its on state.
struct ButtonState
{
    QUuid buttonID;
    bool isActive = false;

    bool operator==(const ButtonState&) const = default;

    static ButtonState fromJson(const JsonReader& reader);
    QJsonObject toJson() const;
};

size_t qHash(const ButtonState& value, size_t seed = 0) noexcept;

} // namespace vostrel
