#pragma once

// One connection to usbmuxd, the daemon that reaches TCP ports on devices
// attached by USB. Messages in both directions are a 16-byte header of four
// little-endian 32-bit fields (total length, version, type, tag) and a
// property-list payload. Once usbmuxd has accepted a Connect, the socket
// carries the device's own bytes: the channel is then detached and reports
// nothing more by itself.

#include "server/PropertyList.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QLocalSocket>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace vostrel {

class UsbMuxChannel final : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype headerSize = 16;
    // A received total length must lie in this range: a payload of 1 to 999,999 bytes.
    static constexpr quint32 minMessageLength = 17;
    static constexpr quint32 maxMessageLength = 1'000'015;
    static constexpr quint32 protocolVersion = 1;
    static constexpr quint32 propertyListMessageType = 8;
    // Reads of device bytes on a detached channel take at most this many.
    static constexpr qint64 maxChunk = 65'536;

    // The usbmuxd socket: "/var/run/usbmuxd", or the path that the variable
    // USBMUXD_SOCKET_ADDRESS gives in the form "UNIX:/path", as other Linux
    // usbmuxd clients honour it.
    static QString socketPath();

    // The payload length that a received header (its first headerSize bytes)
    // announces; nothing when the header is short or its total length lies
    // outside [minMessageLength, maxMessageLength].
    static std::optional<quint32> payloadLength(QByteArrayView header);

    // Makes the socket for socketPath(); nothing is started.
    explicit UsbMuxChannel(QObject* parent = nullptr);
    ~UsbMuxChannel() override;

    // Called at most once, later from the event loop, when the socket fails,
    // ends or is cancelled before the channel was detached.
    std::function<void()> onClose;

    quint32 tag() const { return m_tag; }
    bool isDetached() const { return m_detached; }
    // True once the socket reached usbmuxd.
    bool hasConnected() const { return m_connected; }
    // Null once the socket was handed on with takeSocket().
    QLocalSocket* socket() const { return m_socket; }

    // Connects to usbmuxd.
    void start();
    // Writes one message: `message` followed by "ProgName" and
    // "ClientVersionString", as an XML property list with the next tag. A
    // message without a property-list form is not written and takes no tag.
    void send(const PropertyListEntries& message);
    // Reads the next message; `completion` runs once, later from the event
    // loop, with its dictionary or with nothing (a header length out of range,
    // a payload that is no dictionary, the end of the stream, an error).
    void read(std::function<void(std::optional<QVariantMap>)> completion);
    // Closes the socket at once. Before detaching, this reports through onClose.
    void cancel();

    // From now on the socket carries device bytes and onClose is gone.
    void detach();
    // What a read of raw device bytes brought: up to maxChunk bytes, whether
    // the stream has ended with them, and whether it failed.
    struct Chunk
    {
        QByteArray data;
        bool isComplete = false;
        bool failed = false;
    };
    // On a detached channel: reads what the device sends next (1 to maxChunk
    // bytes); `completion` runs once, later from the event loop.
    void readChunk(std::function<void(Chunk)> completion);
    // Hands the socket (with whatever is still buffered) to a new owner; the
    // channel keeps nothing.
    QLocalSocket* takeSocket();

private:
    void connected();
    void socketEnded(bool failed);
    void tryRead();
    void tryReadChunk();
    void deliverEnd();
    bool peerHasEnded() const;

    QPointer<QLocalSocket> m_socket;
    quint32 m_tag = 0;
    bool m_detached = false;
    bool m_connected = false;
    bool m_ended = false;
    bool m_failed = false;
    bool m_endDelivered = false;
    QByteArray m_unsent;
    std::function<void(std::optional<QVariantMap>)> m_readCompletion;
    std::optional<quint32> m_readLength;
    std::function<void(Chunk)> m_chunkCompletion;
};

} // namespace vostrel
