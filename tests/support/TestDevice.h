#pragma once

// The device end of a link, for tests and benchmarks: a TLS client with a
// pre-shared key (or a plain TCP client) that frames messages like the device
// app and collects every frame the desktop sends.

#include "server/FrameReader.h"
#include "server/KeypadMessage.h"
#include "server/ProtocolConstants.h"

#include <QList>
#include <QObject>
#include <QSslSocket>

namespace vostrel::test {

class TestDevice final : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QByteArray key;
        QByteArray identity = tlsIdentity.toByteArray();
        // TlsV1_2 as the device app; TlsV1_3 for a client that speaks nothing older.
        QSsl::SslProtocol protocol = QSsl::TlsV1_2;
        bool useTls = true;
    };

    explicit TestDevice(Options options, QObject* parent = nullptr);

    // Connects to 127.0.0.1:`port` and, with TLS, starts the handshake.
    void connectTo(quint16 port);
    // The same to `address`, which must be an address of this machine.
    void connectTo(const QHostAddress& address, quint16 port);
    // Ends the stream cleanly (TLS close alert, then FIN).
    void disconnect();
    // Resets the TCP connection (RST), as a device that loses its network does.
    void reset();
    // Ends the TCP stream (FIN) without the TLS close alert: a cut-off stream.
    void endWithoutCloseAlert();

    QSslSocket& socket() { return m_socket; }
    // The TLS handshake completed (or, without TLS, the connection is up).
    bool isReady() const { return m_ready; }
    bool isDisconnected() const { return m_disconnected; }
    // The last socket error, if any.
    QAbstractSocket::SocketError error() const { return m_error; }

    void send(const KeypadMessage& message);
    void sendRaw(const QByteArray& bytes);
    // Writes and waits until the bytes have left this process.
    void sendRawAndFlush(const QByteArray& bytes);

    // Every frame body received, in order; messages decoded from them.
    const QList<QByteArray>& bodies() const { return m_bodies; }
    QList<KeypadMessage> messages() const;
    // True after the desktop sent an invalid frame length.
    bool sawInvalidFrame() const { return m_invalidFrame; }

Q_SIGNALS:
    void ready();
    void bodyReceived(const QByteArray& body);

private:
    void readFrames();

    Options m_options;
    QSslSocket m_socket;
    FrameReader m_reader;
    QList<QByteArray> m_bodies;
    bool m_ready = false;
    bool m_disconnected = false;
    bool m_invalidFrame = false;
    QAbstractSocket::SocketError m_error = QAbstractSocket::UnknownSocketError;
};

} // namespace vostrel::test
