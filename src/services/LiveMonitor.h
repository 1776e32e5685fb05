#pragma once

// Keeps the live state that live keys on the devices show: the track playing
// with its cover art, the output volume and mute state, and the recent
// folders that the server copies in. Every change of the state is reported
// through `onChange`; every newly rendered cover through `onArtwork`.
//
// The players report their tracks through a PlayerSource. Cover art is
// exported only for the music player (never Spotify) and only while a served
// profile shows the track (`setWantsNowPlaying`); each picture is scaled to
// 256 x 256 PNG (renderSquarePNG) and cached in memory under an id made from
// title and artist.

#include "model/KeyPictureStore.h"
#include "platform/PlayerSource.h"
#include "server/LiveState.h"
#include "services/ArtworkCache.h"

#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vostrel {

class AudioControl;

// The lowercase hexadecimal form, without leading zeros, of the 64-bit
// FNV-1a hash of the text's UTF-8 bytes.
QString artworkKeyHash(const QString& text);

// A device volume as the live state holds it: to two decimals, halves away
// from zero.
double liveVolume(float deviceVolume);

class LiveMonitor
{
public:
    static constexpr int artworkSide = 256;
    // Pictures kept in memory at most (besides the one shown).
    static constexpr qsizetype artworkCacheSize = 32;
    // Exported cover art files larger than this are not decoded.
    static constexpr qint64 maxArtworkFileBytes = 16 * 1024 * 1024;
    // Decoded pictures may take this many megabytes at most.
    static constexpr int maxArtworkDecodeMegabytes = 64;
    // Longer titles and artists are cut to this many characters.
    static constexpr qsizetype maxTextLength = 256;

    // Decodes cover art as a player exported it: any picture format Qt reads,
    // within maxArtworkDecodeMegabytes; a null image for anything else.
    static QImage decodeArtwork(QIODevice* device);

    LiveMonitor(PlayerSource& players, const AudioControl& audio);
    ~LiveMonitor();
    LiveMonitor(const LiveMonitor&) = delete;
    LiveMonitor& operator=(const LiveMonitor&) = delete;

    // Raised with the new state each time applyState stores a changed one.
    std::function<void(const LiveState&)> onChange;
    // Raised with (artwork id, PNG) each time a newly rendered picture is cached.
    std::function<void(const QString&, const QByteArray&)> onArtwork;

    // Starts listening to the players and reads volume and mute. Called once,
    // after the callbacks are installed.
    void start();

    // Stores the state and raises onChange when it differs from the current one.
    void applyState(const LiveState& next);

    // Copies the output volume and mute state into the live state.
    void refreshAudio();

    // Asks the music player for its track when none is known.
    void primeNowPlaying();

    const LiveState& state() const { return m_state; }
    // The cached picture of an artwork id.
    std::optional<QByteArray> artwork(const QString& id) const;

    // True while the served profile shows the playing track; while false no
    // cover art is exported.
    bool wantsNowPlaying() const { return m_wantsNowPlaying; }
    void setWantsNowPlaying(bool wants) { m_wantsNowPlaying = wants; }

    // The player whose report set the current track; nothing when no track is known.
    const std::optional<QString>& currentSource() const { return m_currentSource; }

private:
    void handleReport(const PlayerSource::Report& report);
    void updateNowPlaying(std::optional<QString> title, std::optional<QString> artist,
                          const std::optional<QString>& playerState, const QString& source,
                          PlayerSource::Kind kind, bool artworkChanged);
    void fetchArtwork(const QString& title, const QString& artist, const QString& source);
    void finishArtwork(const std::optional<QString>& answer, const QString& id,
                       const QString& title, const QString& path);
    void setArtworkID(const QString& id, const QString& title);

    PlayerSource& m_players;
    const AudioControl& m_audio;
    LiveState m_state;
    ArtworkCache m_artwork;
    bool m_wantsNowPlaying = false;
    bool m_started = false;
    std::optional<QString> m_currentSource;
    // Exported picture files not yet read; removed at the latest with the monitor.
    QSet<QString> m_exportFiles;
    // Closures handed to the players hold this weakly.
    std::shared_ptr<LiveMonitor*> m_self;
};

} // namespace vostrel
