#include "server/KeypadConnection.h"
#include "server/TlsListener.h"
#include "support/LogCapture.h"
#include "support/OpensslClient.h"
#include "support/TestDevice.h"

#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QSslCipher>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include <cmath>
#include <memory>

using namespace vostrel;
using namespace vostrel::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QByteArray linkKey =
    QByteArray::fromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
const QString connectionLog = u"vostrel.connection"_s;

QByteArray frame(const KeypadMessage& message)
{
    return encodeFrame(message.encode());
}

QByteArray header(quint32 length)
{
    QByteArray h(4, Qt::Uninitialized);
    qToBigEndian(length, h.data());
    return h;
}

// A requestIcons message whose JSON body has exactly `size` bytes.
KeypadMessage requestIconsOfSize(qsizetype size)
{
    const qsizetype overhead =
        KeypadMessage(KeypadMessage::RequestIcons{{QString()}}).encode().size();
    return KeypadMessage::RequestIcons{{QString(size - overhead, u'a')}};
}

// The desktop end: a listener that wraps every accepted connection in a
// KeypadConnection and writes down what it reports. It answers ping with pong,
// so a test can tell when everything sent before a ping has been handled.
class Desk
{
public:
    explicit Desk(bool tls = true, std::chrono::milliseconds readiness = 5s)
    {
        if (tls)
            listener = std::make_unique<TlsListener>(makeTLSParameters(linkKey));
        else
            listener = std::make_unique<QTcpServer>();
        QVERIFY(listener->listen(QHostAddress::LocalHost));
        QObject::connect(
            listener.get(), &QTcpServer::newConnection, listener.get(), [this, readiness] {
                QTcpSocket* socket = listener->nextPendingConnection();
                connection = new KeypadConnection(socket, readiness, listener.get());
                connection->onEvent = [this](const KeypadConnection::Event& e) { record(e); };
                connection->start();
            });
    }

    quint16 port() const { return listener->serverPort(); }
    bool failed() const { return !events.isEmpty() && events.constLast().startsWith(u"failed"_s); }

    std::unique_ptr<QTcpServer> listener;
    QPointer<KeypadConnection> connection;
    // "ready", "message <case>", "failed" or "failed: <error>".
    QStringList events;
    // Run after an event has been written down.
    std::function<void()> onReady;
    std::function<void(const KeypadMessage&)> onMessage;
    std::function<void()> onFailed;

private:
    void record(const KeypadConnection::Event& event)
    {
        if (std::holds_alternative<KeypadConnection::Ready>(event)) {
            events.append(u"ready"_s);
            if (onReady)
                onReady();
        } else if (const auto* m = std::get_if<KeypadConnection::Message>(&event)) {
            events.append(u"message "_s + rawValue(m->message.kind()));
            if (onMessage)
                onMessage(m->message);
            else if (m->message.is<KeypadMessage::Ping>() && connection)
                connection->send(KeypadMessage::Pong{});
        } else {
            const auto& failed = std::get<KeypadConnection::Failed>(event);
            events.append(failed.error ? u"failed: "_s + failed.error->description : u"failed"_s);
            if (onFailed)
                onFailed();
        }
    }
};

// A device connected to `desk`, with the connection ready on both ends.
std::unique_ptr<TestDevice> connectedDevice(Desk& desk, bool tls = true)
{
    auto device = std::make_unique<TestDevice>(
        TestDevice::Options{linkKey, tlsIdentity.toByteArray(), QSsl::TlsV1_2, tls});
    device->connectTo(desk.port());
    if (!QTest::qWaitFor([&] { return device->isReady() && !desk.events.isEmpty(); }))
        return nullptr;
    return device;
}

// Sends a ping and waits for the pong: everything the device sent before has
// been handled by the desktop, and the connection still works.
bool roundTrip(TestDevice& device)
{
    const qsizetype before = device.bodies().size();
    device.send(KeypadMessage::Ping{});
    return QTest::qWaitFor([&] {
        return device.bodies().size() > before &&
               device.bodies().constLast() == QByteArray(R"({"pong":{}})");
    });
}

} // namespace

