/*
 * Keeps a LiveState holding the output volume, the mute state and the track now playing, and calls
 * onChange only when that state changes. Player reports arrive through the callback given to
 * PlayerSource::start and go to updateNowPlaying, which caps the texts, decides whether the track
 * is unchanged and fetches cover art for music players. The player exports the art into a
 * temporary file only its owner can read; the file is decoded within size limits, rendered as a
 * square PNG, cached and passed to onArtwork before the track's artworkID is set. Callbacks hold a
 * weak_ptr to m_self, so a reply that arrives after destruction does nothing beyond removing its
 * temporary file.
 */
#include "services/LiveMonitor.h"

#include "model/CanonicalText.h"
#include "services/AudioControl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QUuid>

#include <cmath>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace vostrel {

namespace {

// Player states are compared with these texts: "Stopped" clears the track and "Playing" sets its
// playing flag.
const QString playing = u"Playing"_s;
const QString stopped = u"Stopped"_s;

// Cuts a text without splitting a surrogate pair.
QString capped(const QString& text)
{
    // If the last kept character would be a high surrogate, the cut moves one place earlier, so
    // the pair is dropped whole rather than split.
    if (text.size() <= LiveMonitor::maxTextLength)
        return text;
    qsizetype end = LiveMonitor::maxTextLength;
    if (text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end);
}

// A new file of its own for the exported picture, created exclusively and
// readable by its owner alone; empty when it cannot be made.
QString createArtworkFile()
{
    // A random UUID in the name makes a clash with an existing file unlikely, and O_EXCL below
    // still refuses one if it happens.
    const QString path = QDir::tempPath() + u"/vostrel-artwork-"_s +
                         QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // O_EXCL and O_NOFOLLOW refuse an existing file or symlink at the path, and mode 0600 leaves
    // the file to its owner. The descriptor is closed at once: only the path is handed to the
    // player.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return {};
    ::close(fd);
    return path;
}

QImage loadArtwork(const QString& path)
{
    const QFileInfo info(path);
    // Paths that are not regular files, and files larger than maxArtworkFileBytes, are skipped
    // before anything is read.
    if (!info.isFile() || info.size() > LiveMonitor::maxArtworkFileBytes)
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return LiveMonitor::decodeArtwork(&file);
}

} // namespace

// Hashes the UTF-8 bytes of the text with one xor and one multiply per byte into 64 bits, written
// in lowercase hex, so equal texts always give equal ids.
QString artworkKeyHash(const QString& text)
{
    quint64 hash = 0xcbf29ce484222325ULL;
    for (const char byte : text.toUtf8()) {
        hash ^= quint8(byte);
        hash *= 0x100000001b3ULL;
    }
    return QString::number(hash, 16);
}

QImage LiveMonitor::decodeArtwork(QIODevice* device)
{
    QImageReader reader(device);
    // With the allocation limit, the reader refuses an image whose decoded size would exceed
    // maxArtworkDecodeMegabytes instead of allocating it.
    reader.setAllocationLimit(maxArtworkDecodeMegabytes);
    return reader.read();
}

double liveVolume(float deviceVolume)
{
    // Rounds to two decimals, so 0.6789 gives 0.68 and small movements of the device level do not
    // count as a state change.
    return std::round(double(deviceVolume) * 100.0) / 100.0;
}

// m_self is a shared cell pointing back at this object. Callbacks keep weak pointers to it, and
// those expire when the monitor is destroyed.
LiveMonitor::LiveMonitor(PlayerSource& players, const AudioControl& audio)
    : m_players(players), m_audio(audio), m_artwork(artworkCacheSize),
      m_self(std::make_shared<LiveMonitor*>(this))
{}

LiveMonitor::~LiveMonitor()
{
    // Removes the temporary files of exports that are still pending.
    for (const QString& path : std::as_const(m_exportFiles))
        QFile::remove(path);
}

void LiveMonitor::start()
{
    // Only the first call starts the player source; later calls do nothing.
    if (m_started)
        return;
    m_started = true;
    m_players.start([weak = std::weak_ptr(m_self)](const PlayerSource::Report& report) {
        if (const auto self = weak.lock())
            (*self)->handleReport(report);
    });
    // Volume and mute are read here, and after that only when refreshAudio is called again.
    refreshAudio();
}

void LiveMonitor::refreshAudio()
{
    LiveState next = m_state;
    const std::optional<float> volume = m_audio.volume(false);
    next.volume = volume ? std::optional<double>(liveVolume(*volume)) : std::nullopt;
    // A mute state that cannot be read counts as not muted.
    next.isMuted = m_audio.isMuted(false).value_or(false);
    applyState(next);
}

void LiveMonitor::applyState(const LiveState& next)
{
    // Equal states are not reported, so onChange sees only real changes.
    if (next == m_state)
        return;
    m_state = next;
    if (onChange)
        onChange(m_state);
}

std::optional<QByteArray> LiveMonitor::artwork(const QString& id) const
{
    return m_artwork.value(id);
}

void LiveMonitor::handleReport(const PlayerSource::Report& report)
{
    updateNowPlaying(report.title, report.artist, report.state, report.player, report.kind,
                     report.artworkChanged);
}

