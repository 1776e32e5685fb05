/*
 * Wraps a QSslSocket as the device side of a link. The constructor fixes the TLS settings and
 * wires the socket's signals into flags and a frame reader; connectTo then opens either a plain or
 * an encrypted connection. Incoming bytes pass through FrameReader into a growing list of frame
 * bodies, which are decoded into messages only when asked. reset and endWithoutCloseAlert work on
 * the raw socket descriptor beneath Qt to end a connection abruptly.
 */
#include "support/TestDevice.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSslCipher>
#include <QSslConfiguration>
#include <QSslPreSharedKeyAuthenticator>

#include <sys/socket.h>

namespace vostrel::test {

TestDevice::TestDevice(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options))
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setProtocol(m_options.protocol);
    // With TLS 1.2, only the one PSK cipher is offered, so the handshake has to use the pre-shared
    // key.
    if (m_options.protocol == QSsl::TlsV1_2)
        configuration.setCiphers(
            {QSslCipher(QStringLiteral("PSK-AES128-GCM-SHA256"), QSsl::TlsV1_2)});
    // No certificate is checked; the link rests on the pre-shared key alone.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_socket.setSslConfiguration(configuration);

    // Answers the server's PSK request with the configured identity and key. A key that does not
    // match makes the handshake fail.
    connect(&m_socket, &QSslSocket::preSharedKeyAuthenticationRequired, this,
            [this](QSslPreSharedKeyAuthenticator* authenticator) {
                authenticator->setIdentity(m_options.identity);
                authenticator->setPreSharedKey(m_options.key);
            });
    // With TLS, ready means the handshake has finished, not merely that TCP has connected.
    connect(&m_socket, &QSslSocket::encrypted, this, [this] {
        m_ready = true;
        Q_EMIT ready();
    });
    // Without TLS, the TCP connection alone counts as ready.
    connect(&m_socket, &QAbstractSocket::connected, this, [this] {
        if (!m_options.useTls) {
            m_ready = true;
            Q_EMIT ready();
        }
    });
    connect(&m_socket, &QAbstractSocket::disconnected, this, [this] { m_disconnected = true; });
    connect(&m_socket, &QAbstractSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError error) { m_error = error; });
    connect(&m_socket, &QIODevice::readyRead, this, &TestDevice::readFrames);
}

void TestDevice::connectTo(quint16 port)
{
    connectTo(QHostAddress(QHostAddress::LocalHost), port);
}

void TestDevice::connectTo(const QHostAddress& address, quint16 port)
{
    if (m_options.useTls)
        m_socket.connectToHostEncrypted(address.toString(), port);
    else
        m_socket.connectToHost(address, port);
}

void TestDevice::disconnect()
{
    m_socket.disconnectFromHost();
}

void TestDevice::reset()
{
    // Closing with a zero linger time sends RST instead of FIN.
    const linger now{1, 0};
    ::setsockopt(int(m_socket.socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
    // abort closes without flushing pending data; together with the zero linger time above, this
    // sends the reset.
    m_socket.abort();
}

// Shuts down only the write side at the OS level and bypasses Qt, so no TLS close alert is written
// while reading still works.
void TestDevice::endWithoutCloseAlert()
{
    ::shutdown(int(m_socket.socketDescriptor()), SHUT_WR);
}

void TestDevice::send(const KeypadMessage& message)
{
    sendRaw(encodeFrame(message.encode()));
}

void TestDevice::sendRaw(const QByteArray& bytes)
{
    m_socket.write(bytes);
}

void TestDevice::sendRawAndFlush(const QByteArray& bytes)
{
    m_socket.write(bytes);
    const QDeadlineTimer deadline(5000);
    // Loops until both Qt's plain and encrypted write buffers are empty or 5 s have passed,
    // running events in 10 ms slices so the socket can actually send.
    while ((m_socket.bytesToWrite() > 0 || m_socket.encryptedBytesToWrite() > 0) &&
           !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

QList<KeypadMessage> TestDevice::messages() const
{
    QList<KeypadMessage> out;
    // Decodes every body again on each call.
    for (const QByteArray& body : m_bodies)
        out.append(KeypadMessage::decode(body));
    return out;
}

void TestDevice::readFrames()
{
    // Takes as many complete frames as the buffered bytes hold. After one invalid length, this
    // never reads again.
    while (!m_invalidFrame) {
        switch (m_reader.read(m_socket)) {
        case FrameReader::Status::needMore:
            return;
        case FrameReader::Status::invalidLength:
            // The stream can no longer be split into frames, so the connection is aborted.
            m_invalidFrame = true;
            m_socket.abort();
            return;
        case FrameReader::Status::frame:
            m_bodies.append(m_reader.takeBody());
            Q_EMIT bodyReceived(m_bodies.constLast());
            break;
        }
    }
}

} // namespace vostrel::test
