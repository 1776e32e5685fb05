/*
 * Gives ProfileChoice its equality, hashing and JSON form. The JSON is a one-key object: the
 * kind's raw value maps to a payload object, and only App puts a bundleID in it. Equality and
 * hashing both look at the kind first and then at the canonical bundle ID, so they stay
 * consistent.
 */
#include "server/ProfileChoice.h"

#include "model/CanonicalText.h"
#include "model/Hasher.h"
#include "model/TaggedJson.h"

using namespace Qt::StringLiterals;

namespace vostrel {

bool ProfileChoice::operator==(const ProfileChoice& other) const
{
    // Different kinds are never equal. After this check, other.get<App>() is non-null whenever
    // this->get<App>() is.
    if (kind() != other.kind())
        return false;
    if (const App* app = get<App>())
        return isCanonicallyEqual(app->bundleID, other.get<App>()->bundleID);
    return true;
}

ProfileChoice ProfileChoice::fromJson(const JsonReader& reader)
{
    // readTagged resolves the kind from the tag and passes its payload object. Only the app case
    // reads anything from the payload.
    return readTagged<Kind>(reader, [](Kind kind, const JsonObjectReader& payload) {
        switch (kind) {
        case Kind::automatic:
            return ProfileChoice(Automatic{});
        case Kind::defaultProfile:
            return ProfileChoice(DefaultProfile{});
        case Kind::app:
            return ProfileChoice(App{payload.string("bundleID"_L1)});
        }
        Q_UNREACHABLE();
    });
}

QJsonObject ProfileChoice::toJson() const
{
    QJsonObject payload;
    if (const App* app = get<App>())
        payload.insert(u"bundleID"_s, app->bundleID);
    // For example, App{"x"} gives {"app": {"bundleID": "x"}}, and Automatic gives {"automatic":
    // {}}.
    return {{rawValue(kind()), payload}};
}

size_t qHash(const ProfileChoice& value, size_t seed) noexcept
{
    Hasher h(seed);
    // The kind is hashed first, so the two empty alternatives hash differently.
    h.add(value.kind());
    if (const auto* app = value.get<ProfileChoice::App>())
        h.add(canonicalForm(app->bundleID));
    return h.result();
}

} // namespace vostrel
