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

// The case member of a tagged value: which case it names, and its value.
template <RawEnum E>
struct TaggedCase
{
    E value;
    QJsonValue payload;
};

// Finds the one case member of a tagged value. Only members named after a case
// count; anything else is ignored. Fails unless exactly one is present.
template <RawEnum E>
TaggedCase<E> readCase(const JsonReader& reader)
{
    const QJsonObject object = reader.object();
    // One pass over the members (nearly always just the one) costs far less
    // than looking every case name up in the object.
    std::optional<TaggedCase<E>> found;
    int count = 0;
    for (auto it = object.constBegin(); it != object.constEnd() && count <= 1; ++it) {
        if (const std::optional<E> value = fromRawValue<E>(it.key())) {
            found = TaggedCase<E>{*value, it.value()};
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
    const TaggedCase<E> found = readCase<E>(reader);
    const JsonPath path = reader.path().key(caseKey(found.value));
    const JsonObjectReader payload(found.payload, path);
    return read(found.value, payload);
}

} // namespace vostrel
