#pragma once

#include "server/NowPlaying.h"
#include "server/RecentFolder.h"

#include <QList>

#include <optional>

namespace vostrel {

// The data live keys show. Any difference in any field makes a new state
// that devices are told about.
struct LiveState
{
    std::optional<NowPlaying> nowPlaying;
    // Output volume from 0 to 1; absent while it cannot be read.
    std::optional<double> volume;
    bool isMuted = false;
    // Present only while the served app profile tracks recent folders; an
    // absent list differs from an empty one.
    std::optional<QList<RecentFolder>> recentFolders;
    // Present, and true, only while recent folders need an access grant.
    std::optional<bool> recentFoldersNeedAccess;

    // Volumes compare as numbers: 0 equals -0, and a NaN equals nothing.
    bool operator==(const LiveState&) const = default;

    static LiveState fromJson(const JsonReader& reader);
    // Throws EncodingError for a volume that is not finite.
    QJsonObject toJson() const;
};

size_t qHash(const LiveState& value, size_t seed = 0) noexcept;

} // namespace vostrel
