/*
 * Runs the usbmuxd side of cable tunnels. startMonitor opens a Listen channel, and its replies
 * feed handleMonitorMessage, which adds a Tunnel for each attached USB device and drops it on
 * detach. Each tunnel goes through connectTunnel, connectReplied and startRelay in turn; failures
 * along that path, and the end of a relay, lead to scheduleRetry. Callbacks hold QPointers, and
 * each handler first checks that its channel or relay is still the one the monitor or tunnel
 * holds, so reports from replaced objects are dropped. Losing the monitor closes all tunnels and
 * schedules a restart.
 */
#include "server/UsbDeviceLink.h"

#include "server/ByteRelay.h"
#include "server/UsbMuxChannel.h"

#include <QLoggingCategory>
#include <QTcpSocket>

#include <algorithm>

namespace vostrel {

namespace {

Q_LOGGING_CATEGORY(lcUsb, "vostrel.usb")

bool isInteger(const QVariant& value)
{
    // Only a LongLong variant counts; an int or a double of the same value is rejected rather than
    // converted.
    return value.typeId() == QMetaType::LongLong;
}

bool isText(const QVariant& value)
{
    return value.typeId() == QMetaType::QString;
}

} // namespace

QByteArray makeUsbHello(const QString& macID)
{
    // The length travels in one byte, so the cap keeps it exact: a 300-byte ID sends the byte 255
    // and its first 255 bytes.
    const QByteArray id = macID.toUtf8().left(255);
    QByteArray hello;
    hello.reserve(UsbDeviceLink::helloMagic.size() + 1 + id.size());
    hello.append(UsbDeviceLink::helloMagic);
    hello.append(char(quint8(id.size())));
    hello.append(id);
    return hello;
}

// One attached device: the usbmuxd connection of the current attempt, the
// relay while bytes flow, and the pending next attempt.
struct UsbDeviceLink::Tunnel
{
    LaterPtr<UsbMuxChannel> channel;
    LaterPtr<ByteRelay> relay;
    // Goes back to firstRetryDelay only when a relay starts, so failures before that keep backing
    // off.
    std::chrono::milliseconds retryDelay = firstRetryDelay;
    std::unique_ptr<WorkScheduler::Item> retryWork;

