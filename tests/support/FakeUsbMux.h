#pragma once

// usbmuxd for tests, on a Unix socket in a temporary folder: it reads the
// framed property-list messages of its clients, answers Listen and Connect,
// sends attach and detach events to the listening client, and after an
// accepted Connect treats the connection as the device's end of a tunnel. That
// end takes the desktop's hello and can then be bridged to a TCP port, where a
// device-side client (a TestDevice) speaks through the tunnel.

#include "server/PropertyList.h"

#include <QByteArray>
#include <QList>
#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QVariantMap>

namespace vostrel::test {

class FakeUsbMux final : public QObject
{
    Q_OBJECT

public:
    struct Message
    {
        quint32 length = 0;
        quint32 version = 0;
        quint32 type = 0;
        quint32 tag = 0;
        QByteArray raw; // header and payload as received
        QVariantMap dictionary;
    };

    // How to answer a Connect.
    enum class Answer
    {
        accept,     // "Number" 0, then the connection is a tunnel
        refuse,     // "Number" 3
        noNumber,   // a result without "Number"
        textNumber, // "Number" as the text "0"
        badLength,  // a header whose length is out of range
        hangUp,     // close the connection without a word
    };

    // One accepted connection.
    class Client final : public QObject
    {
    public:
        QLocalSocket* socket = nullptr;
        QList<Message> messages;
        bool isMonitor = false;
        bool isTunnel = false;
        qint64 device = -1;
        // The desktop's hello, once all of it arrived.
        QByteArray hello;
        bool helloComplete = false;
        // Bytes that came after the hello and were not bridged.
        QByteArray received;
        bool isClosed = false;

        // Writes `bytes` into the tunnel as the device.
        void write(const QByteArray& bytes) { socket->write(bytes); }
        // A TCP port on 127.0.0.1 joined to this tunnel's device end: a client
        // that connects there speaks as the device.
        quint16 bridge();

    private:
        friend class FakeUsbMux;
        void pipe();
        QByteArray m_buffer;
        QTcpServer* m_bridgeServer = nullptr;
        QPointer<QTcpSocket> m_bridged;
    };

    // Points USBMUXD_SOCKET_ADDRESS at a fresh socket path; nothing listens yet.
    explicit FakeUsbMux(QObject* parent = nullptr);
    ~FakeUsbMux() override;

    // Listens on the socket (again, after stop()).
    bool start();
    // usbmuxd goes away: every connection and the socket are closed.
    void stop();
    QString socketPath() const;

    QList<Client*> clients() const;
    // The last client that sent Listen, while it is open.
    Client* monitor() const;
    // The open tunnels to `device`.
    QList<Client*> tunnels(qint64 device) const;
    // The DeviceID of every Connect, in arrival order.
    QList<qint64> connectRequests() const { return m_connects; }
    int listenCount() const { return m_listens; }

    // Answers for the next Connects, in order; accept once they are used up.
    QList<Answer> answers;

    void sendToMonitor(const PropertyListEntries& event);
    void attach(qint64 device, const QString& connectionType = QStringLiteral("USB"));
    void detach(qint64 device);
    // A message as usbmuxd frames it: the header, then the XML of `dictionary`.
    static QByteArray frame(const PropertyListEntries& dictionary, quint32 tag = 0);
    static QByteArray header(quint32 length, quint32 tag = 0);

Q_SIGNALS:
    void messageReceived();
    void helloReceived();
    void clientClosed();

private:
    void accept();
    void readClient(Client* client);
    void handleMessage(Client* client, const Message& message);

    QTemporaryDir m_dir;
    QLocalServer m_server;
    QList<Client*> m_clients;
    QList<qint64> m_connects;
    int m_listens = 0;
};

} // namespace vostrel::test
