/*
 * Reads and writes an installed app as JSON with bundleID and name, and compares and hashes apps
 * by the canonical form of both fields.
 */
#include "server/AppInfo.h"

#include "model/CanonicalText.h"
#include "model/Hasher.h"

using namespace Qt::StringLiterals;

namespace vostrel {

bool AppInfo::operator==(const AppInfo& other) const
{
    return isCanonicallyEqual(bundleID, other.bundleID) && isCanonicallyEqual(name, other.name);
}

AppInfo AppInfo::fromJson(const JsonReader& reader)
{
    const JsonObjectReader o(reader.value(), reader.path());
    AppInfo app;
    app.bundleID = o.string("bundleID"_L1);
    app.name = o.string("name"_L1);
    return app;
}

QJsonObject AppInfo::toJson() const
{
    return {{u"bundleID"_s, bundleID}, {u"name"_s, name}};
}

size_t qHash(const AppInfo& value, size_t seed) noexcept
{
    // Hashing the same canonical forms that operator== compares keeps equal apps hashing alike, as
    // QHash requires.
    return Hasher(seed).add(canonicalForm(value.bundleID)).add(canonicalForm(value.name)).result();
}

} // namespace vostrel
