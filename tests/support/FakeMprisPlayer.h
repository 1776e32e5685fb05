#pragma once

// A media player for tests: it owns an "org.mpris.MediaPlayer2.<name>" bus
// name on a connection of its own and serves the
// org.mpris.MediaPlayer2.Player properties PlaybackStatus and Metadata, with
// PropertiesChanged signals the way players send them (each change carries
// only what changed, or names it as invalidated).

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace vostrel::test {

class FakeMprisPlayer;
class PrivateBus;

class FakeMprisPlayerAdaptor final : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(QVariantMap Metadata READ metadata)

public:
    explicit FakeMprisPlayerAdaptor(FakeMprisPlayer* player);
    QString playbackStatus() const;
    QVariantMap metadata() const;

private:
    FakeMprisPlayer* m_player;
};

class FakeMprisPlayer final : public QObject
{
    Q_OBJECT

public:
    // Joins the bus as "org.mpris.MediaPlayer2." + `name`.
    FakeMprisPlayer(const PrivateBus& bus, const QString& name, QObject* parent = nullptr);
    ~FakeMprisPlayer() override;

    bool isConnected() const;
    QString busName() const { return m_busName; }
    QString uniqueName() const;

    // Each sends one PropertiesChanged with only that property.
    void setStatus(const QString& status);
    void setMetadata(const QVariantMap& metadata);
    void setTrack(const QString& title, const QStringList& artists, const QString& artUrl = {});
    // Status and track in one signal.
    void setAll(const QString& status, const QVariantMap& metadata);
    // Changes both without sending their values: the signal names them as
    // invalidated, so listeners must ask.
    void invalidate(const QString& status, const QVariantMap& metadata);

    // Sends one PropertiesChanged with these arguments as they stand, of
    // whatever types, as a faulty or hostile player may.
    void sendPropertiesChanged(const QVariantList& arguments);

    // Gives up the bus name but stays connected.
    void releaseName();
    // Leaves the bus altogether, as a player that quits.
    void leave();

    QString status = QStringLiteral("Stopped");
    QVariantMap metadata;

    static QVariantMap track(const QString& title, const QStringList& artists,
                             const QString& artUrl = {});

private:
    void announce(const QVariantMap& changed, const QStringList& invalidated);

    QDBusConnection m_connection;
    QString m_busName;
    bool m_connected = false;
};

} // namespace vostrel::test
