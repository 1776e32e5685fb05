/*
 * Plays an MPRIS player on a private test bus: the adaptor reads `status` and `metadata` straight
 * from the player, and each setter updates those fields and then sends one PropertiesChanged from
 * the player's own connection. `leave` ends the connection and is also run by the destructor.
 */
#include "support/FakeMprisPlayer.h"

#include "support/PrivateBus.h"

#include <QDBusMessage>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace vostrel::test {

namespace {
const QString objectPath = u"/org/mpris/MediaPlayer2"_s;
const QString playerInterface = u"org.mpris.MediaPlayer2.Player"_s;
} // namespace

FakeMprisPlayerAdaptor::FakeMprisPlayerAdaptor(FakeMprisPlayer* player)
    : QDBusAbstractAdaptor(player), m_player(player)
{}

QString FakeMprisPlayerAdaptor::playbackStatus() const
{
    // Reads the player's public fields, so a bus client asking for properties sees whatever the
    // test last stored.
    return m_player->status;
}

QVariantMap FakeMprisPlayerAdaptor::metadata() const
{
    return m_player->metadata;
}

FakeMprisPlayer::FakeMprisPlayer(const PrivateBus& bus, const QString& name, QObject* parent)
    : QObject(parent), m_connection(bus.connect(u"player-"_s + QUuid::createUuid().toString())),
      m_busName(u"org.mpris.MediaPlayer2."_s + name)
{
    new FakeMprisPlayerAdaptor(this);
    m_connected = m_connection.isConnected() &&
                  m_connection.registerObject(objectPath, this, QDBusConnection::ExportAdaptors) &&
                  m_connection.registerService(m_busName);
}

FakeMprisPlayer::~FakeMprisPlayer()
{
    leave();
}

bool FakeMprisPlayer::isConnected() const
{
    return m_connected;
}

QString FakeMprisPlayer::uniqueName() const
{
    // The unique name the bus daemon assigned to this connection, as distinct from the
    // "org.mpris.MediaPlayer2.<name>" bus name.
    return m_connection.baseService();
}

QVariantMap FakeMprisPlayer::track(const QString& title, const QStringList& artists,
                                   const QString& artUrl)
{
    QVariantMap m{{u"xesam:title"_s, title}, {u"xesam:artist"_s, artists}};
    // An empty `artUrl` leaves "mpris:artUrl" out of the map entirely, not present with an empty
    // value.
    if (!artUrl.isEmpty())
        m.insert(u"mpris:artUrl"_s, artUrl);
    return m;
}

void FakeMprisPlayer::setStatus(const QString& value)
{
    status = value;
    // The changed map holds only PlaybackStatus, and the invalidated list is empty.
    announce({{u"PlaybackStatus"_s, status}}, {});
}

void FakeMprisPlayer::setMetadata(const QVariantMap& value)
{
    metadata = value;
    announce({{u"Metadata"_s, metadata}}, {});
}

void FakeMprisPlayer::setTrack(const QString& title, const QStringList& artists,
                               const QString& artUrl)
{
    // Goes through setMetadata, so exactly one signal carrying Metadata alone is sent.
    setMetadata(track(title, artists, artUrl));
}

void FakeMprisPlayer::setAll(const QString& statusValue, const QVariantMap& metadataValue)
{
    status = statusValue;
    metadata = metadataValue;
    announce({{u"PlaybackStatus"_s, status}, {u"Metadata"_s, metadata}}, {});
}

void FakeMprisPlayer::invalidate(const QString& statusValue, const QVariantMap& metadataValue)
{
    status = statusValue;
    metadata = metadataValue;
    // The changed map is empty, so listeners learn the new values only by asking the adaptor,
    // which already returns them.
    announce({}, {u"PlaybackStatus"_s, u"Metadata"_s});
}

void FakeMprisPlayer::announce(const QVariantMap& changed, const QStringList& invalidated)
{
    // The argument order follows org.freedesktop.DBus.Properties.PropertiesChanged: interface
    // name, changed map, invalidated names.
    sendPropertiesChanged({playerInterface, changed, invalidated});
}

void FakeMprisPlayer::sendPropertiesChanged(const QVariantList& arguments)
{
    QDBusMessage signal = QDBusMessage::createSignal(
        objectPath, u"org.freedesktop.DBus.Properties"_s, u"PropertiesChanged"_s);
    signal.setArguments(arguments);
    m_connection.send(signal);
}

void FakeMprisPlayer::releaseName()
{
    m_connection.unregisterService(m_busName);
}

void FakeMprisPlayer::leave()
{
    // Repeated calls, including the destructor's call after an explicit leave, do nothing.
    if (!m_connected)
        return;
    m_connected = false;
    // The connection closes once no object refers to it any more.
    const QString name = m_connection.name();
    // The stored name is saved before the member is replaced with an unnamed connection, because
    // disconnectFromBus needs that name.
    m_connection = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(name);
}

} // namespace vostrel::test
