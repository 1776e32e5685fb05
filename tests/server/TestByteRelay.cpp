/*
 * Tests for ByteRelay, which copies bytes both ways between a local socket and a TCP socket and
 * reports its end through onClose. Each test builds a Pairs fixture: two connected socket pairs
 * whose near ends go to the relay, while the test writes and reads through the far ends. The tests
 * check that bytes arrive whole and in order, including bytes that were buffered before start().
 * They also check that one side ending closes both sides exactly once, and that the relay stops
 * reading while the TCP side has too much waiting to be written.
 */
#include "server/ByteRelay.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace vostrel;
using namespace Qt::StringLiterals;

namespace {

QByteArray randomBytes(qsizetype size)
{
    QByteArray out(size, Qt::Uninitialized);
    // Seeding with the size makes the content repeatable: equal sizes give equal bytes. char()
    // keeps only the low byte of each 32-bit value.
    QRandomGenerator generator(size);
    for (qsizetype i = 0; i < size; ++i)
        out[i] = char(generator.generate());
    return out;
}

} // namespace

// A relay between a Unix-socket pair (the device side, as a usbmuxd tunnel)
// and a loopback TCP pair (the listener side). The test holds the far end of
// each pair.
class Pairs
{
public:
    Pairs()
    {
        // The socket path is inside a fresh temporary directory, so each fixture gets its own
        // name.
        QVERIFY(localServer.listen(dir.path() + u"/relay"_s));
        auto* near = new QLocalSocket;
        near->connectToServer(localServer.fullServerName());
        QVERIFY(localServer.waitForNewConnection(5000));
        deviceEnd.reset(localServer.nextPendingConnection());
        // The client end reaches ConnectedState only through the event loop, hence the retrying
        // compare.
        QTRY_COMPARE(near->state(), QLocalSocket::ConnectedState);

        QVERIFY(tcpServer.listen(QHostAddress::LocalHost));
        auto* second = new QTcpSocket;
        second->connectToHost(QHostAddress::LocalHost, tcpServer.serverPort());
        QTRY_VERIFY(tcpServer.hasPendingConnections());
        listenerEnd.reset(tcpServer.nextPendingConnection());
        QTRY_COMPARE(second->state(), QAbstractSocket::ConnectedState);

        first = near;
        this->second = second;
        // The relay is handed the two near ends. The test later expects both to be destroyed once
        // the relay finishes, and the QPointer fields first and second observe this.
        relay = std::make_unique<ByteRelay>(near, second);
        // Counts every call, so tests can require exactly one close.
        relay->onClose = [this] { ++closes; };
    }

    QTemporaryDir dir;
    QLocalServer localServer;
    QTcpServer tcpServer;
    std::unique_ptr<QLocalSocket> deviceEnd;
    std::unique_ptr<QTcpSocket> listenerEnd;
    QPointer<QLocalSocket> first;
    QPointer<QTcpSocket> second;
    std::unique_ptr<ByteRelay> relay;
    int closes = 0;
};

