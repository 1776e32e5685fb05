/*
 * Follows MPRIS media players on a D-Bus connection and reports their playback state and track to
 * the handler given to start(). A service watcher over the player namespace, plus one ListNames
 * and GetNameOwner pass at start, feed addName and removeName, which key players by unique bus
 * owner so a process holding several names counts once. A new owner gets a GetAll of the Player
 * interface; PropertiesChanged signals and Get calls for invalidated properties pass through
 * readProperties into apply, which updates the Player and calls report, which drops reports equal
 * to the last one. queryMusicTrack and exportArtwork answer later through deliverLater from the
 * state kept in m_players.
 */
#include "platform/linux/MprisPlayerSource.h"

#include "platform/DeliverLater.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QFile>
#include <QScopeGuard>
#include <QUrl>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace vostrel {

namespace {

const QString playerPrefix = u"org.mpris.MediaPlayer2."_s;
const QString spotifyName = u"org.mpris.MediaPlayer2.spotify"_s;
const QString objectPath = u"/org/mpris/MediaPlayer2"_s;
const QString playerInterface = u"org.mpris.MediaPlayer2.Player"_s;
const QString propertiesInterface = u"org.freedesktop.DBus.Properties"_s;
const QString playbackStatus = u"PlaybackStatus"_s;
const QString metadata = u"Metadata"_s;

// Peels one QDBusVariant layer so callers see the value that was sent; other values pass through.
QVariant unwrap(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<QDBusVariant>())
        return value.value<QDBusVariant>().variant();
    return value;
}

// QtDBus reads a container as whatever type it is asked for and crashes when
// that is not the type sent: only a container of exactly `signature` is read.
bool isContainerOf(const QDBusArgument& argument, QStringView signature)
{
    return argument.currentSignature() == signature;
}

// An a{sv} reaches here either already read as a QVariantMap or as an unread QDBusArgument; any
// other value gives an empty map.
QVariantMap mapOf(const QVariant& wrapped)
{
    const QVariant value = unwrap(wrapped);
    if (value.userType() == qMetaTypeId<QDBusArgument>()) {
        const QDBusArgument argument = value.value<QDBusArgument>();
        if (argument.currentType() != QDBusArgument::MapType || !isContainerOf(argument, u"a{sv}"))
            return {};
        return qdbus_cast<QVariantMap>(argument);
    }
    if (value.userType() == QMetaType::QVariantMap)
        return value.toMap();
    return {};
}

// One line of text: a line break inside a title would split the answer text.
QString oneLine(QString text)
{
    // Each CR and LF becomes one space, so "A\r\nB" turns into "A  B".
    for (QChar& c : text) {
        if (c == u'\n' || c == u'\r')
            c = u' ';
    }
    return text;
}

// No value, rather than an empty string, when the value is not a string, so callers can tell a
// wrong type apart from empty text.
std::optional<QString> textOf(const QVariant& wrapped)
{
    const QVariant value = unwrap(wrapped);
    if (value.userType() != QMetaType::QString)
        return std::nullopt;
    return oneLine(value.toString());
}

// xesam:artist is a list of names; some players send a single string.
std::optional<QString> artistOf(const QVariant& wrapped)
{
    const QVariant value = unwrap(wrapped);
    if (value.userType() == QMetaType::QString)
        return oneLine(value.toString());
    QStringList names;
    if (value.userType() == QMetaType::QStringList) {
        names = value.toStringList();
    } else if (value.userType() == qMetaTypeId<QDBusArgument>()) {
        const QDBusArgument argument = value.value<QDBusArgument>();
        if (argument.currentType() != QDBusArgument::ArrayType || !isContainerOf(argument, u"as"))
            return std::nullopt;
        names = qdbus_cast<QStringList>(argument);
    } else {
        return std::nullopt;
    }
    if (names.isEmpty())
        return std::nullopt;
    return oneLine(names.join(u", "_s));
}

bool isSpotifyName(const QString& name)
{
    // The exact Spotify name, or that name followed by a dot and more.
    return name == spotifyName || name.startsWith(spotifyName + u'.');
}

} // namespace

MprisPlayerSource::MprisPlayerSource(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), m_bus(bus)
{}

MprisPlayerSource::~MprisPlayerSource() = default;