    void close()
    {
        // The pending retry is dropped first so that no connectTunnel fires for a tunnel being
        // closed; callers have already taken the tunnel out of the table, so the channel's or
        // relay's own close reports find nothing and schedule nothing.
        retryWork.reset();
        if (channel)
            channel->cancel();
        if (relay)
            relay->close();
    }
};

UsbDeviceLink::UsbDeviceLink(QString macID, PortProvider serverPort,
                             std::shared_ptr<WorkScheduler> scheduler, QObject* parent)
    : QObject(parent), m_macID(std::move(macID)), m_serverPort(std::move(serverPort)),
      m_scheduler(std::move(scheduler))
{}

UsbDeviceLink::~UsbDeviceLink() = default;

// Null for an unknown device; every caller treats that as a closed tunnel and stops.
UsbDeviceLink::Tunnel* UsbDeviceLink::tunnel(qint64 device) const
{
    const auto it = m_tunnels.find(device);
    return it == m_tunnels.end() ? nullptr : it->second.get();
}

void UsbDeviceLink::startMonitor()
{
    // Drops any pending restart and cancels the previous monitor; if its onClose still runs,
    // monitorClosed ignores it because it is no longer m_monitor.
    m_restartWork.reset();
    if (m_monitor)
        m_monitor->cancel();
    m_monitor.reset(new UsbMuxChannel);
    const QPointer<UsbDeviceLink> self(this);
    const QPointer<UsbMuxChannel> channel(m_monitor.get());
    m_monitor->onClose = [self, channel] {
        if (self)
            self->monitorClosed(channel);
    };
    m_monitor->start();
    // Sent before the socket connects, so the channel holds the Listen request until it does.
    m_monitor->send({{QStringLiteral("MessageType"), QStringLiteral("Listen")}});
    m_monitor->read([self, channel](const std::optional<QVariantMap>& message) {
        if (self)
            self->monitorReplied(channel, message);
    });
}

void UsbDeviceLink::monitorReplied(const QPointer<UsbMuxChannel>& channel,
                                   const std::optional<QVariantMap>& message)
{
    // A reply from a monitor that has since been replaced or deleted is dropped without reading
    // further.
    if (!channel || channel != m_monitor.get())
        return;
    if (!message) {
        // A monitor that cannot read its events would never hear of a device
        // again: start it afresh instead.
        channel->cancel();
        return;
    }
    handleMonitorMessage(*message);
    // The next read is only asked for while this channel is still the monitor, so a replaced
    // monitor never keeps reading.
    if (channel != m_monitor.get())
        return;
    const QPointer<UsbDeviceLink> self(this);
    channel->read([self, channel](const std::optional<QVariantMap>& next) {
        if (self)
            self->monitorReplied(channel, next);
    });
}

void UsbDeviceLink::handleMonitorMessage(const QVariantMap& message)
{
    const QVariant type = message.value(QStringLiteral("MessageType"));
    const QVariant id = message.value(QStringLiteral("DeviceID"));
    // Messages without a text MessageType and an integer DeviceID are ignored.
    if (!isText(type) || !isInteger(id))
        return;
    const qint64 device = id.toLongLong();
    if (type.toString() == u"Attached") {
        const QVariant properties = message.value(QStringLiteral("Properties"));
        if (properties.typeId() != QMetaType::QVariantMap)
            return;
        const QVariant connectionType = properties.toMap().value(QStringLiteral("ConnectionType"));
        // A missing ConnectionType, or any value other than "USB", makes no tunnel.
        if (!isText(connectionType) || connectionType.toString() != u"USB")
            return;
        // A repeated Attached for a device that already has a tunnel leaves the existing tunnel
        // alone.
        if (tunnel(device))
            return;
        qCInfo(lcUsb, "USB device %ld attached", long(device));
        m_tunnels.emplace(device, std::make_unique<Tunnel>());
        connectTunnel(device);
    } else if (type.toString() == u"Detached") {
        const auto it = m_tunnels.find(device);
        if (it == m_tunnels.end())
            return;
        // Taken out of the table before close(), so the closing channel's and relay's callbacks
        // find no tunnel and schedule no retry.
        const std::unique_ptr<Tunnel> gone = std::move(it->second);
        m_tunnels.erase(it);
        gone->close();
    }
}

void UsbDeviceLink::connectTunnel(qint64 device)
{
    Tunnel* t = tunnel(device);
    if (!t)
        return;
    // Replacing the old channel deletes it later; any of its callbacks still pending then fail the
    // t->channel check.
    t->channel.reset(new UsbMuxChannel);
    const QPointer<UsbDeviceLink> self(this);
    const QPointer<UsbMuxChannel> channel(t->channel.get());
    channel->onClose = [self, channel, device] {
        if (self)
            self->channelClosed(channel, device);
    };
    channel->start();
    channel->send({{QStringLiteral("MessageType"), QStringLiteral("Connect")},
                   {QStringLiteral("DeviceID"), device},
                   {QStringLiteral("PortNumber"), devicePortOnWire}});
    channel->read([self, channel, device](const std::optional<QVariantMap>& reply) {
        if (self)
            self->connectReplied(channel, device, reply);
    });
}

void UsbDeviceLink::connectReplied(const QPointer<UsbMuxChannel>& channel, qint64 device,
                                   const std::optional<QVariantMap>& reply)
{
    if (!channel)
        return;
    Tunnel* t = tunnel(device);
    if (!t || t->channel.get() != channel)
        return;
    // Only an integer Number equal to 0 is taken as success; a missing reply, a non-integer or any
    // other value fails the attempt.
    const QVariant number = reply ? reply->value(QStringLiteral("Number")) : QVariant();
    if (!isInteger(number) || number.toLongLong() != 0) {
        // Reported through the channel's onClose, which retries.
        channel->cancel();
        return;
    }
    // From here on, the end of the socket no longer comes through onClose; the readChunk result
    // below handles it instead.
    channel->detach();
    // Written straight to the socket rather than through send(), because the stream now carries
    // device bytes, not usbmuxd messages.
    channel->socket()->write(makeUsbHello(m_macID));
    const QPointer<UsbDeviceLink> self(this);
    channel->readChunk([self, channel, device](const UsbMuxChannel::Chunk& chunk) {
        // The device must send at least one byte and keep the stream open; a first chunk that
        // already ends the stream or failed is not relayed.
        const bool usable = !chunk.data.isEmpty() && !chunk.isComplete && !chunk.failed;
        if (self) {
            // If the link itself is gone, the channel is still cancelled so that its socket is not
            // left open.
            self->startRelay(channel, device, chunk.data, usable);
        } else if (channel) {
            channel->cancel();
        }
    });
}

void UsbDeviceLink::channelClosed(const QPointer<UsbMuxChannel>& channel, qint64 device)
{
    Tunnel* t = tunnel(device);
    // Only the channel the tunnel currently holds leads to a retry; closes of replaced or dropped
    // channels are ignored.
    if (channel && t && t->channel.get() == channel)
        scheduleRetry(device);
}

void UsbDeviceLink::startRelay(const QPointer<UsbMuxChannel>& channel, qint64 device,
                               const QByteArray& firstBytes, bool usable)
{
    if (!channel)
        return;
    Tunnel* t = tunnel(device);
    if (!t || t->channel.get() != channel) {
        // The tunnel was closed, or replaced, while the device was silent.
        channel->cancel();
        return;
    }
    if (!usable || !channel->socket()) {
        channel->cancel();
        scheduleRetry(device);
        return;
    }
    // Having no port provider, or no listener at the moment, is handled like a failed connection:
    // cancel and retry later.
    const std::optional<quint16> port = m_serverPort ? m_serverPort() : std::nullopt;
    if (!port) {
        channel->cancel();
        scheduleRetry(device);
        return;
    }

    auto* loopback = new QTcpSocket;
    QObject::connect(loopback, &QAbstractSocket::connected, loopback,
                     [loopback] { loopback->setSocketOption(QAbstractSocket::LowDelayOption, 1); });
    // The server therefore sees each tunnel as a connection from 127.0.0.1.
    loopback->connectToHost(QHostAddress(QHostAddress::LocalHost), *port);
    // Buffered until the connection is up; these bytes reach the listener first.
    loopback->write(firstBytes);

    // takeSocket leaves the channel without a socket; the channel object itself stays in
    // t->channel until the next retry replaces it.
    auto* relay = new ByteRelay(channel->takeSocket(), loopback);
    const QPointer<UsbDeviceLink> self(this);
    const QPointer<ByteRelay> weakRelay(relay);
    relay->onClose = [self, weakRelay, device] {
        if (self)
            self->relayClosed(weakRelay, device);
    };
    t->relay.reset(relay);
    // A working relay resets the backoff, so the next failure waits firstRetryDelay again.
    t->retryDelay = firstRetryDelay;
    relay->start();
}

void UsbDeviceLink::relayClosed(const QPointer<ByteRelay>& relay, qint64 device)
{
    Tunnel* t = tunnel(device);
    // Ignores relays that were replaced, and relays whose tunnel is gone.
    if (!relay || !t || t->relay.get() != relay)
        return;
    t->relay.reset();
    scheduleRetry(device);
}

void UsbDeviceLink::scheduleRetry(qint64 device)
{
    Tunnel* t = tunnel(device);
    if (!t)
        return;
    // Dropping the channel and any earlier retry leaves at most one pending attempt per tunnel.
    t->channel.reset();
    t->retryWork.reset();
    const QPointer<UsbDeviceLink> self(this);
    t->retryWork = m_scheduler->schedule(t->retryDelay, [self, device] {
        if (self)
            self->connectTunnel(device);
    });
    // The delay just used doubles for next time: attempts wait 2000, 4000, 8000, then 8000 ms
    // onward.
    t->retryDelay = std::min(longestRetryDelay, t->retryDelay * 2);
}

void UsbDeviceLink::monitorClosed(const QPointer<UsbMuxChannel>& channel)
{
    if (!channel || channel != m_monitor.get())
        return;
    // A monitor that had connected is always logged; one that never connected is logged only when
    // no outage is recorded yet.
    if (channel->hasConnected() || !m_inOutage)
        qCInfo(lcUsb, "usbmuxd connection closed");
    m_inOutage = true;
    // Out of the table first, so that nothing a closing tunnel reports finds it.
    const auto gone = std::exchange(m_tunnels, {});
    for (const auto& [device, t] : gone)
        t->close();
    scheduleMonitorRestart();
}

void UsbDeviceLink::scheduleMonitorRestart()
{
    // Replaces any earlier pending restart, so at most one restart is waiting.
    m_restartWork.reset();
    const QPointer<UsbDeviceLink> self(this);
    m_restartWork = m_scheduler->schedule(monitorRestartDelay, [self] {
        if (self)
            self->startMonitor();
    });
}

} // namespace vostrel
