/*
 * Reads, writes, compares and hashes a recent folder by its three display strings. Equality and
 * hashing both use the canonical form of each string, so two folders that operator== calls equal
 * also get the same hash.
 */
#include "server/RecentFolder.h"

#include "model/CanonicalText.h"
#include "model/Hasher.h"

using namespace Qt::StringLiterals;

namespace vostrel {

bool RecentFolder::operator==(const RecentFolder& other) const
{
    // All three strings must match canonically; two folders that differ only in fileName are
    // different entries.
    return isCanonicallyEqual(name, other.name) && isCanonicallyEqual(parent, other.parent) &&
           isCanonicallyEqual(fileName, other.fileName);
}

RecentFolder RecentFolder::fromJson(const JsonReader& reader)
{
    const JsonObjectReader o(reader.value(), reader.path());
    RecentFolder folder;
    folder.name = o.string("name"_L1);
    folder.parent = o.string("parent"_L1);
    folder.fileName = o.string("fileName"_L1);
    return folder;
}

QJsonObject RecentFolder::toJson() const
{
    return {{u"name"_s, name}, {u"parent"_s, parent}, {u"fileName"_s, fileName}};
}

size_t qHash(const RecentFolder& value, size_t seed) noexcept
{
    // The canonical forms are hashed, not the raw strings, in the same order as operator==
    // compares them.
    return Hasher(seed)
        .add(canonicalForm(value.name))
        .add(canonicalForm(value.parent))
        .add(canonicalForm(value.fileName))
        .result();
}

} // namespace vostrel
