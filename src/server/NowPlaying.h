#pragma once

#include "model/Json.h"

#include <QString>

#include <optional>

namespace vostrel {

// The track playing now.
struct NowPlaying
{
    QString title;
    QString artist;
    bool isPlaying = false;
    // The "artwork:" icon identifier of the cover; absent until the picture is known.
    std::optional<QString> artworkID;

    bool operator==(const NowPlaying& other) const;

    static NowPlaying fromJson(const JsonReader& reader);
    QJsonObject toJson() const;
};

size_t qHash(const NowPlaying& value, size_t seed = 0) noexcept;

} // namespace vostrel
