#pragma once

// The one-member JSON form of a tagged value: an object whose single member is
// named after the case and holds the case's payload object.

#include "model/Json.h"
#include "model/RawEnum.h"

namespace vostrel {

// The member name of a case. Raw values are literals, so the view stays valid
// for the life of the program, as JsonPath requires.
template <RawEnum E>
QLatin1StringView caseKey(E value)
{
    const std::string_view raw = RawEnumTraits<E>::rawValues[std::size_t(value)];
    return QLatin1StringView(raw.data(), qsizetype(raw.size()));
}

// Finds the one case member of a tagged value. Only members named after a case
// count; anything else is ignored. Fails unless exactly one is present.
template <RawEnum E>
E readCase(const JsonReader& reader)
{
    const QJsonObject object = reader.object();
    // Looking each case name up avoids building a string for every member.
    std::optional<E> found;
    int count = 0;
    for (std::size_t i = 0; i < RawEnumTraits<E>::rawValues.size() && count <= 1; ++i) {
        if (object.contains(caseKey(E(i)))) {
            found = E(i);
            ++count;
        }
    }
    if (count != 1)
        reader.fail(DecodingError::Kind::typeMismatch,
                    QStringLiteral("Invalid number of keys found, expected one."));
    return *found;
}

// Reads a tagged value: finds its case by the one-member rule, then calls
// read(case, payload) with a reader of the case's payload object (which must
// be an object even for a case without payload).
template <RawEnum E, typename F>
auto readTagged(const JsonReader& reader, F&& read)
{
    const E value = readCase<E>(reader);
    const QLatin1StringView key = caseKey(value);
    const QJsonValue payloadValue = reader.value().toObject().value(key);
    const JsonPath path = reader.path().key(key);
    const JsonObjectReader payload(payloadValue, path);
    return read(value, payload);
}

} // namespace vostrel
