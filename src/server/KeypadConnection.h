#pragma once

// One device connection as a two-way channel of KeypadMessage values, one
// message per frame. Reports through a single callback that it became ready,
// each message that arrived, and, exactly once, that it ended.

#include "server/FrameReader.h"
#include "server/KeypadMessage.h"

#include <QAbstractSocket>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <variant>

class QTcpSocket;

namespace vostrel {

class KeypadConnection final : public QObject
{
    Q_OBJECT

public:
    // What ended a connection, when something went wrong.
    struct Error
    {
        QAbstractSocket::SocketError code = QAbstractSocket::UnknownSocketError;
        QString description;
    };

    // Raised by close() only, so at most once: the error that ended the
    // connection, or none.
    struct Failed
    {
        std::optional<Error> error;
    };
    // One per frame whose body decoded, in arrival order.
    struct Message
    {
        KeypadMessage message;
    };
    // The connection became ready (the TLS handshake completed).
    struct Ready
    {};
    using Event = std::variant<Failed, Message, Ready>;

    static constexpr std::chrono::milliseconds defaultReadinessTimeout{6000};
    // Output still waiting for a device beyond this closes the connection: a
    // device that stops reading must not make the desktop buffer without end.
    static constexpr qint64 maxPendingOutput = 32 * 1024 * 1024;
    // How long a closed connection may take to hand over what it still has to send.
    static constexpr std::chrono::milliseconds closeGracePeriod{2000};

    // Takes over `socket`, an accepted connection that has not been started:
    // a server-mode QSslSocket prepared with applyTLSParameters(), or a plain
    // QTcpSocket. Nothing starts until start().
    explicit KeypadConnection(QTcpSocket* socket,
                              std::chrono::milliseconds readinessTimeout = defaultReadinessTimeout,
                              QObject* parent = nullptr);
    // The socket outlives this object briefly (it is deleted later), so an
    // owner may delete the connection from inside any of its events. A socket
    // that someone else deletes ends the connection as a cancellation would.
    ~KeypadConnection() override;

    // The underlying socket, for its peer address; null once it is gone after close().
    QTcpSocket* socket() const { return m_socket; }
    std::chrono::milliseconds readinessTimeout() const { return m_readinessTimeout; }
    bool isClosed() const { return m_closed; }
    bool isReady() const { return m_ready; }

    // Where events go; set before start(), cleared by close(). Events raised
    // while it is empty are dropped.
    std::function<void(const Event&)> onEvent;

    // Starts the handshake (for TLS), the reading and the readiness timer.
    void start();
    // Frames and writes one message; does nothing once closed. A message
    // larger than a frame may be (FrameReader::maxFrameLength) is not sent:
    // the device would drop the link. It is logged and the connection stays.
    void send(const KeypadMessage& message);
    // Ends the connection and raises `failed` with `error`; idempotent.
    void close(std::optional<Error> error = std::nullopt);

private:
    void becomeReady();
    void socketFailed(QAbstractSocket::SocketError code);
    // Why the peer's end of the stream was not an orderly one, if it was not.
    std::optional<Error> endOfStreamError() const;
    void stopWatchingPeer();
    void readFrames();
    void readinessExpired();
    qint64 pendingOutput() const;
    void raise(const Event& event);
    void releaseSocket(bool graceful);

    QPointer<QTcpSocket> m_socket;
    std::chrono::milliseconds m_readinessTimeout;
    FrameReader m_reader;
    // A second descriptor of the TCP connection: the socket closes its own
    // before it reports the end of the stream, and this one still tells how
    // the stream ended.
    int m_peerWatch = -1;
    bool m_started = false;
    bool m_closed = false;
    bool m_ready = false;
};

} // namespace vostrel
