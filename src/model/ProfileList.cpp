/*
 * Gives the profile list and its entries JSON reading and writing, plus equality and hashing that
 * agree with each other. Text fields are compared with isCanonicallyEqual and hashed through
 * canonicalForm, while the flag and the list are compared and hashed as they are.
 */
#include "model/ProfileList.h"

#include "model/CanonicalText.h"
#include "model/Hasher.h"

using namespace Qt::StringLiterals;

namespace vostrel {

bool ProfileList::Entry::operator==(const Entry& other) const
{
    return isCanonicallyEqual(bundleID, other.bundleID) && isCanonicallyEqual(name, other.name);
}

ProfileList::Entry ProfileList::Entry::fromJson(const JsonReader& reader)
{
    const JsonObjectReader o(reader.value(), reader.path());
    Entry entry;
    entry.bundleID = o.string("bundleID"_L1);
    entry.name = o.string("name"_L1);
    return entry;
}

QJsonObject ProfileList::Entry::toJson() const
{
    return {{u"bundleID"_s, bundleID}, {u"name"_s, name}};
}

bool ProfileList::operator==(const ProfileList& other) const
{
    // QList equality is order-sensitive, so the same entries in a different order make the lists
    // unequal.
    return followsFrontmostApp == other.followsFrontmostApp &&
           isCanonicallyEqual(activeBundleID, other.activeBundleID) && apps == other.apps;
}

ProfileList ProfileList::fromJson(const JsonReader& reader)
{
    const JsonObjectReader o(reader.value(), reader.path());
    ProfileList list;
    list.followsFrontmostApp = o.boolean("followsFrontmostApp"_L1);
    // The key may be missing, which gives an empty optional; toJson leaves it out in that case, so
    // the two round-trip.
    list.activeBundleID = o.optionalString("activeBundleID"_L1);
    list.apps =
        o.required("apps"_L1, [](const JsonReader& r) { return readArray(r, Entry::fromJson); });
    return list;
}

QJsonObject ProfileList::toJson() const
{
    QJsonArray entries;
    for (const Entry& entry : apps)
        entries.append(entry.toJson());
    QJsonObject o{{u"followsFrontmostApp"_s, followsFrontmostApp}, {u"apps"_s, entries}};
    if (activeBundleID)
        o.insert(u"activeBundleID"_s, *activeBundleID);
    return o;
}

size_t qHash(const ProfileList::Entry& value, size_t seed) noexcept
{
    // Hashes the canonical forms so that entries equal under the canonical comparison in
    // operator== land in the same bucket.
    return Hasher(seed).add(canonicalForm(value.bundleID)).add(canonicalForm(value.name)).result();
}

size_t qHash(const ProfileList& value, size_t seed) noexcept
{
    return Hasher(seed)
        .add(value.followsFrontmostApp)
        .add(canonicalForm(value.activeBundleID))
        .add(value.apps)
        .result();
}

} // namespace vostrel
