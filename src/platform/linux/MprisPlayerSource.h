#pragma once

// The players of the session bus that speak MPRIS
// (org.mpris.MediaPlayer2.*). Each player is known by its connection's unique
// name; a player that owns "org.mpris.MediaPlayer2.spotify" (or one of its
// ".instance" names) is Spotify, every other player is the music player.
//
// A player announces changes of its org.mpris.MediaPlayer2.Player properties
// one part at a time (the playback status in one signal, the metadata in
// another); the parts are merged per player, and a report goes out only when
// the merged title, artist or state changed, or when the cover art changed
// for the same track.

#include "platform/PlayerSource.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

class QDBusMessage;
class QDBusServiceWatcher;

namespace vostrel {

class MprisPlayerSource final : public QObject, public PlayerSource
{
    Q_OBJECT

public:
    // Cover art files larger than this are not read.
    static constexpr qint64 maxArtworkBytes = 16 * 1024 * 1024;

    explicit MprisPlayerSource(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                               QObject* parent = nullptr);
    ~MprisPlayerSource() override;

    void start(ReportHandler onReport) override;
    bool hasMusicPlayer() const override;
    void queryMusicTrack(TrackHandler done) override;
    void exportArtwork(const QString& player, const QString& path, ExportHandler done) override;

    // What one message of a player says about its
    // org.mpris.MediaPlayer2.Player properties, read from the values as QtDBus
    // hands them over: the playback status and the track, each only when the
    // message names it (a value of another type reads as absent), and the
    // properties of interest it names as changed without giving their values.
    struct PropertyChange
    {
        bool hasStatus = false;
        std::optional<QString> status;
        bool hasTrack = false;
        std::optional<QString> title;
        std::optional<QString> artist;
        QString artUrl;
        QStringList invalidated;

        bool operator==(const PropertyChange&) const = default;
    };
    // A dictionary of properties: the answer to GetAll.
    static PropertyChange readProperties(const QVariant& properties);
    // One property: the answer to Get.
    static PropertyChange readProperty(const QString& name, const QVariant& value);
    // The arguments of a PropertiesChanged signal; nothing when they are not
    // about the player interface.
    static std::optional<PropertyChange> readPropertiesChanged(const QVariantList& arguments);

    // The bytes of a cover art file named by a player: only a regular local
    // file (a "file:" URL) of at most `maxBytes`; nothing for anything else,
    // remote addresses included.
    static std::optional<QByteArray> readArtwork(const QString& artUrl, qint64 maxBytes);

private Q_SLOTS:
    void ownerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);
    void propertiesChanged(const QDBusMessage& message);

private:
    struct Player
    {
        QStringList names;
        std::optional<QString> status;
        std::optional<QString> title;
        std::optional<QString> artist;
        QString artUrl;
        // When the player last changed, to prefer the most recent one.
        quint64 changed = 0;
        std::optional<Report> reported;
        QString reportedArtUrl;
    };

    void addName(const QString& name, const QString& owner);
    void removeName(const QString& name, const QString& owner);
    void fetch(const QString& owner, const QString& property);
    void apply(const QString& owner, const PropertyChange& change);
    void report(const QString& owner);
    Kind kindOf(const Player& player) const;
    QString musicPlayer() const;

    QDBusConnection m_bus;
    QDBusServiceWatcher* m_watcher = nullptr;
    ReportHandler m_onReport;
    // Unique connection name -> player.
    QHash<QString, Player> m_players;
    quint64 m_changes = 0;
};

} // namespace vostrel
