/*
 * Imitates usbmuxd over a local socket. `accept` wraps each connection in a Client, and
 * `readClient` cuts the incoming bytes into 16-byte-header frames for `handleMessage`, which
 * records each frame and replies to Listen and Connect. Once a Connect is accepted, the Client
 * stops parsing frames: it collects the hello, then buffers raw bytes in `received` until `bridge`
 * and `pipe` forward them to a TCP peer. Attach and detach events go to the newest open Listen
 * client.
 */
#include "support/FakeUsbMux.h"

#include <QTcpSocket>
#include <QtEndian>

namespace vostrel::test {

namespace {

quint32 littleEndianAt(const QByteArray& bytes, qsizetype offset)
{
    // Reads four bytes at `offset`; callers check that the buffer holds at least 16 bytes before
    // using offsets 0 through 12.
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

} // namespace

quint16 FakeUsbMux::Client::bridge()
{
    // Later calls return the same port; only the first call creates a server.
    if (m_bridgeServer)
        return m_bridgeServer->serverPort();
    m_bridgeServer = new QTcpServer(this);
    // Returns 0 when the server cannot listen.
    if (!m_bridgeServer->listen(QHostAddress::LocalHost))
        return 0;
    connect(m_bridgeServer, &QTcpServer::newConnection, this, [this] {
        QTcpSocket* tcp = m_bridgeServer->nextPendingConnection();
        // Only the first TCP connection becomes the bridge; later ones are ignored.
        if (m_bridged || !tcp)
            return;
        m_bridged = tcp;
        connect(tcp, &QIODevice::readyRead, this, [this] {
            // Bytes from the TCP peer go into the Unix socket, so the desktop side receives them
            // as coming from the device.
            if (m_bridged && !isClosed)
                socket->write(m_bridged->readAll());
        });
        connect(tcp, &QAbstractSocket::disconnected, this, [this] {
            if (!isClosed)
                socket->disconnectFromServer();
        });
        // Flushes any bytes that reached the tunnel before the TCP peer connected.
        pipe();
    });
    return m_bridgeServer->serverPort();
}

void FakeUsbMux::Client::pipe()
{
    // `std::exchange` empties `received` as it is written, so no byte is forwarded twice.
    if (m_bridged && !received.isEmpty())
        m_bridged->write(std::exchange(received, {}));
}

FakeUsbMux::FakeUsbMux(QObject* parent) : QObject(parent)
{
    connect(&m_server, &QLocalServer::newConnection, this, &FakeUsbMux::accept);
    // Set in the constructor, before start(), so code created later already finds this socket
    // path.
    qputenv("USBMUXD_SOCKET_ADDRESS", "UNIX:" + QFile::encodeName(socketPath()));
}

FakeUsbMux::~FakeUsbMux()
{
    stop();
}

QString FakeUsbMux::socketPath() const
{
    return m_dir.path() + QStringLiteral("/usbmuxd");
}

bool FakeUsbMux::start()
{
    // Removes a leftover socket file at the path so that listen succeeds again after stop().
    QLocalServer::removeServer(socketPath());
    return m_dir.isValid() && m_server.listen(socketPath());
}

void FakeUsbMux::stop()
{
    // Clients stay in `m_clients` after stop, so `clients()` still lists them.
    m_server.close();
    for (Client* client : std::as_const(m_clients)) {
        if (!client->isClosed)
            client->socket->abort();
    }
}

QList<FakeUsbMux::Client*> FakeUsbMux::clients() const
{
    return m_clients;
}

FakeUsbMux::Client* FakeUsbMux::monitor() const
{
    // Searches from the newest client, so when several clients sent Listen the most recent open
    // one receives events.
    for (auto it = m_clients.crbegin(); it != m_clients.crend(); ++it) {
        if ((*it)->isMonitor && !(*it)->isClosed)
            return *it;
    }
    return nullptr;
}

QList<FakeUsbMux::Client*> FakeUsbMux::tunnels(qint64 device) const
{
    QList<Client*> out;
    for (Client* client : m_clients) {
        if (client->isTunnel && client->device == device && !client->isClosed)
            out.append(client);
    }
    return out;
}

QByteArray FakeUsbMux::header(quint32 length, quint32 tag)
{
    // The header is four little-endian 32-bit words: length, then the fixed values 1 and 8, then
    // the tag.
    QByteArray out(16, Qt::Uninitialized);
    qToLittleEndian(length, out.data());
    qToLittleEndian(quint32(1), out.data() + 4);
    qToLittleEndian(quint32(8), out.data() + 8);
    qToLittleEndian(tag, out.data() + 12);
    return out;
}

QByteArray FakeUsbMux::frame(const PropertyListEntries& dictionary, quint32 tag)
{
    const QByteArray payload = encodeXmlPropertyList(dictionary).value();
    // The length counts the header too; for example, a 200-byte payload gives 216.
    return header(quint32(16 + payload.size()), tag) + payload;
}

void FakeUsbMux::sendToMonitor(const PropertyListEntries& event)
{
    if (Client* client = monitor())
        client->socket->write(frame(event));
}

void FakeUsbMux::attach(qint64 device, const QString& connectionType)
{
    sendToMonitor({{QStringLiteral("MessageType"), QStringLiteral("Attached")},
                   {QStringLiteral("DeviceID"), device},
                   {QStringLiteral("Properties"),
                    QVariantMap{{QStringLiteral("ConnectionType"), connectionType},
                                {QStringLiteral("DeviceID"), device},
                                {QStringLiteral("SerialNumber"), QStringLiteral("0000-test")}}}});
}

void FakeUsbMux::detach(qint64 device)
{
    sendToMonitor({{QStringLiteral("MessageType"), QStringLiteral("Detached")},
                   {QStringLiteral("DeviceID"), device}});
}

void FakeUsbMux::accept()
{
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        auto* client = new Client;
        // The client is parented to the mux and the socket to the client, so both live as long as
        // the mux.
        client->setParent(this);
        client->socket = socket;
        socket->setParent(client);
        m_clients.append(client);
        connect(socket, &QLocalSocket::readyRead, client, [this, client] { readClient(client); });
        connect(socket, &QLocalSocket::disconnected, client, [this, client] {
            // Marks the client closed rather than deleting it, and ends any TCP bridge so the
            // device-side peer sees the hang-up.
            client->isClosed = true;
            if (client->m_bridged)
                client->m_bridged->disconnectFromHost();
            Q_EMIT clientClosed();
        });
        // Reads at once, in case data arrived before the readyRead connection was made.
        readClient(client);
    }
}

void FakeUsbMux::readClient(Client* client)
{
    client->m_buffer.append(client->socket->readAll());
    // The loop stops as soon as a Connect is accepted inside it, so bytes after that frame are
    // left in `m_buffer` for the hello below.
    while (!client->isTunnel && client->m_buffer.size() >= 16) {
        const quint32 length = littleEndianAt(client->m_buffer, 0);
        // A length under 16 or a frame not yet complete stops parsing; the bytes stay in the
        // buffer until more arrive.
        if (length < 16 || client->m_buffer.size() < qsizetype(length))
            break;
        Message message;
        message.raw = client->m_buffer.left(length);
        client->m_buffer.remove(0, length);
        message.length = length;
        message.version = littleEndianAt(message.raw, 4);
        message.type = littleEndianAt(message.raw, 8);
        message.tag = littleEndianAt(message.raw, 12);
        // A payload that does not decode yields an empty dictionary, so the frame has no
        // MessageType and gets no reply.
        message.dictionary =
            decodePropertyListDictionary(message.raw.mid(16)).value_or(QVariantMap());
        handleMessage(client, message);
    }
    if (!client->isTunnel)
        return;
    if (!client->helloComplete) {
        client->hello.append(std::exchange(client->m_buffer, {}));
        // The hello is seven bytes plus the count held in byte 6; for example, a 5 there means 12
        // bytes, and anything beyond those 12 returns to `m_buffer`.
        if (client->hello.size() < 7 || client->hello.size() < 7 + quint8(client->hello.at(6)))
            return;
        const qsizetype size = 7 + quint8(client->hello.at(6));
        client->m_buffer = client->hello.mid(size);
        client->hello.truncate(size);
        client->helloComplete = true;
        Q_EMIT helloReceived();
    }
    // Everything after the hello is queued and forwarded through the bridge as soon as one exists.
    client->received.append(std::exchange(client->m_buffer, {}));
    client->pipe();
}

void FakeUsbMux::handleMessage(Client* client, const Message& message)
{
    client->messages.append(message);
    const QString type = message.dictionary.value(QStringLiteral("MessageType")).toString();
    // Each reply reuses the request's tag, so the client can match it to its request.
    const auto result = [&](const PropertyListEntries& extra) {
        PropertyListEntries reply{{QStringLiteral("MessageType"), QStringLiteral("Result")}};
        reply.append(extra);
        client->socket->write(frame(reply, message.tag));
    };
    if (type == u"Listen") {
        client->isMonitor = true;
        ++m_listens;
        result({{QStringLiteral("Number"), qint64(0)}});
    } else if (type == u"Connect") {
        // The DeviceID and the request are recorded before the answer is chosen, so refused and
        // hung-up Connects also appear in `connectRequests`.
        client->device = message.dictionary.value(QStringLiteral("DeviceID")).toLongLong();
        m_connects.append(client->device);
        // Queued answers are used up one per Connect, oldest first; once the queue is empty, every
        // Connect is accepted.
        switch (answers.isEmpty() ? Answer::accept : answers.takeFirst()) {
        case Answer::accept:
            result({{QStringLiteral("Number"), qint64(0)}});
            client->isTunnel = true;
            break;
        case Answer::refuse:
            result({{QStringLiteral("Number"), qint64(3)}});
            break;
        case Answer::noNumber:
            result({});
            break;
        case Answer::textNumber:
            result({{QStringLiteral("Number"), QStringLiteral("0")}});
            break;
        case Answer::badLength:
            // A bare 16-byte header with no payload follows.
            client->socket->write(header(16, message.tag));
            break;
        case Answer::hangUp:
            client->socket->disconnectFromServer();
            break;
        }
    }
    // Emitted after every parsed frame, including those of unknown type that get no reply.
    Q_EMIT messageReceived();
}

} // namespace vostrel::test