void MprisPlayerSource::start(ReportHandler onReport)
{
    // Only the first call sets things up; later calls, and their handlers, are ignored.
    if (m_watcher)
        return;
    m_onReport = std::move(onReport);

    // "org.mpris.MediaPlayer2*" watches every name in the namespace.
    m_watcher = new QDBusServiceWatcher(u"org.mpris.MediaPlayer2*"_s, m_bus,
                                        QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            &MprisPlayerSource::ownerChanged);
    // Any sender, the MPRIS object path, and PropertiesChanged whose first argument is the Player
    // interface; propertiesChanged then ignores senders that are not known players.
    m_bus.connect(QString(), objectPath, propertiesInterface, u"PropertiesChanged"_s,
                  {playerInterface}, QString(), this, SLOT(propertiesChanged(QDBusMessage)));

    // The players that run already.
    const QDBusMessage list =
        QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                       u"org.freedesktop.DBus"_s, u"ListNames"_s);
    // Asynchronous so start() returns at once; a player that also shows up through the watcher
    // meanwhile is added twice, which addName ignores.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(list), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QStringList> names = *w;
        if (names.isError())
            return;
        for (const QString& name : names.value()) {
            if (!name.startsWith(playerPrefix))
                continue;
            QDBusMessage ask = QDBusMessage::createMethodCall(
                u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s, u"org.freedesktop.DBus"_s,
                u"GetNameOwner"_s);
            ask << name;
            // Asks each name's unique owner, since players are keyed by owner and signals carry
            // the owner as sender.
            auto* owner = new QDBusPendingCallWatcher(m_bus.asyncCall(ask), this);
            connect(owner, &QDBusPendingCallWatcher::finished, this,
                    [this, name](QDBusPendingCallWatcher* o) {
                        o->deleteLater();
                        const QDBusPendingReply<QString> reply = *o;
                        if (!reply.isError())
                            addName(name, reply.value());
                    });
        }
    });
}

void MprisPlayerSource::ownerChanged(const QString& name, const QString& oldOwner,
                                     const QString& newOwner)
{
    // A name handed from one process to another arrives as one change: removal from the old owner,
    // then addition to the new one.
    if (!oldOwner.isEmpty())
        removeName(name, oldOwner);
    if (!newOwner.isEmpty())
        addName(name, newOwner);
}

void MprisPlayerSource::addName(const QString& name, const QString& owner)
{
    if (!name.startsWith(playerPrefix) || owner.isEmpty())
        return;
    // Read before operator[] creates the entry, so only a new owner triggers GetAll; more names of
    // a known owner do not.
    const bool known = m_players.contains(owner);
    Player& player = m_players[owner];
    if (player.names.contains(name))
        return;
    player.names.append(name);
    if (!known)
        fetch(owner, QString());
}

void MprisPlayerSource::removeName(const QString& name, const QString& owner)
{
    const auto it = m_players.find(owner);
    if (it == m_players.end())
        return;
    // The player stays while any of its names remains.
    it->names.removeAll(name);
    if (!it->names.isEmpty())
        return;
    // The player left the bus: whatever it showed has stopped.
    const std::optional<Report> last = it->reported;
    const Kind kind = kindOf(*it);
    m_players.erase(it);
    // A Stopped report with no title or artist goes out only if the last report showed a title and
    // was not already Stopped.
    const bool showed = last && last->title && last->state != u"Stopped";
    if (showed && m_onReport)
        m_onReport(Report{owner, kind, std::nullopt, std::nullopt, u"Stopped"_s, false});
}

// Reads one property of the player, or all of them when `property` is empty.
void MprisPlayerSource::fetch(const QString& owner, const QString& property)
{
    // GetAll takes the interface; Get takes the interface and the property name.
    QDBusMessage call = QDBusMessage::createMethodCall(owner, objectPath, propertiesInterface,
                                                       property.isEmpty() ? u"GetAll"_s : u"Get"_s);
    call << playerInterface;
    if (!property.isEmpty())
        call << property;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, owner, property](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                const QDBusMessage reply = w->reply();
                // Errors and empty replies are ignored, leaving the player's state as it was.
                if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
                    return;
                const QVariant value = reply.arguments().constFirst();
                apply(owner,
                      property.isEmpty() ? readProperties(value) : readProperty(property, value));
            });
}

void MprisPlayerSource::propertiesChanged(const QDBusMessage& message)
{
    // For a signal this is the sender's unique name, which is the key of m_players.
    const QString owner = message.service();
    if (!m_players.contains(owner))
        return;
    const std::optional<PropertyChange> change = readPropertiesChanged(message.arguments());
    if (!change)
        return;
    // Changed values apply now; invalidated ones follow when their Get replies arrive.
    apply(owner, *change);
    for (const QString& name : change->invalidated)
        fetch(owner, name);
}

