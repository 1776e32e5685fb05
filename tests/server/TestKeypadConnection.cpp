#include "server/KeypadConnection.h"
#include "server/TlsListener.h"
#include "support/LogCapture.h"
#include "support/OpensslClient.h"
#include "support/TestDevice.h"

#include <QPointer>
#include <QProcess>
#include <QSslCipher>
#include <QTcpServer>
#include <QTest>
#include <QtEndian>

#include <memory>

#include <signal.h>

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

// A frame of exactly `size` bytes of body that decodes as requestIcons.
QByteArray requestIconsOfSize(qsizetype size)
{
    const QByteArray head = R"({"requestIcons":{"_0":[")";
    const QByteArray tail = R"("]}})";
    return header(quint32(size)) + head + QByteArray(size - head.size() - tail.size(), 'a') + tail;
}

// The desktop end: a listener that wraps every accepted connection in a
// KeypadConnection and writes down what it reports.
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
    QList<KeypadMessage> messages;
    // Run after a message or failed event has been written down.
    std::function<void(const KeypadMessage&)> onMessage;
    std::function<void()> onFailed;

private:
    void record(const KeypadConnection::Event& event)
    {
        if (std::holds_alternative<KeypadConnection::Ready>(event)) {
            events.append(u"ready"_s);
        } else if (const auto* m = std::get_if<KeypadConnection::Message>(&event)) {
            events.append(u"message "_s + rawValue(m->message.kind()));
            messages.append(m->message);
            if (onMessage)
                onMessage(m->message);
        } else {
            const auto& failed = std::get<KeypadConnection::Failed>(event);
            events.append(failed.error ? u"failed: "_s + failed.error->description : u"failed"_s);
            if (onFailed)
                onFailed();
        }
    }
};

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
        desk.onMessage = [&desk](const KeypadMessage& m) {
            if (m.is<KeypadMessage::Ping>())
                desk.connection->send(KeypadMessage::Pong{});
        };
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

    // A TLS client nobody here wrote: openssl's, framing by hand.
    void talksToAnIndependentClient()
    {
        Desk desk;
        desk.onMessage = [&desk](const KeypadMessage& m) {
            if (m.is<KeypadMessage::Ping>())
                desk.connection->send(KeypadMessage::Pong{});
        };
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
            << QList<QByteArray>{header(1) + "7", ping} << false
            << QStringList{ready, u"message ping"_s}
            << QStringList{
                   u"Decoding failed: the data is not valid JSON (illegal value at offset 1)"_s};
        QTest::newRow("length 16777216 is read")
            << QList<QByteArray>{requestIconsOfSize(16'777'216)} << false
            << QStringList{ready, u"message requestIcons"_s} << QStringList();
        QTest::newRow("length 16777217")
            << QList<QByteArray>{header(16'777'217)} << false << QStringList{ready, failed}
            << QStringList{u"Invalid frame length 16777217"_s};
        QTest::newRow("length FFFFFFFF is unsigned")
            << QList<QByteArray>{header(0xFFFFFFFF)} << false << QStringList{ready, failed}
            << QStringList{u"Invalid frame length 4294967295"_s};
        QTest::newRow("decoding failure keeps the connection")
            << QList<QByteArray>{encodeFrame(R"({"ping":{},"pong":{}})") + ping} << false
            << QStringList{ready, u"message ping"_s}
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
        TestDevice device({linkKey});
        device.connectTo(desk.port());
        QTRY_VERIFY(device.isReady());
        for (const QByteArray& piece : pieces) {
            device.sendRawAndFlush(piece);
            QTest::qWait(20);
        }
        if (hangUp)
            device.disconnect();
        QTRY_COMPARE(desk.events, events);
        QTest::qWait(50);
        QCOMPARE(desk.events, events);
        QCOMPARE(log.texts(connectionLog), logs);
        if (desk.failed())
            QTRY_VERIFY(device.isDisconnected());
    }

    void closeIsIdempotentAndFinal()
    {
        LogCapture log;
        Desk desk;
        TestDevice device({linkKey});
        device.connectTo(desk.port());
        QTRY_VERIFY(device.isReady());
        QTRY_COMPARE(desk.events, QStringList{u"ready"_s});
        desk.connection->close();
        desk.connection->close();
        desk.connection->send(KeypadMessage::Pong{});
        QVERIFY(desk.connection->isClosed());
        QTRY_VERIFY(device.isDisconnected());
        QCOMPARE(desk.events, QStringList({u"ready"_s, u"failed"_s}));
        QVERIFY(device.bodies().isEmpty());
        QVERIFY(log.texts(connectionLog).isEmpty());
    }

    // What was sent before close() still reaches the device.
    void closeHandsOverQueuedMessages()
    {
        Desk desk;
        TestDevice device({linkKey});
        device.connectTo(desk.port());
        QTRY_VERIFY(desk.connection && desk.connection->isReady());
        desk.connection->send(KeypadMessage::Pong{});
        desk.connection->close();
        QTRY_VERIFY(device.isDisconnected());
        QCOMPARE(device.bodies(), QList<QByteArray>{R"({"pong":{}})"});
    }

    void closeFromInsideTheMessageEvent()
    {
        Desk desk;
        desk.onMessage = [&desk](const KeypadMessage&) {
            desk.connection->send(KeypadMessage::Pong{});
            desk.connection->close();
        };
        TestDevice device({linkKey});
        device.connectTo(desk.port());
        QTRY_VERIFY(device.isReady());
        device.sendRawAndFlush(frame(KeypadMessage::Ping{}) + frame(KeypadMessage::Ping{}));
        QTRY_VERIFY(desk.failed());
        QTest::qWait(50);
        QCOMPARE(desk.events, QStringList({u"ready"_s, u"message ping"_s, u"failed"_s}));
        // What the callback sent went out before the connection ended.
        QTRY_COMPARE(device.bodies(), QList<QByteArray>{R"({"pong":{}})"});
    }

    // The owner may drop the connection from inside any event, including one
    // raised from within the socket's own signals.
    void ownerDeletesTheConnectionInsideAnEvent_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("onMessage");
        QTest::addColumn<QStringList>("events");
        const QByteArray ping = frame(KeypadMessage::Ping{});
        QTest::newRow("message") << QByteArray(ping + ping) << true
                                 << QStringList{u"ready"_s, u"message ping"_s};
        QTest::newRow("failed after an invalid length")
            << QByteArray(header(0)) << false << QStringList{u"ready"_s, u"failed"_s};
        QTest::newRow("failed at the end of the stream")
            << QByteArray() << false << QStringList{u"ready"_s, u"failed"_s};
    }

    void ownerDeletesTheConnectionInsideAnEvent()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, onMessage);
        QFETCH(QStringList, events);
        Desk desk;
        if (onMessage)
            desk.onMessage = [&desk](const KeypadMessage&) { delete desk.connection; };
        else
            desk.onFailed = [&desk] { delete desk.connection; };
        TestDevice device({linkKey});
        device.connectTo(desk.port());
        QTRY_VERIFY(device.isReady());
        if (bytes.isEmpty())
            device.disconnect();
        else
            device.sendRawAndFlush(bytes);
        QTRY_VERIFY(!desk.connection);
        QTRY_VERIFY(device.isDisconnected());
        QCOMPARE(desk.events, events);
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
        Desk desk(true, 1000ms);
        desk.onMessage = [&desk](const KeypadMessage&) {
            desk.connection->send(KeypadMessage::Pong{});
        };
        TestDevice device({linkKey});
        device.connectTo(desk.port());
        QTRY_VERIFY(device.isReady());
        QTest::qWait(1200);
        QCOMPARE(desk.events, QStringList{u"ready"_s});
        device.send(KeypadMessage::Ping{});
        QTRY_COMPARE(device.bodies().size(), 1);
        QVERIFY(log.texts(connectionLog).isEmpty());
    }

    // Messages pile up for a device that stops reading; past 32 MiB the
    // connection is closed instead of buffering more.
    void boundsOutputForADeviceThatStopsReading()
    {
        LogCapture log;
        Desk desk;
        QProcess client;
        QVERIFY2(startOpensslClient(client, desk.port(), linkKey),
                 "openssl is needed (scripts/setup installs it)");
        QTRY_COMPARE(desk.events, QStringList{u"ready"_s});
        // The device stops reading altogether.
        QCOMPARE(::kill(pid_t(client.processId()), SIGSTOP), 0);

        const KeypadMessage icon = KeypadMessage::Icon{u"image:00"_s, QByteArray(768 * 1024, 'p')};
        int sent = 0;
        while (sent < 400 && !desk.failed()) {
            desk.connection->send(icon);
            ++sent;
            QTest::qWait(1);
        }
        ::kill(pid_t(client.processId()), SIGKILL);
        client.waitForFinished();

        QVERIFY(desk.failed());
        QCOMPARE(desk.events.constLast(), u"failed: The device stopped reading its messages"_s);
        // More than 32 MiB went out before the limit was reached: the limit
        // counts what waits in this process, not what the system took.
        QVERIFY2(sent > 32, qPrintable(QString::number(sent)));
        const QStringList logs = log.texts(connectionLog);
        QCOMPARE(logs.size(), 1);
        QVERIFY(logs.first().startsWith(u"Device stopped reading: "_s));
    }

    // A device that keeps reading gets far more than the limit without trouble.
    void aReadingDeviceGetsEverything()
    {
        LogCapture log;
        Desk desk;
        TestDevice device({linkKey});
        device.connectTo(desk.port());
        QTRY_VERIFY(desk.connection && desk.connection->isReady());
        const KeypadMessage icon = KeypadMessage::Icon{u"image:00"_s, QByteArray(768 * 1024, 'p')};
        const int total = 48;
        for (int i = 0; i < total; ++i) {
            desk.connection->send(icon);
            QTest::qWait(1);
        }
        QTRY_COMPARE(device.bodies().size(), total);
        QVERIFY(!desk.failed());
        QVERIFY(log.texts(connectionLog).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestKeypadConnection)
#include "TestKeypadConnection.moc"