void LiveMonitor::updateNowPlaying(std::optional<QString> title, std::optional<QString> artist,
                                   const std::optional<QString>& playerState, const QString& source,
                                   PlayerSource::Kind kind, bool artworkChanged)
{
    // A stopped player, or a report without a title, clears the track.
    if (playerState == stopped || !title) {
        // Another player stopping does not end the track that is shown.
        if (m_state.nowPlaying && m_currentSource != source)
            return;
        LiveState next = m_state;
        next.nowPlaying.reset();
        m_currentSource.reset();
        applyState(next);
        return;
    }

    // Title and artist are capped before the comparison, so a long title still matches the capped
    // one already shown.
    const QString shownTitle = capped(*title);
    const QString shownArtist = capped(artist.value_or(QString()));
    const std::optional<NowPlaying>& current = m_state.nowPlaying;
    // Only when the canonical texts match is the track treated as unchanged and its artwork id
    // kept.
    const bool sameTrack = current && isCanonicallyEqual(current->title, shownTitle) &&
                           isCanonicallyEqual(current->artist, shownArtist);

    LiveState next = m_state;
    next.nowPlaying = NowPlaying{shownTitle, shownArtist, playerState == playing,
                                 sameTrack ? current->artworkID : std::nullopt};
    // The player of the latest report with a title becomes the current one, so only a stop from
    // that player clears the track.
    m_currentSource = source;
    const bool hasArtwork = next.nowPlaying->artworkID.has_value();
    applyState(next);

    // Art is fetched only for music players.
    if (kind != PlayerSource::Kind::music)
        return;
    // Players may name the cover after the track: ask again while none is shown.
    if (!sameTrack || (artworkChanged && !hasArtwork))
        fetchArtwork(shownTitle, shownArtist, source);
}

void LiveMonitor::primeNowPlaying()
{
    // The player is asked only when no track is shown and a music player exists.
    if (m_state.nowPlaying || !m_players.hasMusicPlayer())
        return;
    m_players.queryMusicTrack(
        [weak = std::weak_ptr(m_self)](std::optional<PlayerSource::TrackAnswer> answer) {
            const auto self = weak.lock();
            if (!self || !answer)
                return;
            // The answer is expected as title, artist and state on three lines; fewer lines or an
            // empty title change nothing. A state of "playing" maps to Playing, and any other
            // state maps to Paused.
            const QStringList lines = answer->text.split(u'\n');
            if (lines.size() <= 2 || lines.first().isEmpty())
                return;
            (*self)->updateNowPlaying(lines.at(0), lines.at(1),
                                      lines.at(2) == u"playing" ? playing : u"Paused"_s,
                                      answer->player, PlayerSource::Kind::music, false);
        });
}

void LiveMonitor::fetchArtwork(const QString& title, const QString& artist, const QString& source)
{
    // Nothing is fetched unless now-playing is wanted and a music player exists.
    if (!m_wantsNowPlaying || !m_players.hasMusicPlayer())
        return;
    // Title and artist are joined by character 0x1F before hashing, so ("ab", "c") and ("a", "bc")
    // get different ids.
    const QString id = u"artwork:"_s + artworkKeyHash(title + QChar(0x1F) + artist);
    // A cached picture is reused and marked as just used, with no new export.
    if (m_artwork.contains(id)) {
        m_artwork.touch(id);
        setArtworkID(id, title);
        return;
    }
    const QString path = createArtworkFile();
    if (path.isEmpty())
        return;
    // The path is recorded so that the destructor removes the file if the export never finishes.
    m_exportFiles.insert(path);
    m_players.exportArtwork(
        source, path,
        [weak = std::weak_ptr(m_self), id, title, path](const std::optional<QString>& answer) {
            // If the monitor is gone, the file is removed here, since nothing else will remove it.
            if (const auto self = weak.lock())
                (*self)->finishArtwork(answer, id, title, path);
            else
                QFile::remove(path);
        });
}

void LiveMonitor::finishArtwork(const std::optional<QString>& answer, const QString& id,
                                const QString& title, const QString& path)
{
    std::optional<QByteArray> png;
    // The file is read only when the answer is "ok"; any other answer leaves png empty.
    if (answer == u"ok")
        png = renderSquarePNG(loadArtwork(path), artworkSide);
    // The file is removed whatever the outcome.
    QFile::remove(path);
    m_exportFiles.remove(path);
    if (!png)
        return;
    // The picture currently shown is passed as shown, so adding the new one never evicts it.
    const std::optional<QString> shown =
        m_state.nowPlaying ? m_state.nowPlaying->artworkID : std::nullopt;
    m_artwork.insert(id, *png, shown);
    // onArtwork is called before setArtworkID, so listeners have the picture before the state
    // names its id.
    if (onArtwork)
        onArtwork(id, *png);
    setArtworkID(id, title);
}

void LiveMonitor::setArtworkID(const QString& id, const QString& title)
{
    // The track may have changed during the export, so the id is set only if the shown title still
    // matches.
    if (!m_state.nowPlaying || !isCanonicallyEqual(m_state.nowPlaying->title, title))
        return;
    LiveState next = m_state;
    next.nowPlaying->artworkID = id;
    applyState(next);
}

} // namespace vostrel