MprisPlayerSource::PropertyChange MprisPlayerSource::readProperties(const QVariant& properties)
{
    const QVariantMap map = mapOf(properties);
    PropertyChange change;
    // hasStatus and hasTrack record presence, so an absent key keeps the old value while a present
    // one of the wrong type clears it.
    if (map.contains(playbackStatus)) {
        change.hasStatus = true;
        change.status = textOf(map.value(playbackStatus));
    }
    if (map.contains(metadata)) {
        // Metadata replaces title, artist and art URL together; a missing art URL becomes empty.
        const QVariantMap track = mapOf(map.value(metadata));
        change.hasTrack = true;
        change.title = textOf(track.value(u"xesam:title"_s));
        change.artist = artistOf(track.value(u"xesam:artist"_s));
        change.artUrl = textOf(track.value(u"mpris:artUrl"_s)).value_or(QString());
    }
    return change;
}

MprisPlayerSource::PropertyChange MprisPlayerSource::readProperty(const QString& name,
                                                                  const QVariant& value)
{
    // Wraps the single value in a map under its name, so a Get reply runs through the same path as
    // GetAll.
    return readProperties(QVariantMap{{name, unwrap(value)}});
}

std::optional<MprisPlayerSource::PropertyChange>
MprisPlayerSource::readPropertiesChanged(const QVariantList& arguments)
{
    // Arguments are the interface name, the changed a{sv} and, optionally, the invalidated names
    // as "as".
    if (arguments.size() < 2 || unwrap(arguments.at(0)).toString() != playerInterface)
        return std::nullopt;
    PropertyChange change = readProperties(arguments.at(1));
    if (arguments.size() < 3)
        return change;
    const QVariant invalidated = unwrap(arguments.at(2));
    QStringList names;
    if (invalidated.userType() == QMetaType::QStringList) {
        names = invalidated.toStringList();
    } else if (invalidated.userType() == qMetaTypeId<QDBusArgument>()) {
        const QDBusArgument argument = invalidated.value<QDBusArgument>();
        if (argument.currentType() == QDBusArgument::ArrayType && isContainerOf(argument, u"as"))
            names = qdbus_cast<QStringList>(argument);
    }
    for (const QString& name : std::as_const(names)) {
        // Only the two properties this source keeps are fetched again.
        if (name == playbackStatus || name == metadata)
            change.invalidated.append(name);
    }
    return change;
}

void MprisPlayerSource::apply(const QString& owner, const PropertyChange& change)
{
    const auto it = m_players.find(owner);
    if (it == m_players.end())
        return;
    Player& player = *it;
    if (change.hasStatus)
        player.status = change.status;
    if (change.hasTrack) {
        player.title = change.title;
        player.artist = change.artist;
        player.artUrl = change.artUrl;
    }
    // A change naming neither property leaves the change stamp alone and reports nothing.
    if (!change.hasStatus && !change.hasTrack)
        return;
    // The counter orders changes across players for musicPlayer's tie-break.
    player.changed = ++m_changes;
    report(owner);
}

void MprisPlayerSource::report(const QString& owner)
{
    Player& player = m_players[owner];
    Report next{owner, kindOf(player), player.title, player.artist, player.status, false};
    // Artwork counts as changed only when title and artist stay the same, a title exists, and the
    // art URL is non-empty and differs from the last reported one.
    if (player.reported && player.reported->title == next.title &&
        player.reported->artist == next.artist && next.title &&
        player.reportedArtUrl != player.artUrl && !player.artUrl.isEmpty())
        next.artworkChanged = true;
    Report previous = player.reported.value_or(Report{});
    // The old report's flag is reset before comparing, so an earlier artwork change alone does not
    // make an otherwise equal report differ.
    previous.artworkChanged = false;
    if (player.reported && previous == next)
        return;
    player.reported = next;
    // Updated only when a report goes out, so the next comparison is against what listeners last
    // saw.
    player.reportedArtUrl = player.artUrl;
    if (m_onReport)
        m_onReport(next);
}

PlayerSource::Kind MprisPlayerSource::kindOf(const Player& player) const
{
    // Spotify when any of the player's names is a Spotify name, music otherwise.
    for (const QString& name : player.names) {
        if (isSpotifyName(name))
            return Kind::spotify;
    }
    return Kind::music;
}

bool MprisPlayerSource::hasMusicPlayer() const
{
    for (const Player& player : m_players) {
        if (kindOf(player) == Kind::music)
            return true;
    }
    return false;
}