class TestByteRelay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void carriesBothWays()
    {
        Pairs p;
        p.relay->start();
        // The sizes are not round numbers, so the last piece of each stream is a short tail.
        const QByteArray up = randomBytes(3 * 1024 * 1024 + 17);
        const QByteArray down = randomBytes(2 * 1024 * 1024 + 5);
        p.deviceEnd->write(up);
        p.listenerEnd->write(down);
        QByteArray atListener;
        QByteArray atDevice;
        // Both far ends are drained on every retry, because the two directions run at the same
        // time and unread data on either side could stall the other.
        QTRY_VERIFY_WITH_TIMEOUT((atListener += p.listenerEnd->readAll(),
                                  atDevice += p.deviceEnd->readAll(),
                                  atListener.size() >= up.size() && atDevice.size() >= down.size()),
                                 20000);
        QCOMPARE(atListener, up);
        QCOMPARE(atDevice, down);
        QCOMPARE(p.closes, 0);
    }

    void bytesWaitingBeforeTheStartGoFirst()
    {
        Pairs p;
        p.deviceEnd->write("hello");
        p.deviceEnd->flush();
        // The bytes must already sit in the relay's socket before start(), so the relay has to
        // take what is buffered rather than wait for a new readyRead.
        QTRY_COMPARE(p.first->bytesAvailable(), 5);
        p.relay->start();
        QTRY_COMPARE(p.listenerEnd->bytesAvailable(), 5);
        QCOMPARE(p.listenerEnd->readAll(), "hello");
    }

    void closesBothSidesWhenOneEnds_data()
    {
        QTest::addColumn<bool>("deviceEnds");
        QTest::addColumn<QByteArray>("lastWords");
        QTest::newRow("device side ends") << true << QByteArray();
        QTest::newRow("listener side ends") << false << QByteArray();
        // A last chunk that comes with the end still reaches the other side.
        QTest::newRow("device side ends after a last chunk") << true << QByteArray("bye", 3);
        // A large last chunk must still be delivered in full before the close reaches the far
        // side.
        QTest::newRow("listener side ends after a last chunk") << false << randomBytes(300 * 1024);
    }
    void closesBothSidesWhenOneEnds()
    {
        QFETCH(bool, deviceEnds);
        QFETCH(QByteArray, lastWords);
        Pairs p;
        p.relay->start();
        QIODevice* ending = deviceEnds ? static_cast<QIODevice*>(p.deviceEnd.get())
                                       : static_cast<QIODevice*>(p.listenerEnd.get());
        QIODevice* other = deviceEnds ? static_cast<QIODevice*>(p.listenerEnd.get())
                                      : static_cast<QIODevice*>(p.deviceEnd.get());
        ending->write(lastWords);
        if (deviceEnds)
            p.deviceEnd->disconnectFromServer();
        else
            p.listenerEnd->disconnectFromHost();

        QTRY_COMPARE(p.closes, 1);
        QVERIFY(p.relay->isClosed());
        QByteArray received;
        if (deviceEnds) {
            // Reading inside the retry keeps data flowing until the far side is disconnected.
            QTRY_VERIFY((received += other->readAll(),
                         p.listenerEnd->state() == QAbstractSocket::UnconnectedState));
        } else {
            QTRY_VERIFY((received += other->readAll(),
                         p.deviceEnd->state() == QLocalSocket::UnconnectedState));
        }
        // Bytes can still be buffered after the disconnect was seen, so one last read is needed.
        received += other->readAll();
        QCOMPARE(received.size(), lastWords.size());
        QCOMPARE(received, lastWords);
        // Both sockets are gone once they have finished.
        QTRY_VERIFY(!p.first && !p.second);
        QCOMPARE(p.closes, 1);
    }

    void closeIsIdempotent()
    {
        Pairs p;
        p.relay->start();
        p.relay->close();
        p.relay->close();
        QCOMPARE(p.closes, 1);
        QTRY_COMPARE(p.deviceEnd->state(), QLocalSocket::UnconnectedState);
        QTRY_COMPARE(p.listenerEnd->state(), QAbstractSocket::UnconnectedState);
        // Checked again after the event loop has run, so a deferred second callback would also be
        // caught.
        QCOMPARE(p.closes, 1);
    }

    void failedConnectionCloses()
    {
        // The listener side never comes up: nothing listens on its port.
        Pairs p;
        // The port is taken and then released, so connecting to it is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        auto* dead = new QTcpSocket;
        dead->connectToHost(QHostAddress::LocalHost, port);
        auto* device = new QLocalSocket;
        device->connectToServer(p.localServer.fullServerName());
        QVERIFY(p.localServer.waitForNewConnection(5000));
        std::unique_ptr<QLocalSocket> deviceEnd(p.localServer.nextPendingConnection());
        // A separate relay is used, because the fixture's relay already owns p.first. Its TCP side
        // is still connecting when start() runs.
        ByteRelay relay(device, dead);
        int closes = 0;
        relay.onClose = [&] { ++closes; };
        relay.start();
        QTRY_COMPARE(closes, 1);
        QTRY_COMPARE(deviceEnd->state(), QLocalSocket::UnconnectedState);
    }

    void stopsReadingWhileTheOtherSideIsFull()
    {
        Pairs p;
        // The listener's end reads nothing for now, and the kernel holds little.
        p.listenerEnd->setReadBufferSize(16 * 1024);
        p.listenerEnd->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 64 * 1024);
        p.second->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 64 * 1024);
        p.relay->start();

        const QByteArray data = randomBytes(24 * 1024 * 1024);
        p.deviceEnd->write(data);
        // Waits until the relay's own write queue on the TCP side reaches its threshold.
        QTRY_VERIFY(p.second->bytesToWrite() >= ByteRelay::maxPendingWrite);
        // A window in which a relay without back-pressure would take in the rest.
        QTest::qWait(300);
        // At most one chunk read past the threshold may be added to the queue.
        QVERIFY(p.second->bytesToWrite() <= ByteRelay::maxPendingWrite + ByteRelay::maxChunk);
        // The relay has stopped reading: no more than one chunk is waiting in its local socket.
        QVERIFY(p.first->bytesAvailable() <= ByteRelay::maxChunk);
        // Most of the 24 MiB must still be held back at the writer's end, more than 16 MiB of it.
        QVERIFY2(p.deviceEnd->bytesToWrite() > 16 * 1024 * 1024,
                 qPrintable(QString::number(p.deviceEnd->bytesToWrite())));

        // Once the listener reads again, everything arrives, in order.
        p.listenerEnd->setReadBufferSize(0);
        QByteArray received;
        QTRY_VERIFY_WITH_TIMEOUT(
            (received += p.listenerEnd->readAll(), received.size() >= data.size()), 30000);
        // Comparing hashes keeps a failure message short instead of printing 24 MiB.
        QCOMPARE(QCryptographicHash::hash(received, QCryptographicHash::Sha256),
                 QCryptographicHash::hash(data, QCryptographicHash::Sha256));
        QCOMPARE(p.closes, 0);
    }
};

QTEST_GUILESS_MAIN(TestByteRelay)
#include "TestByteRelay.moc"
