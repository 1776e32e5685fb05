#pragma once

// Devices attached by cable reach the server through usbmuxd. The link
// watches usbmuxd for attached devices and keeps, for each one, a tunnel to
// the device app's port. Once usbmuxd has connected a tunnel, the desktop
// writes a short hello naming itself and waits for the device's first bytes;
// then it dials the server's own main listener over the loopback interface and
// relays bytes both ways. TLS runs end to end between the device app and the
// listener inside the tunnel, so the server sees an ordinary connection from a
// loopback address.

#include "server/WorkScheduler.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace vostrel {

class ByteRelay;
class UsbMuxChannel;

// Opens every tunnel: "VKUSB1", one byte n, then the first n (at most 255)
// bytes of the UTF-8 form of `macID`; the cut is by bytes, not characters.
QByteArray makeUsbHello(const QString& macID);

class UsbDeviceLink final : public QObject
{
    Q_OBJECT

public:
    static constexpr QByteArrayView helloMagic{"VKUSB1"};
    // The device app's port, 47291, as usbmuxd takes it: in network byte order.
    static constexpr quint16 devicePort = 47291;
    static constexpr qint64 devicePortOnWire = ((devicePort & 0xff) << 8) | (devicePort >> 8);
    static_assert(devicePortOnWire == 48056);

    static constexpr std::chrono::milliseconds firstRetryDelay{2000};
    static constexpr std::chrono::milliseconds longestRetryDelay{8000};
    static constexpr std::chrono::milliseconds monitorRestartDelay{5000};

    // Yields the main listener's current port, or nothing while there is none.
    using PortProvider = std::function<std::optional<quint16>()>;

    // Nothing starts before startMonitor(). `scheduler` runs the retry and
    // restart delays; the real clock unless a test brings its own.
    UsbDeviceLink(QString macID, PortProvider serverPort,
                  std::shared_ptr<WorkScheduler> scheduler = std::make_shared<TimerWorkScheduler>(),
                  QObject* parent = nullptr);
    ~UsbDeviceLink() override;

    const QString& macID() const { return m_macID; }

    // Connects to usbmuxd and listens for attached devices. After the
    // connection to usbmuxd is lost (or cannot be made), every tunnel is closed
    // and the monitor starts again monitorRestartDelay later, for good.
    void startMonitor();

private:
    // Objects that may be dropped from inside their own signals go later.
    struct DeleteLater
    {
        template <typename T>
        void operator()(T* object) const
        {
            object->deleteLater();
        }
    };
    template <typename T>
    using LaterPtr = std::unique_ptr<T, DeleteLater>;
    struct Tunnel;

    void monitorReplied(const QPointer<UsbMuxChannel>& channel,
                        const std::optional<QVariantMap>& message);
    void handleMonitorMessage(const QVariantMap& message);
    void connectTunnel(qint64 device);
    void connectReplied(const QPointer<UsbMuxChannel>& channel, qint64 device,
                        const std::optional<QVariantMap>& reply);
    void channelClosed(const QPointer<UsbMuxChannel>& channel, qint64 device);
    void startRelay(const QPointer<UsbMuxChannel>& channel, qint64 device,
                    const QByteArray& firstBytes, bool usable);
    void relayClosed(const QPointer<ByteRelay>& relay, qint64 device);
    void scheduleRetry(qint64 device);
    void monitorClosed(const QPointer<UsbMuxChannel>& channel);
    void scheduleMonitorRestart();
    Tunnel* tunnel(qint64 device) const;

    QString m_macID;
    PortProvider m_serverPort;
    std::shared_ptr<WorkScheduler> m_scheduler;
    LaterPtr<UsbMuxChannel> m_monitor;
    std::map<qint64, std::unique_ptr<Tunnel>> m_tunnels;
    std::unique_ptr<WorkScheduler::Item> m_restartWork;
    // Set once the loss of usbmuxd has been logged, until a monitor reaches it
    // again: one log line per outage, not one per attempt.
    bool m_inOutage = false;
};

} // namespace vostrel
