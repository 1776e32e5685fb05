#include "server/KeypadConnection.h"

#include "server/Logging.h"

#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vostrel {

KeypadConnection::KeypadConnection(QTcpSocket* socket, std::chrono::milliseconds readinessTimeout,
                                   QObject* parent)
    : QObject(parent), m_socket(socket), m_readinessTimeout(readinessTimeout)
{
    m_socket->setParent(this);
}

// A profile that may enter the library always fits in one frame, with the
// message around it.
static_assert(KeypadProfile::maxEncodedSize + 64 <= qsizetype(FrameReader::maxFrameLength));

KeypadConnection::~KeypadConnection()
{
    stopWatchingPeer();
    // After close() the socket already looks after itself.
    if (!m_closed && m_socket) {
        disconnect(m_socket, nullptr, this, nullptr);
        m_socket->setParent(nullptr);
        m_socket->deleteLater();
    }
}

void KeypadConnection::start()
{
    if (m_started || m_closed)
        return;
    m_started = true;

    m_peerWatch = ::fcntl(int(m_socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &KeypadConnection::socketFailed);
    // Queued: a socket that someone else deletes while it is connected says
    // so from inside its destructor, where it must not be touched. By the
    // time this runs, it is gone and m_socket is null.
    connect(
        m_socket, &QAbstractSocket::disconnected, this, [this] { close(); }, Qt::QueuedConnection);
    connect(m_socket, &QIODevice::readyRead, this, &KeypadConnection::readFrames);
    if (auto* tls = qobject_cast<QSslSocket*>(m_socket)) {
        connect(tls, &QSslSocket::encrypted, this, &KeypadConnection::becomeReady);
        tls->startServerEncryption();
    } else {
        // A plain connection is ready as soon as it is accepted; whatever it
        // sent before start() is read then too.
        QTimer::singleShot(0, this, [this] {
            if (m_closed || !m_socket)
                return;
            // The owner may close or delete the connection inside Ready.
            const QPointer<KeypadConnection> self(this);
            if (m_socket->state() == QAbstractSocket::ConnectedState)
                becomeReady();
            if (self)
                readFrames();
        });
    }
    QTimer::singleShot(m_readinessTimeout, this, &KeypadConnection::readinessExpired);
}

void KeypadConnection::becomeReady()
{
    if (m_closed || m_ready)
        return;
    m_ready = true;
    raise(Ready{});
}

void KeypadConnection::readinessExpired()
{
    if (m_ready || m_closed)
        return;
    qCCritical(lcConnection, "Connection not ready in time");
    close();
}

void KeypadConnection::socketFailed(QAbstractSocket::SocketError code)
{
    // The peer ending the stream is the ordinary way for a connection to end;
    // a reset, or a TLS stream cut off without its close alert, is a failure.
    if (code == QAbstractSocket::RemoteHostClosedError) {
        close(endOfStreamError());
        return;
    }
    const QString description = m_socket->errorString();
    qCCritical(lcConnection, "Connection failed: %s", qUtf8Printable(description));
    close(Error{code, description});
}

std::optional<KeypadConnection::Error> KeypadConnection::endOfStreamError() const
{
    // QSslSocket reports the peer's close alert as the remote host closing the
    // TLS connection, before the TCP connection itself ends.
    const bool tls = qobject_cast<QSslSocket*>(m_socket) != nullptr;
    if (tls && m_socket->errorString() == QSslSocket::tr("The TLS/SSL connection has been closed"))
        return std::nullopt;
    // Qt reads a reset as an end of stream; the connection's state tells.
    tcp_info info = {};
    socklen_t size = sizeof info;
    if (m_peerWatch >= 0 && ::getsockopt(m_peerWatch, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 &&
        info.tcpi_state == TCP_CLOSE)
        return Error{QAbstractSocket::RemoteHostClosedError,
                     QString::fromLocal8Bit(std::strerror(ECONNRESET))};
    if (tls)
        return Error{QAbstractSocket::RemoteHostClosedError,
                     QStringLiteral("The TLS connection ended without the device's close alert")};
    return std::nullopt;
}

void KeypadConnection::stopWatchingPeer()
{
    if (m_peerWatch >= 0)
        ::close(std::exchange(m_peerWatch, -1));
}

void KeypadConnection::readFrames()
{
    const QPointer<KeypadConnection> self(this);
    while (!m_closed && m_socket) {
        switch (m_reader.read(*m_socket)) {
        case FrameReader::Status::needMore:
            return;
        case FrameReader::Status::invalidLength:
            qCCritical(lcConnection, "Invalid frame length %llu",
                       static_cast<unsigned long long>(m_reader.invalidLength()));
            close();
            return;
        case FrameReader::Status::frame:
            break;
        }
        std::optional<KeypadMessage> message;
        try {
            message = KeypadMessage::decode(m_reader.takeBody());
        } catch (const DecodingError& e) {
            // One bad frame is dropped; the stream itself is still in step.
            qCCritical(lcConnection, "Decoding failed: %s", qUtf8Printable(e.message()));
            continue;
        }
        raise(Message{std::move(*message)});
        if (!self)
            return;
    }
}

qint64 KeypadConnection::pendingOutput() const
{
    qint64 pending = m_socket->bytesToWrite();
    if (const auto* tls = qobject_cast<const QSslSocket*>(m_socket))
        pending += tls->encryptedBytesToWrite();
    return pending;
}

void KeypadConnection::send(const KeypadMessage& message)
{
    if (m_closed || !m_socket)
        return;
    QByteArray body;
    try {
        body = message.encode();
    } catch (const EncodingError& e) {
        qCCritical(lcConnection, "Encoding failed: %s", qUtf8Printable(e.description()));
        return;
    }
    // A device drops the link on a frame longer than the limit.
    if (body.size() > qsizetype(FrameReader::maxFrameLength)) {
        qCCritical(lcConnection, "Send failed: %s",
                   qUtf8Printable(QStringLiteral("a message of %1 bytes is longer than a frame "
                                                 "may be (%2 bytes)")
                                      .arg(body.size())
                                      .arg(FrameReader::maxFrameLength)));
        return;
    }
    const QByteArray frame = encodeFrame(body);
    const qint64 pending = pendingOutput();
    if (pending + frame.size() > maxPendingOutput) {
        qCCritical(lcConnection,
                   "Device stopped reading: %lld bytes waiting; closing the connection",
                   static_cast<long long>(pending));
        close(Error{QAbstractSocket::SocketTimeoutError,
                    QStringLiteral("The device stopped reading its messages")});
        return;
    }
    if (m_socket->write(frame) != frame.size())
        qCCritical(lcConnection, "Send failed: %s", qUtf8Printable(m_socket->errorString()));
}

void KeypadConnection::close(std::optional<Error> error)
{
    if (m_closed)
        return;
    m_closed = true;
    stopWatchingPeer();
    if (m_socket)
        releaseSocket(!error && m_ready);
    const auto callback = std::exchange(onEvent, nullptr);
    if (callback)
        callback(Failed{std::move(error)});
}

void KeypadConnection::releaseSocket(bool graceful)
{
    // The socket finishes on its own from here and then deletes itself; it
    // may be inside one of its own signals right now.
    QTcpSocket* socket = m_socket;
    disconnect(socket, nullptr, this, nullptr);
    socket->setParent(nullptr);
    if (graceful && socket->state() == QAbstractSocket::ConnectedState) {
        // Hand over what is still queued, then end the stream properly; a peer
        // that does not take it in time is cut off.
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        socket->disconnectFromHost();
        if (socket->state() == QAbstractSocket::UnconnectedState) {
            socket->deleteLater();
        } else {
            QTimer::singleShot(closeGracePeriod, socket, [socket] {
                socket->abort();
                socket->deleteLater();
            });
        }
        return;
    }
    socket->abort();
    socket->deleteLater();
}

void KeypadConnection::raise(const Event& event)
{
    // A copy: the callback may replace or clear the slot while it runs.
    const auto callback = onEvent;
    if (callback)
        callback(event);
}

} // namespace vostrel
