#pragma once

// The media players of the user's session: what they report while they play,
// and the two questions the live monitor asks of the music player (its
// current track, and the cover art of the track it shows).
//
// Spotify is its own source; every other player counts as the music player.

#include <QString>

#include <functional>
#include <optional>

namespace vostrel {

class PlayerSource
{
public:
    enum class Kind
    {
        music,
        spotify,
    };

    // One player's state after a change. A text that the player did not give
    // as text is absent.
    struct Report
    {
        // Names the player for as long as it runs.
        QString player;
        Kind kind = Kind::music;
        std::optional<QString> title;
        std::optional<QString> artist;
        // "Playing", "Paused" or "Stopped".
        std::optional<QString> state;
        // The player named new cover art for the track it already reported.
        bool artworkChanged = false;

        bool operator==(const Report&) const = default;
    };

    // The answer to the current-track question: the player asked, and its
    // answer text. The text is empty while the player is stopped; otherwise
    // title, artist and state ("playing" or "paused") on three lines.
    struct TrackAnswer
    {
        QString player;
        QString text;
    };

    using ReportHandler = std::function<void(const Report&)>;
    // Nothing when the question could not be answered.
    using TrackHandler = std::function<void(std::optional<TrackAnswer>)>;
    // "ok" when the artwork was written, "none" when the track has none;
    // nothing when the export failed.
    using ExportHandler = std::function<void(std::optional<QString>)>;

    virtual ~PlayerSource() = default;

    // Starts listening; every later change of a player, its arrival and its
    // departure reach `onReport`, on the main thread. Called once.
    virtual void start(ReportHandler onReport) = 0;

    // Whether a music player (any player but Spotify) is running.
    virtual bool hasMusicPlayer() const = 0;

    // Asks the music player for its current track. The answer always comes
    // later, never from inside the call.
    virtual void queryMusicTrack(TrackHandler done) = 0;

    // Writes the cover art of `player`'s current track into the existing file
    // at `path`, replacing its contents. The answer always comes later.
    virtual void exportArtwork(const QString& player, const QString& path, ExportHandler done) = 0;
};

} // namespace vostrel