// The music player to ask: a playing one before a paused one before any
// other, and among those the one that changed last.
QString MprisPlayerSource::musicPlayer() const
{
    // Example: A Paused with stamp 5 and B Playing with stamp 3 give B; two Playing players with
    // stamps 3 and 7 give the one with 7. Empty when no music player exists.
    const auto rank = [](const Player& player) {
        if (player.status == u"Playing")
            return 2;
        if (player.status == u"Paused")
            return 1;
        return 0;
    };
    QString best;
    for (auto it = m_players.constBegin(); it != m_players.constEnd(); ++it) {
        if (kindOf(*it) != Kind::music)
            continue;
        if (best.isEmpty()) {
            best = it.key();
            continue;
        }
        const Player& current = m_players[best];
        if (rank(*it) > rank(current) ||
            (rank(*it) == rank(current) && it->changed > current.changed))
            best = it.key();
    }
    return best;
}

void MprisPlayerSource::queryMusicTrack(TrackHandler done)
{
    std::optional<TrackAnswer> answer;
    const QString owner = musicPlayer();
    if (!owner.isEmpty()) {
        const Player& player = m_players[owner];
        // A player neither playing nor paused answers with empty text; a playing or paused one
        // without a title gives no answer.
        if (player.status != u"Playing" && player.status != u"Paused") {
            answer = TrackAnswer{owner, QString()};
        } else if (player.title) {
            const QString state = player.status == u"Playing" ? u"playing"_s : u"paused"_s;
            // Example: "Song\nBand\nplaying"; a missing artist leaves the middle line empty.
            answer = TrackAnswer{owner, *player.title + u'\n' + player.artist.value_or(QString()) +
                                            u'\n' + state};
        }
    }
    deliverLater(this, [done = std::move(done), answer = std::move(answer)] { done(answer); });
}

void MprisPlayerSource::exportArtwork(const QString& player, const QString& path,
                                      ExportHandler done)
{
    // Deferred, and the player is looked up again by owner at that time, as it may have left the
    // bus.
    deliverLater(this, [this, player, path, done = std::move(done)] {
        const auto it = m_players.constFind(player);
        if (it == m_players.constEnd()) {
            done(std::nullopt);
            return;
        }
        const std::optional<QByteArray> bytes = readArtwork(it->artUrl, maxArtworkBytes);
        if (!bytes) {
            // "none" means the player is known but no artwork could be read; no value means an
            // unknown player or a file that was not fully written.
            done(u"none"_s);
            return;
        }
        // The file exists already and belongs to the caller: open it as it is,
        // never through a link, and never create one in its place.
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            done(std::nullopt);
            return;
        }
        qsizetype written = 0;
        // Retries on EINTR and stops on any other error or a zero write; a partial write then
        // reports failure.
        while (written < bytes->size()) {
            const ssize_t n = ::write(fd, bytes->constData() + written, bytes->size() - written);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            written += n;
        }
        const bool closed = ::close(fd) == 0;
        done(written == bytes->size() && closed ? std::optional<QString>(u"ok"_s) : std::nullopt);
    });
}

std::optional<QByteArray> MprisPlayerSource::readArtwork(const QString& artUrl, qint64 maxBytes)
{
    const QUrl url(artUrl, QUrl::StrictMode);
    // Only file URLs without a host; StrictMode rejects malformed ones.
    if (!url.isValid() || !url.isLocalFile() || !url.host().isEmpty())
        return std::nullopt;
    const QByteArray path = QFile::encodeName(url.toLocalFile());
    // Only a regular file is opened at all: any app on the session bus may
    // claim to be a player, sandboxed ones included, and opening a device
    // has effects of its own. Non-blocking, so that a pipe put in the file's
    // place meanwhile cannot stall the open either.
    struct stat named = {};
    if (::stat(path.constData(), &named) != 0 || !S_ISREG(named.st_mode))
        return std::nullopt;
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    struct stat info = {};
    // Checked again on the opened descriptor, because the path may name another file than the one
    // stat saw; files above maxBytes are refused.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > maxBytes)
        return std::nullopt;
    QByteArray bytes;
    // Sized from fstat, then filled until full or end of file, retrying reads interrupted by
    // signals.
    bytes.resize(qsizetype(info.st_size));
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        got += n;
    }
    // A file that shrank while it was read gives what it held.
    bytes.truncate(got);
    // An empty file counts as no artwork.
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

} // namespace vostrel
