#include "model/ProfileList.h"

#include "model/Hasher.h"

namespace vostrel {

ProfileList ProfileList::fromJson(const JsonReader& reader)
{
    const JsonObjectReader o(reader.value(), reader.path());
    ProfileList list;
    list.followsFrontmostApp = o.boolean(QLatin1StringView("followsFrontmostApp"));
    list.activeBundleID = o.optionalString(QLatin1StringView("activeBundleID"));
    list.apps = o.required(QLatin1StringView("apps"), [](const JsonReader& r) {
        return readArray(r, [](const JsonReader& e) {
            const JsonObjectReader entry(e.value(), e.path());
            return Entry{entry.string(QLatin1StringView("bundleID")),
                         entry.string(QLatin1StringView("name"))};
        });
    });
    return list;
}

QJsonObject ProfileList::toJson() const
{
    QJsonArray entries;
    for (const Entry& e : apps)
        entries.append(QJsonObject{{QStringLiteral("bundleID"), e.bundleID},
                                   {QStringLiteral("name"), e.name}});
    QJsonObject o{{QStringLiteral("followsFrontmostApp"), followsFrontmostApp},
                  {QStringLiteral("apps"), entries}};
    if (activeBundleID)
        o.insert(QStringLiteral("activeBundleID"), *activeBundleID);
    return o;
}

size_t qHash(const ProfileList::Entry& value, size_t seed) noexcept
{
    return Hasher(seed).add(value.bundleID).add(value.name).result();
}

size_t qHash(const ProfileList& value, size_t seed) noexcept
{
    return Hasher(seed)
        .add(value.followsFrontmostApp)
        .add(value.activeBundleID)
        .add(value.apps)
        .result();
}

} // namespace vostrel
