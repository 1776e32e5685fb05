/*
 * Converts LiveState to and from JSON and hashes it. toJson leaves out each absent optional field
 * and writes isMuted every time. fromJson reads the same keys back as optional, so a round trip
 * keeps an absent recentFolders apart from an empty one. qHash covers the same five fields that
 * operator== compares.
 */
#include "server/LiveState.h"

#include "model/Hasher.h"

using namespace Qt::StringLiterals;

namespace vostrel {

LiveState LiveState::fromJson(const JsonReader& reader)
{
    const JsonObjectReader o(reader.value(), reader.path());
    LiveState state;
    state.nowPlaying = o.optional("nowPlaying"_L1, NowPlaying::fromJson);
    // The volume is read as a plain number, with no check here that it lies between 0 and 1.
    state.volume = o.optional("volume"_L1, [](const JsonReader& r) { return r.number(); });
    state.isMuted = o.boolean("isMuted"_L1);
    state.recentFolders = o.optional("recentFolders"_L1, [](const JsonReader& r) {
        return readArray(r, RecentFolder::fromJson);
    });
    state.recentFoldersNeedAccess = o.optionalBoolean("recentFoldersNeedAccess"_L1);
    return state;
}

QJsonObject LiveState::toJson() const
{
    QJsonObject o{{u"isMuted"_s, isMuted}};
    if (nowPlaying)
        o.insert(u"nowPlaying"_s, nowPlaying->toJson());
    if (volume)
        o.insert(u"volume"_s, json::number(*volume));
    // A present but empty list is written as an empty array, which keeps it distinct from a
    // missing key.
    if (recentFolders) {
        QJsonArray folders;
        for (const RecentFolder& folder : *recentFolders)
            folders.append(folder.toJson());
        o.insert(u"recentFolders"_s, folders);
    }
    if (recentFoldersNeedAccess)
        o.insert(u"recentFoldersNeedAccess"_s, *recentFoldersNeedAccess);
    return o;
}

size_t qHash(const LiveState& value, size_t seed) noexcept
{
    // The fields go into the hasher in a fixed order. Reordering them changes every hash value but
    // not equality.
    return Hasher(seed)
        .add(value.nowPlaying)
        .add(value.volume)
        .add(value.isMuted)
        .add(value.recentFolders)
        .add(value.recentFoldersNeedAccess)
        .result();
}

} // namespace vostrel