class TestKeypadConnection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void exchangesMessages_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::newRow("TLS with a pre-shared key") << true;
        QTest::newRow("plain TCP") << false;
    }

    void exchangesMessages()
    {
        QFETCH(bool, tls);
        Desk desk(tls);
        TestDevice device({linkKey, tlsIdentity.toByteArray(), QSsl::TlsV1_2, tls});
        device.connectTo(desk.port());
        QTRY_VERIFY(device.isReady());
        device.send(KeypadMessage::Ping{});
        QTRY_COMPARE(device.bodies(), QList<QByteArray>{R"({"pong":{}})"});
        QCOMPARE(desk.events, QStringList({u"ready"_s, u"message ping"_s}));
        QVERIFY(desk.connection->isReady());
        if (tls) {
            QCOMPARE(device.socket().sessionProtocol(), QSsl::TlsV1_2);
            QCOMPARE(device.socket().sessionCipher().name(), u"PSK-AES128-GCM-SHA256"_s);
        }
    }

    // A TLS client nobody here wrote: openssl's, framing by hand. Killed, it
    // leaves without the TLS close alert: a cut-off stream, not a clean end.
    void talksToAnIndependentClient()
    {
        LogCapture log;
        Desk desk;
        QProcess client;
        QVERIFY2(startOpensslClient(client, desk.port(), linkKey),
                 "openssl is needed (scripts/setup installs it)");
        QTRY_COMPARE(desk.events, QStringList{u"ready"_s});
        client.write(frame(KeypadMessage::Ping{}));
        const QByteArray pong = frame(KeypadMessage::Pong{});
        QByteArray received;
        QTRY_VERIFY((received += client.readAllStandardOutput()).size() >= pong.size());
        QCOMPARE(received, pong);
        client.kill();
        client.waitForFinished();
        QTRY_VERIFY(desk.failed());
        QCOMPARE(desk.events.constLast(),
                 u"failed: The TLS connection ended without the device's close alert"_s);
        QVERIFY(log.texts(connectionLog).isEmpty());
    }

    void handshakeFailures_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("identity");
        QTest::addColumn<int>("protocol");
        QTest::newRow("wrong key")
            << QByteArray(32, '\x01') << tlsIdentity.toByteArray() << int(QSsl::TlsV1_2);
        QTest::newRow("wrong identity")
            << linkKey << QByteArray("someone-else") << int(QSsl::TlsV1_2);
        QTest::newRow("TLS 1.3 only") << linkKey << tlsIdentity.toByteArray() << int(QSsl::TlsV1_3);
    }

    void handshakeFailures()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, identity);
        QFETCH(int, protocol);
        LogCapture log;
        Desk desk;
        TestDevice device({key, identity, QSsl::SslProtocol(protocol), true});
        device.connectTo(desk.port());
        QTRY_VERIFY(desk.failed());
        QCOMPARE(desk.events.size(), 1);
        QVERIFY2(desk.events.first().startsWith(u"failed: "_s), qPrintable(desk.events.first()));
        QVERIFY(!device.isReady());
        QTRY_VERIFY(device.isDisconnected());
        const QStringList logs = log.texts(connectionLog);
        QCOMPARE(logs.size(), 1);
        QVERIFY(logs.first().startsWith(u"Connection failed: "_s));
    }

    // How the device ends the stream decides how the connection ends: only
    // an orderly end (the TLS close alert, then the end of the TCP stream) is
    // a clean one. A reset, or a TLS stream cut off without its alert, is a
    // failure with the network's error. Neither is logged.
    void endsOfTheStream_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("failed");
        const QString reset = u"failed: Connection reset by peer"_s;
        QTest::newRow("TLS orderly") << true << u"orderly"_s << u"failed"_s;
        QTest::newRow("TLS reset") << true << u"reset"_s << reset;
        QTest::newRow("TLS without close alert")
            << true << u"cut off"_s
            << u"failed: The TLS connection ended without the device's close alert"_s;
        QTest::newRow("TCP orderly") << false << u"orderly"_s << u"failed"_s;
        QTest::newRow("TCP reset") << false << u"reset"_s << reset;
    }

    void endsOfTheStream()
    {
        QFETCH(bool, tls);
        QFETCH(QString, how);
        QFETCH(QString, failed);
        LogCapture log;
        Desk desk(tls);
        const auto device = connectedDevice(desk, tls);
        QVERIFY(device);
        QVERIFY(roundTrip(*device));
        if (how == u"orderly")
            device->disconnect();
        else if (how == u"reset")
            device->reset();
        else
            device->endWithoutCloseAlert();
        QTRY_VERIFY(desk.failed());
        QCOMPARE(desk.events, QStringList({u"ready"_s, u"message ping"_s, failed}));
        QVERIFY(log.texts(connectionLog).isEmpty());
    }

    // What the device writes, piece by piece, and what the desktop makes of it.
    void framing_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<bool>("hangUp");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("logs");
        const QByteArray ping = frame(KeypadMessage::Ping{});
        const QByteArray editing = frame(KeypadMessage::SetEditing{true});
        const QByteArray apps = frame(KeypadMessage::RequestApps{});
        const QString ready = u"ready"_s;
        const QString failed = u"failed"_s;

        QTest::newRow("frames merged in one segment")
            << QList<QByteArray>{ping + editing + apps} << false
            << QStringList{ready, u"message ping"_s, u"message setEditing"_s,
                           u"message requestApps"_s}
            << QStringList();
        QTest::newRow("frame split over segments")
            << QList<QByteArray>{editing.left(2), editing.mid(2, 5), editing.mid(7)} << false
            << QStringList{ready, u"message setEditing"_s} << QStringList();
        QTest::newRow("length 0") << QList<QByteArray>{header(0)} << false
                                  << QStringList{ready, failed}
                                  << QStringList{u"Invalid frame length 0"_s};
        QTest::newRow("length 1 is read")
            << QList<QByteArray>{header(1) + "7"} << false << QStringList{ready}
            << QStringList{
                   u"Decoding failed: the data is not valid JSON (illegal value at offset 1)"_s};
        QTest::newRow("length 16777216 is read")
            << QList<QByteArray>{frame(requestIconsOfSize(16'777'216))} << false
            << QStringList{ready, u"message requestIcons"_s} << QStringList();
        QTest::newRow("length 16777217")
            << QList<QByteArray>{header(16'777'217)} << false << QStringList{ready, failed}
            << QStringList{u"Invalid frame length 16777217"_s};
        QTest::newRow("length FFFFFFFF is unsigned")
            << QList<QByteArray>{header(0xFFFFFFFF)} << false << QStringList{ready, failed}
            << QStringList{u"Invalid frame length 4294967295"_s};
        QTest::newRow("decoding failure keeps the connection")
            << QList<QByteArray>{encodeFrame(R"({"ping":{},"pong":{}})")} << false
            << QStringList{ready}
            << QStringList{u"Decoding failed: Invalid number of keys found, expected one."_s};
        QTest::newRow("clean end between frames")
            << QList<QByteArray>{ping} << true << QStringList{ready, u"message ping"_s, failed}
            << QStringList();
        QTest::newRow("clean end inside a header") << QList<QByteArray>{header(5).left(2)} << true
                                                   << QStringList{ready, failed} << QStringList();
        QTest::newRow("clean end inside a body") << QList<QByteArray>{header(10) + "abc"} << true
                                                 << QStringList{ready, failed} << QStringList();
    }

    void framing()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(bool, hangUp);
        QFETCH(QStringList, events);
        QFETCH(QStringList, logs);
        LogCapture log;
        Desk desk;
        const auto device = connectedDevice(desk);
        QVERIFY(device);
        // Each piece is read on its own before the next one goes out.
        QSignalSpy reads(desk.connection->socket(), &QIODevice::readyRead);
        for (const QByteArray& piece : pieces) {
            const qsizetype before = reads.size();
            device->sendRawAndFlush(piece);
            QTRY_VERIFY(reads.size() > before || desk.failed());
        }
        if (hangUp)
            device->disconnect();
        if (events.constLast() == u"failed"_s) {
            QTRY_VERIFY(desk.failed());
            QTRY_VERIFY(device->isDisconnected());
        } else {
            // Nothing more is on its way, and the connection still works.
            QVERIFY(roundTrip(*device));
            events.append(u"message ping"_s);
        }
        QCOMPARE(desk.events, events);
        QCOMPARE(log.texts(connectionLog), logs);
    }

    void closeIsIdempotentAndFinal()
    {
        LogCapture log;
        Desk desk;
        const auto device = connectedDevice(desk);
        QVERIFY(device);
        QCOMPARE(desk.events, QStringList{u"ready"_s});
        desk.connection->close();
        desk.connection->close();
        desk.connection->send(KeypadMessage::Pong{});
        QVERIFY(desk.connection->isClosed());
        QTRY_VERIFY(device->isDisconnected());
        QCOMPARE(desk.events, QStringList({u"ready"_s, u"failed"_s}));
        QVERIFY(device->bodies().isEmpty());
        QVERIFY(log.texts(connectionLog).isEmpty());
    }

    // What was sent before close() still reaches the device.
    void closeHandsOverQueuedMessages()
    {
        Desk desk;
        const auto device = connectedDevice(desk);
        QVERIFY(device);
        desk.connection->send(KeypadMessage::Pong{});
        desk.connection->close();
        QTRY_VERIFY(device->isDisconnected());
        QCOMPARE(device->bodies(), QList<QByteArray>{R"({"pong":{}})"});
    }

    void closeFromInsideTheMessageEvent()
    {
        Desk desk;
        desk.onMessage = [&desk](const KeypadMessage&) {
            desk.connection->send(KeypadMessage::Pong{});
            desk.connection->close();
        };
        const auto device = connectedDevice(desk);
        QVERIFY(device);
        device->sendRawAndFlush(frame(KeypadMessage::Ping{}) + frame(KeypadMessage::Ping{}));
        QTRY_VERIFY(device->isDisconnected());
        // One message, then the end: the second frame is never delivered.
        QCOMPARE(desk.events, QStringList({u"ready"_s, u"message ping"_s, u"failed"_s}));
        // What the callback sent went out before the connection ended.
        QCOMPARE(device->bodies(), QList<QByteArray>{R"({"pong":{}})"});
    }

    // The owner may drop the connection from inside any event, including one
    // raised from within the socket's own signals or the connection's timers.
    void ownerDeletesTheConnectionInsideAnEvent_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QString>("event");
        for (const bool tls : {true, false}) {
            for (const QString& event : {u"ready"_s, u"message"_s, u"failed"_s})
                QTest::addRow("%s, %s", tls ? "TLS" : "TCP", qPrintable(event)) << tls << event;
        }
    }

    void ownerDeletesTheConnectionInsideAnEvent()
    {
        QFETCH(bool, tls);
        QFETCH(QString, event);
        Desk desk(tls);
        const auto drop = [&desk] { delete desk.connection; };
        if (event == u"ready")
            desk.onReady = drop;
        else if (event == u"message")
            desk.onMessage = [drop](const KeypadMessage&) { drop(); };
        else
            desk.onFailed = drop;
        TestDevice device({linkKey, tlsIdentity.toByteArray(), QSsl::TlsV1_2, tls});
        device.connectTo(desk.port());
        QTRY_VERIFY(!desk.events.isEmpty());
        // Dropped inside Ready, the connection may go before the device has
        // seen the end of the handshake; otherwise the device goes on.
        if (event != u"ready")
            QTRY_VERIFY(device.isReady());
        QStringList expected{u"ready"_s};
        if (event == u"message") {
            device.sendRawAndFlush(frame(KeypadMessage::Ping{}) + frame(KeypadMessage::Ping{}));
            expected.append(u"message ping"_s);
        } else if (event == u"failed") {
            device.sendRawAndFlush(header(0));
            expected.append(u"failed"_s);
        }
        QTRY_VERIFY(!desk.connection);
        QTRY_VERIFY(device.isDisconnected());
        QCOMPARE(desk.events, expected);
    }

    // Someone else deletes the socket while it is connected: the connection
    // ends once, as a cancellation, and leaves the dying socket alone.
    void socketDestroyedBySomeoneElse_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::newRow("TLS") << true;
        QTest::newRow("TCP") << false;
    }

    void socketDestroyedBySomeoneElse()
    {
        QFETCH(bool, tls);
        LogCapture log;
        Desk desk(tls);
        const auto device = connectedDevice(desk, tls);
        QVERIFY(device);
        delete desk.connection->socket();
        QTRY_VERIFY(desk.failed());
        QCOMPARE(desk.events, QStringList({u"ready"_s, u"failed"_s}));
        QVERIFY(desk.connection->isClosed());
        QVERIFY(!desk.connection->socket());
        desk.connection->send(KeypadMessage::Pong{});
        QTRY_VERIFY(device->isDisconnected());
        QVERIFY(log.texts(connectionLog).isEmpty());
    }

    void notReadyInTime()
    {
        LogCapture log;
        Desk desk(true, 200ms);
        // Connects but never starts the TLS handshake.
        QTcpSocket silent;
        silent.connectToHost(QHostAddress::LocalHost, desk.port());
        QTRY_VERIFY(desk.failed());
        QCOMPARE(desk.events, QStringList{u"failed"_s});
        QCOMPARE(log.texts(connectionLog), QStringList{u"Connection not ready in time"_s});
        QTRY_COMPARE(silent.state(), QAbstractSocket::UnconnectedState);
    }

    void readyBeforeTheTimerStaysOpen()
    {
        LogCapture log;
        const auto readiness = 300ms;
        Desk desk(true, readiness);
        const auto device = connectedDevice(desk);
        QVERIFY(device);
        // A timer of the same length started after the connection's fires
        // after it.
        QTimer after;
        after.setSingleShot(true);
        after.setTimerType(Qt::PreciseTimer);
        QSignalSpy fired(&after, &QTimer::timeout);
        after.start(readiness);
        QVERIFY(fired.wait());
        QCOMPARE(desk.events, QStringList{u"ready"_s});
        QVERIFY(roundTrip(*device));
        QVERIFY(log.texts(connectionLog).isEmpty());
    }

    // Messages the connection must not send are logged and dropped; the
    // connection stays open and goes on working.
    void sendGuards_data()
    {
        QTest::addColumn<qsizetype>("bodySize"); // 0: a message that cannot be encoded
        QTest::addColumn<bool>("delivered");
        QTest::addColumn<QStringList>("logs");
        QTest::newRow("frame of exactly 16 MiB") << qsizetype(16'777'216) << true << QStringList();
        QTest::newRow("one byte over the frame limit")
            << qsizetype(16'777'217) << false
            << QStringList{u"Send failed: a message of 16777217 bytes is longer than a frame may "
                           u"be (16777216 bytes)"_s};
        QTest::newRow("not encodable")
            << qsizetype(0) << false
            << QStringList{u"Encoding failed: a non-finite number cannot be written as JSON"_s};
    }

    void sendGuards()
    {
        QFETCH(qsizetype, bodySize);
        QFETCH(bool, delivered);
        QFETCH(QStringList, logs);
        LiveState notANumber;
        notANumber.volume = std::nan("");
        const KeypadMessage message = bodySize > 0 ? requestIconsOfSize(bodySize)
                                                   : KeypadMessage(KeypadMessage::Live{notANumber});
        LogCapture log;
        Desk desk;
        const auto device = connectedDevice(desk);
        QVERIFY(device);
        desk.connection->send(message);
        QVERIFY(roundTrip(*device));
        QCOMPARE(device->bodies().size(), delivered ? 2 : 1);
        if (delivered) {
            QCOMPARE(device->bodies().first().size(), bodySize);
            QVERIFY(device->bodies().first().startsWith(R"({"requestIcons":)"));
        }
        QVERIFY(!device->sawInvalidFrame());
        QCOMPARE(desk.events, QStringList({u"ready"_s, u"message ping"_s}));
        QCOMPARE(log.texts(connectionLog), logs);
    }

    // Output that waits in this process for a device is bounded: the send
    // that would take it past 32 MiB closes the connection instead. Nothing
    // leaves the process while the sends run, so the kernel's socket buffers
    // play no part in where the bound falls.
    void boundsOutputForADeviceThatStopsReading()
    {
        LogCapture log;
        Desk desk;
        const auto device = connectedDevice(desk);
        QVERIFY(device);
        const KeypadMessage icon = KeypadMessage::Icon{u"image:00"_s, QByteArray(768 * 1024, 'p')};
        const qint64 frameSize = frame(icon).size();
        const qint64 fitting = KeypadConnection::maxPendingOutput / frameSize;
        for (qint64 i = 0; i < fitting; ++i)
            desk.connection->send(icon);
        QCOMPARE(desk.events, QStringList{u"ready"_s});
        desk.connection->send(icon);
        QCOMPARE(desk.events.constLast(), u"failed: The device stopped reading its messages"_s);
        QCOMPARE(
            log.texts(connectionLog),
            QStringList{u"Device stopped reading: %1 bytes waiting; closing the connection"_s.arg(
                fitting * frameSize)});
    }

    // A device that keeps reading gets far more than the bound without trouble.
    void aReadingDeviceGetsEverything()
    {
        LogCapture log;
        Desk desk;
        const auto device = connectedDevice(desk);
        QVERIFY(device);
        const KeypadMessage icon = KeypadMessage::Icon{u"image:00"_s, QByteArray(768 * 1024, 'p')};
        // Six rounds of 6 MiB: 36 MiB in all, never 32 MiB waiting at once.
        const int batch = 8;
        for (int sent = 0; sent < 48;) {
            for (int i = 0; i < batch; ++i, ++sent)
                desk.connection->send(icon);
            QTRY_COMPARE(device->bodies().size(), sent);
        }
        QVERIFY(!desk.failed());
        QVERIFY(log.texts(connectionLog).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestKeypadConnection)
#include "TestKeypadConnection.moc"
