/*
 * Implements the relay. The constructor takes ownership of both sockets and caps their read
 * buffers. start wires each side's signals through watch and drains what is already buffered. pump
 * moves chunks one way until the source is empty or the target's write queue is full, and
 * bytesWritten on the target resumes it. sideEnded marks a clean end and flushes, while a failure
 * closes at once. close detaches both sockets and hands each to finishSocket, which lets it flush
 * within the grace period before deletion.
 */
#include "server/ByteRelay.h"

#include <QAbstractSocket>
#include <QLocalSocket>
#include <QTimer>

namespace vostrel {

namespace {

// Only the two socket kinds count; any other device reads as unconnected, so finishSocket deletes
// it at once.
bool isConnected(QIODevice* device)
{
    if (auto* local = qobject_cast<QLocalSocket*>(device))
        return local->state() == QLocalSocket::ConnectedState;
    if (auto* socket = qobject_cast<QAbstractSocket*>(device))
        return socket->state() == QAbstractSocket::ConnectedState;
    return false;
}

void abortSocket(QIODevice* device)
{
    if (auto* local = qobject_cast<QLocalSocket*>(device))
        local->abort();
    else if (auto* socket = qobject_cast<QAbstractSocket*>(device))
        socket->abort();
}

// Lets `device` hand over what it still has to write, ends its stream and
// deletes it; a peer that does not take the rest in time is cut off.
void finishSocket(QIODevice* device)
{
    // Detached so the relay's own deletion cannot destroy a socket that is still flushing.
    device->setParent(nullptr);
    // With nothing to flush or no peer, the socket is dropped immediately.
    if (!isConnected(device) || device->bytesToWrite() == 0) {
        abortSocket(device);
        device->deleteLater();
        return;
    }
    auto* local = qobject_cast<QLocalSocket*>(device);
    auto* socket = qobject_cast<QAbstractSocket*>(device);
    if (local)
        QObject::connect(local, &QLocalSocket::disconnected, local, &QObject::deleteLater);
    else
        QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    // The socket is the timer's context, so if it has already been deleted after a normal
    // disconnect, the timer never fires.
    QTimer::singleShot(ByteRelay::closeGracePeriod, device, [device] {
        abortSocket(device);
        device->deleteLater();
    });
    // Both disconnect calls wait for pending writes before disconnecting, which then triggers the
    // deleteLater connected above.
    if (local)
        local->disconnectFromServer();
    else
        socket->disconnectFromHost();
}

} // namespace

ByteRelay::ByteRelay(QIODevice* first, QIODevice* second, QObject* parent)
    : QObject(parent), m_first(first), m_second(second)
{
    for (QIODevice* side : {first, second}) {
        // Owned by the relay from now on, so deleting an unclosed relay deletes both sockets.
        side->setParent(this);
        // Read no further ahead than one chunk, so that a paused side really
        // stops taking bytes from its peer.
        if (auto* local = qobject_cast<QLocalSocket*>(side))
            local->setReadBufferSize(maxChunk);
        else if (auto* socket = qobject_cast<QAbstractSocket*>(side))
            socket->setReadBufferSize(maxChunk);
    }
}

ByteRelay::~ByteRelay() = default;

void ByteRelay::start()
{
    // Runs once, and never after close.
    if (m_started || m_closed)
        return;
    m_started = true;
    watch(m_first, m_second);
    watch(m_second, m_first);
    // A side may have ended before the relay started.
    for (QIODevice* side : {m_first.data(), m_second.data()}) {
        auto* local = qobject_cast<QLocalSocket*>(side);
        auto* socket = qobject_cast<QAbstractSocket*>(side);
        // Checked after watch so no later disconnect is missed; a connecting side is not
        // unconnected and so not ended.
        if ((local && local->state() == QLocalSocket::UnconnectedState) ||
            (socket && socket->state() == QAbstractSocket::UnconnectedState))
            sideEnded(side, false);
    }
    // Bytes buffered before start raise no further readyRead, so they are pumped directly.
    pump(m_first, m_second);
    pump(m_second, m_first);
}

void ByteRelay::watch(QIODevice* side, QIODevice* other)
{
    connect(side, &QIODevice::readyRead, this, [this, side, other] { pump(side, other); });
    // Room on this side lets the other side be read again.
    connect(side, &QIODevice::bytesWritten, this, [this, side, other] { pump(other, side); });
    if (auto* local = qobject_cast<QLocalSocket*>(side)) {
        connect(local, &QLocalSocket::disconnected, this, [this, side] { sideEnded(side, false); });
        connect(local, &QLocalSocket::errorOccurred, this,
                [this, side](QLocalSocket::LocalSocketError e) {
                    // A peer closing counts as a clean end that still flushes, and every other
                    // error closes the relay at once.
                    sideEnded(side, e != QLocalSocket::PeerClosedError);
                });
    } else if (auto* socket = qobject_cast<QAbstractSocket*>(side)) {
        connect(socket, &QAbstractSocket::disconnected, this,
                [this, side] { sideEnded(side, false); });
        connect(socket, &QAbstractSocket::errorOccurred, this,
                [this, side](QAbstractSocket::SocketError e) {
                    sideEnded(side, e != QAbstractSocket::RemoteHostClosedError);
                });
    }
}

void ByteRelay::pump(QIODevice* from, QIODevice* to)
{
    // Example: with 1,000,000 bytes queued on `to`, one more 65,536-byte chunk raises it to
    // 1,065,536 ≥ 1,048,576 and the loop stops until `to` emits bytesWritten.
    while (!m_closed && from->bytesAvailable() > 0 && to->bytesToWrite() < maxPendingWrite) {
        const QByteArray chunk = from->read(maxChunk);
        if (chunk.isEmpty())
            break;
        // A short write counts as a failure and closes both sides.
        if (to->write(chunk) != chunk.size()) {
            close();
            return;
        }
    }
    // An ended side closes the relay once everything it sent has been handed on.
    const bool fromEnded = from == m_first ? m_firstEnded : m_secondEnded;
    if (!m_closed && fromEnded && from->bytesAvailable() == 0)
        close();
}

void ByteRelay::sideEnded(QIODevice* side, bool failed)
{
    if (m_closed)
        return;
    if (failed) {
        close();
        return;
    }
    (side == m_first ? m_firstEnded : m_secondEnded) = true;
    pump(side, side == m_first ? m_second : m_first);
}

void ByteRelay::close()
{
    if (m_closed)
        return;
    m_closed = true;
    for (QIODevice* side : {m_first.data(), m_second.data()}) {
        // The QPointer is null once a socket has already been destroyed.
        if (!side)
            continue;
        // Cut before finishing so the sockets' disconnect and error signals no longer reach pump
        // or sideEnded.
        disconnect(side, nullptr, this, nullptr);
        finishSocket(side);
    }
    // Cleared before the call, so the callback runs at most once even if it calls close again.
    if (const auto callback = std::exchange(onClose, nullptr))
        callback();
}

} // namespace vostrel
