/*
 * Gives NowPlaying its equality, hashing and JSON mapping. Title, artist and artwork ID compare by
 * canonical form, so two tracks that differ only in ways canonicalForm removes are equal. qHash
 * hashes those same canonical forms, so values that compare equal also hash alike.
 */
#include "server/NowPlaying.h"

#include "model/CanonicalText.h"
#include "model/Hasher.h"

using namespace Qt::StringLiterals;

namespace vostrel {

bool NowPlaying::operator==(const NowPlaying& other) const
{
    // Only isPlaying is compared exactly. Every text field goes through isCanonicallyEqual,
    // including the optional artworkID.
    return isCanonicallyEqual(title, other.title) && isCanonicallyEqual(artist, other.artist) &&
           isPlaying == other.isPlaying && isCanonicallyEqual(artworkID, other.artworkID);
}

NowPlaying NowPlaying::fromJson(const JsonReader& reader)
{
    const JsonObjectReader o(reader.value(), reader.path());
    NowPlaying track;
    track.title = o.string("title"_L1);
    track.artist = o.string("artist"_L1);
    track.isPlaying = o.boolean("isPlaying"_L1);
    track.artworkID = o.optionalString("artworkID"_L1);
    return track;
}

QJsonObject NowPlaying::toJson() const
{
    QJsonObject o{{u"title"_s, title}, {u"artist"_s, artist}, {u"isPlaying"_s, isPlaying}};
    // The key is left out when the ID is absent, which matches the optionalString read in
    // fromJson.
    if (artworkID)
        o.insert(u"artworkID"_s, *artworkID);
    return o;
}

size_t qHash(const NowPlaying& value, size_t seed) noexcept
{
    return Hasher(seed)
        .add(canonicalForm(value.title))
        .add(canonicalForm(value.artist))
        .add(value.isPlaying)
        .add(canonicalForm(value.artworkID))
        .result();
}

} // namespace vostrel
