/*
 * Reads and writes a key's on state as JSON with buttonID and isActive, and hashes it for use in
 * Qt containers.
 */
#include "server/ButtonState.h"

#include "model/Hasher.h"

using namespace Qt::StringLiterals;

namespace vostrel {

ButtonState ButtonState::fromJson(const JsonReader& reader)
{
    const JsonObjectReader o(reader.value(), reader.path());
    ButtonState state;
    state.buttonID = o.uuid("buttonID"_L1);
    state.isActive = o.boolean("isActive"_L1);
    return state;
}

QJsonObject ButtonState::toJson() const
{
    return {{u"buttonID"_s, json::uuid(buttonID)}, {u"isActive"_s, isActive}};
}

size_t qHash(const ButtonState& value, size_t seed) noexcept
{
    // Hashes both fields the defaulted operator== compares, so equal states hash alike.
    return Hasher(seed).add(value.buttonID).add(value.isActive).result();
}

} // namespace vostrel
