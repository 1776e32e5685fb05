/*
 * Frames usbmuxd requests and replies over a local socket, and after detach hands out raw device
 * bytes instead. send builds the header and XML payload, holding bytes in m_unsent until the
 * socket connects. read and readChunk each store one completion, and the channel tries it again
 * whenever data arrives. Every completion, and onClose, runs from a zero-delay timer, never inside
 * the call that caused it. Every end of the socket, whether by peer, error or cancel, passes once
 * through socketEnded, which lets pending reads finish before onClose runs.
 */
#include "server/UsbMuxChannel.h"

#include <QTimer>
#include <QtEndian>

#include <sys/socket.h>

namespace vostrel {

namespace {

const QString defaultSocketPath = QStringLiteral("/var/run/usbmuxd");
const QByteArray addressVariable = QByteArrayLiteral("USBMUXD_SOCKET_ADDRESS");
const QString unixPrefix = QStringLiteral("UNIX:");

void appendLittleEndian(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

} // namespace

QString UsbMuxChannel::socketPath()
{
    // An unset variable, another scheme or a bare "UNIX:" falls back to the default path.
    const QString address = qEnvironmentVariable(addressVariable.constData());
    if (address.startsWith(unixPrefix) && address.size() > unixPrefix.size())
        return address.mid(unixPrefix.size());
    return defaultSocketPath;
}

std::optional<quint32> UsbMuxChannel::payloadLength(QByteArrayView header)
{
    if (header.size() < headerSize)
        return std::nullopt;
    // The total length is the first four bytes, little-endian: the bytes 11 01 00 00 give 273, so
    // a payload of 257.
    const quint32 length = qFromLittleEndian<quint32>(header.data());
    // Rejecting totals below 17 also keeps the subtraction below from wrapping around.
    if (length < minMessageLength || length > maxMessageLength)
        return std::nullopt;
    return length - quint32(headerSize);
}

UsbMuxChannel::UsbMuxChannel(QObject* parent) : QObject(parent), m_socket(new QLocalSocket(this))
{
    // Room for the largest message; a daemon that sends more has to wait.
    m_socket->setReadBufferSize(maxMessageLength);
    m_socket->setServerName(socketPath());
}

UsbMuxChannel::~UsbMuxChannel() = default;

void UsbMuxChannel::start()
{
    // A cancelled channel, or one whose socket was handed on, does not connect again.
    if (!m_socket || m_ended)
        return;
    connect(m_socket, &QLocalSocket::connected, this, &UsbMuxChannel::connected);
    connect(m_socket, &QLocalSocket::disconnected, this, [this] { socketEnded(false); });
    connect(m_socket, &QLocalSocket::errorOccurred, this, [this](QLocalSocket::LocalSocketError e) {
        // PeerClosedError counts as a clean end, like a disconnect; any other error marks the
        // channel failed.
        socketEnded(e != QLocalSocket::PeerClosedError);
    });
    connect(m_socket, &QLocalSocket::readyRead, this, [this] {
        tryRead();
        // Both readers are tried; only the one with a pending completion does anything.
        tryReadChunk();
    });
    m_socket->connectToServer();
}

void UsbMuxChannel::connected()
{
    m_connected = true;
    // Messages sent before the connection are flushed in the order they were sent.
    if (!m_unsent.isEmpty())
        m_socket->write(std::exchange(m_unsent, {}));
}

void UsbMuxChannel::send(const PropertyListEntries& message)
{
    PropertyListEntries entries;
    for (const auto& entry : message) {
        // Caller-supplied ProgName and ClientVersionString are removed, so each appears exactly
        // once, with the channel's own value.
        if (entry.first != u"ProgName" && entry.first != u"ClientVersionString")
            entries.append(entry);
    }
    entries.append({QStringLiteral("ProgName"), QStringLiteral("Vostrel")});
    entries.append({QStringLiteral("ClientVersionString"), QStringLiteral("Vostrel-1")});
    const std::optional<QByteArray> payload = encodeXmlPropertyList(entries);
    if (!payload)
        return;
    // The tag is incremented before use, so the first message carries tag 1.
    ++m_tag;
    QByteArray out;
    out.reserve(headerSize + payload->size());
    // The length counts the 16-byte header and the payload: a 200-byte payload is announced as
    // 216.
    appendLittleEndian(out, quint32(headerSize + payload->size()));
    appendLittleEndian(out, protocolVersion);
    appendLittleEndian(out, propertyListMessageType);
    appendLittleEndian(out, m_tag);
    out.append(*payload);
    // On an ended channel the message has already taken a tag but is not written.
    if (!m_socket || m_ended)
        return;
    if (m_socket->state() == QLocalSocket::ConnectedState)
        m_socket->write(out);
    else
        m_unsent.append(out);
}

void UsbMuxChannel::read(std::function<void(std::optional<QVariantMap>)> completion)
{
    // Only one message read may be pending at a time.
    Q_ASSERT(!m_readCompletion);
    m_readCompletion = std::move(completion);
    // Whatever is already buffered is read from the event loop too, so that a
    // completion never runs inside the call that asked for it.
    QTimer::singleShot(0, this, [this] { tryRead(); });
}

void UsbMuxChannel::tryRead()
{
    if (!m_readCompletion)
        return;
    const auto finish = [this](std::optional<QVariantMap> result) {
        m_readLength.reset();
        auto completion = std::exchange(m_readCompletion, nullptr);
        QTimer::singleShot(0, this,
                           [completion = std::move(completion), result = std::move(result)] {
                               completion(result);
                           });
    };
    if (!m_socket) {
        finish(std::nullopt);
        return;
    }
    // m_readLength keeps the announced length between calls, so a payload that arrives in pieces
    // is waited for without reading the header again.
    if (!m_readLength) {
        if (m_socket->bytesAvailable() < headerSize) {
            // Once the socket has ended, a partial header can never complete, so the read finishes
            // with nothing.
            if (m_ended)
                finish(std::nullopt);
            return;
        }
        // The header bytes are consumed even when their length is rejected; finish clears
        // m_readLength in either case.
        m_readLength = payloadLength(m_socket->read(headerSize));
        if (!m_readLength) {
            finish(std::nullopt);
            return;
        }
    }
    if (m_socket->bytesAvailable() < qint64(*m_readLength)) {
        if (m_ended)
            finish(std::nullopt);
        return;
    }
    const QByteArray payload = m_socket->read(*m_readLength);
    finish(decodePropertyListDictionary(payload));
}

void UsbMuxChannel::cancel()
{
    // abort() may already report the disconnect; the m_ended check in socketEnded makes the second
    // report do nothing.
    if (m_socket)
        m_socket->abort();
    socketEnded(false);
}

void UsbMuxChannel::socketEnded(bool failed)
{
    // Only the first end counts, so failed keeps the value of whichever report came first.
    if (m_ended)
        return;
    m_ended = true;
    m_failed = failed;
    m_unsent.clear();
    // Deferred so that no callback runs inside cancel() or inside the socket's own signal.
    QTimer::singleShot(0, this, &UsbMuxChannel::deliverEnd);
}

void UsbMuxChannel::deliverEnd()
{
    // Pending reads get their final result first; a read still waiting for bytes now finishes with
    // nothing.
    tryRead();
    tryReadChunk();
    // A detached channel reports its end only through readChunk.
    if (m_endDelivered || m_detached)
        return;
    m_endDelivered = true;
    // onClose is cleared before the call, so it runs at most once, even if the callback cancels
    // the channel again.
    if (const auto callback = std::exchange(onClose, nullptr))
        callback();
}

void UsbMuxChannel::detach()
{
    m_detached = true;
    onClose = nullptr;
}

void UsbMuxChannel::readChunk(std::function<void(Chunk)> completion)
{
    Q_ASSERT(!m_chunkCompletion);
    m_chunkCompletion = std::move(completion);
    // Deferred like read(), so the completion never runs inside this call.
    QTimer::singleShot(0, this, [this] { tryReadChunk(); });
}

void UsbMuxChannel::tryReadChunk()
{
    if (!m_chunkCompletion)
        return;
    Chunk chunk;
    if (m_socket && m_socket->bytesAvailable() > 0) {
        chunk.data = m_socket->read(maxChunk);
        // Complete only when this read emptied the buffer and the stream has ended, as Qt already
        // knows or as peerHasEnded finds.
        chunk.isComplete = m_socket->bytesAvailable() == 0 && (m_ended || peerHasEnded());
    } else if (m_ended || !m_socket) {
        // Nothing buffered and the stream ended: an empty, complete chunk, marked failed after an
        // error or once the socket is gone.
        chunk.isComplete = true;
        chunk.failed = m_failed || !m_socket;
    } else {
        // Nothing buffered and still open: readyRead will try again.
        return;
    }
    auto completion = std::exchange(m_chunkCompletion, nullptr);
    QTimer::singleShot(0, this, [completion = std::move(completion), chunk = std::move(chunk)] {
        completion(chunk);
    });
}

bool UsbMuxChannel::peerHasEnded() const
{
    // The device may have sent its last bytes and closed in one go: the end is
    // then already waiting in the kernel behind what was read.
    if (m_socket->state() != QLocalSocket::ConnectedState)
        return true;
    const qintptr descriptor = m_socket->socketDescriptor();
    // A socket without a valid descriptor is taken as ended.
    if (descriptor < 0)
        return true;
    char byte = 0;
    // A peeking recv returns 0 only at an orderly end of stream; 1 (a byte waits) or -1 (for
    // example nothing yet, with MSG_DONTWAIT) means still open.
    return ::recv(int(descriptor), &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

QLocalSocket* UsbMuxChannel::takeSocket()
{
    if (!m_socket)
        return nullptr;
    // Every connection from the socket to this channel is cut, so the new owner's socket no longer
    // drives tryRead or socketEnded.
    disconnect(m_socket, nullptr, this, nullptr);
    // Without a parent, deleting the channel later does not delete the socket with it.
    m_socket->setParent(nullptr);
    return std::exchange(m_socket, nullptr);
}

} // namespace vostrel
