#pragma once

// Pumps bytes between two running stream sockets (a QLocalSocket or a
// QAbstractSocket each) until either side ends or fails, then closes both.
// The relay never looks into the bytes. It applies back-pressure: while one
// side has more than maxPendingWrite bytes waiting to be written, it stops
// reading the other, so a slow reader slows the writer down instead of
// filling memory.

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>

class QIODevice;

namespace vostrel {

class ByteRelay final : public QObject
{
    Q_OBJECT

public:
    // At most this many bytes move per read.
    static constexpr qint64 maxChunk = 65'536;
    // Reading one side pauses while the other has more than this to write.
    static constexpr qint64 maxPendingWrite = 1024 * 1024;
    // How long a closed side may take to hand over what it still has to write.
    static constexpr std::chrono::milliseconds closeGracePeriod{2000};

    // Takes over both sockets; both are running (or, for `second`, connecting).
    ByteRelay(QIODevice* first, QIODevice* second, QObject* parent = nullptr);
    ~ByteRelay() override;

    // Called once by close(), then cleared.
    std::function<void()> onClose;

    QIODevice* first() const { return m_first; }
    QIODevice* second() const { return m_second; }
    bool isClosed() const { return m_closed; }

    // Starts pumping in both directions, beginning with what is already buffered.
    void start();
    // Closes both sides (each still hands over what it has to write, within
    // closeGracePeriod) and calls onClose; idempotent.
    void close();

private:
    void pump(QIODevice* from, QIODevice* to);
    void sideEnded(QIODevice* side, bool failed);
    void watch(QIODevice* side, QIODevice* other);

    QPointer<QIODevice> m_first;
    QPointer<QIODevice> m_second;
    bool m_firstEnded = false;
    bool m_secondEnded = false;
    bool m_started = false;
    bool m_closed = false;
};

} // namespace vostrel
