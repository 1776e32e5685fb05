/*
 * Tests UsbDeviceLink, which listens to usbmuxd for attached USB devices, opens a tunnel to each
 * one, sends a hello and, once the device speaks, relays its bytes to the main listener on a port
 * fetched from a callback. Rig joins a FakeUsbMux, a FakeWorkScheduler whose delays the tests run
 * by hand, and a QTcpServer that collects accepted sockets. Its helpers step a device from attach
 * through tunnel to a running relay. Retry timing is read from the scheduler's requested, pending
 * and cancelled lists: tunnels wait 2 s and then double up to 8 s, and the usbmuxd monitor waits 5
 * s. SystemUsbmuxd runs the real daemon in a private mount namespace, so one test can check the
 * wire format against it.
 */
#include "server/KeypadConnection.h"
#include "server/TlsListener.h"
#include "server/UsbDeviceLink.h"
#include "server/UsbMuxChannel.h"
#include "support/FakeUsbMux.h"
#include "support/FakeWorkScheduler.h"
#include "support/LogCapture.h"
#include "support/TestDevice.h"

#include <QPointer>
#include <QProcess>
#include <QSslCipher>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

#include <unistd.h>

using namespace vostrel;
using namespace vostrel::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

using Answer = FakeUsbMux::Answer;
using Delays = QList<std::chrono::milliseconds>;

// Needed so PropertyListEntries can be a QTest data column, as in ignoresEvents_data and
// TestUsbMuxChannel.
Q_DECLARE_METATYPE(PropertyListEntries)

namespace {

// The id handed to the link; makesTheHello and carriesADeviceToTheListener expect it as UTF-8 at
// the end of the hello.
const QString macID = u"6F9619FF-8B86-D011-B42D-00C04FC964FF"_s;
// Logging category whose texts the tests read back from LogCapture to count attach and outage
// lines.
const QString usbLog = u"vostrel.usb"_s;
// Pre-shared key given to both TlsListener and TestDevice; the PSK handshake succeeds only because
// both sides hold the same bytes.
const QByteArray linkKey =
    QByteArray::fromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");

// usbmuxd, the link under test on a clock of the test's own, and a plain TCP
// listener standing for the server's main listener.
struct Rig
{
    // startMux false leaves the fake daemon down, for tests that use the system daemon or start
    // with an outage.
    explicit Rig(bool startMux = true)
    {
        // A QVERIFY inside a constructor only returns from the constructor; the failure is still
        // recorded against the running test.
        if (startMux)
            QVERIFY(mux.start());
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        // Sockets are kept as QPointer, so a socket deleted after its relay ends reads as null
        // instead of dangling.
        QObject::connect(&listener, &QTcpServer::newConnection, &listener, [this] {
            while (QTcpSocket* socket = listener.nextPendingConnection())
                accepted.append(socket);
        });
        // The callback reads `port` when the link calls it, not now. Later changes therefore take
        // effect: carriesADeviceToTheListener points it at a TLS listener, and
        // noListenerMeansAnotherTry empties it. portAsked shows when and how often the link asks.
        port = listener.serverPort();
        // The shared clock becomes the link's scheduler, so every retry and restart delay lands in
        // clock->pending() and waits until a test calls runNext.
        link = std::make_unique<UsbDeviceLink>(
            macID,
            [this] {
                ++portAsked;
                return port;
            },
            clock);
    }

    // Starts the monitor and waits until usbmuxd heard Listen.
    bool startMonitor()
    {
        link->startMonitor();
        // The fake exposes a monitor only after that client has sent Listen, so a non-null value
        // means the link is listening for events.
        return QTest::qWaitFor([&] { return mux.monitor() != nullptr; });
    }

    // Attaches `device` and waits for the Connect it brings.
    bool attach(qint64 device)
    {
        // Growth is compared instead of an absolute size, so the helper also works for a second
        // device or after retries.
        const qsizetype before = mux.connectRequests().size();
        mux.attach(device);
        return QTest::qWaitFor([&] { return mux.connectRequests().size() > before; });
    }

    // Waits for the open tunnel of `device` with the hello read.
    FakeUsbMux::Client* tunnel(qint64 device)
    {
        // The last tunnel is taken because retries leave earlier, closed tunnels in the list;
        // helloComplete means the fake has read the whole hello.
        FakeUsbMux::Client* found = nullptr;
        const bool complete = QTest::qWaitFor([&] {
            const auto open = mux.tunnels(device);
            found = open.isEmpty() ? nullptr : open.constLast();
            return found && found->helloComplete;
        });
        return complete ? found : nullptr;
    }

    // Brings `device` to a running relay: the tunnel is accepted, the device
    // speaks and the listener has taken the connection.
    QTcpSocket* relaying(qint64 device)
    {
        const qsizetype before = accepted.size();
        if (!attach(device))
            return nullptr;
        FakeUsbMux::Client* client = tunnel(device);
        if (!client)
            return nullptr;
        // The link asks for the listener port only after the device speaks. The five bytes of
        // "first" start the relay, and the wait ends once the accepted socket holds them.
        client->write("first");
        if (!QTest::qWaitFor([&] {
                return accepted.size() > before && accepted.constLast()->bytesAvailable() >= 5;
            }))
            return nullptr;
        return accepted.constLast();
    }

    // Waits for an exact count of pending delays. After one refused Connect, for example,
    // pending() becomes Delays{2s} and the default count of 1 matches.
    bool waitForPending(qsizetype count = 1)
    {
        return QTest::qWaitFor([&] { return clock->pending().size() == count; });
    }

    // Members are destroyed in reverse order, so link goes first while the mux, clock and listener
    // it uses still exist.
    LogCapture log;
    FakeUsbMux mux;
    std::shared_ptr<FakeWorkScheduler> clock = std::make_shared<FakeWorkScheduler>();
    QTcpServer listener;
    QList<QPointer<QTcpSocket>> accepted;
    std::optional<quint16> port;
    int portAsked = 0;
    std::unique_ptr<UsbDeviceLink> link;
};

// The system's own usbmuxd, alone in a mount namespace whose /run is a
// temporary folder: its socket appears there, and copies of the test do not
// meet. No device is attached, so it refuses every Connect.
class SystemUsbmuxd
{
public:
    ~SystemUsbmuxd() { stop(); }

    // Nothing when it runs; otherwise why it cannot run here.
    QString start()
    {
        // Searched in these folders as well as PATH, because sbin folders are often missing from
        // PATH.
        const QStringList sbin{u"/usr/sbin"_s, u"/sbin"_s, u"/usr/bin"_s, u"/bin"_s};
        const QString usbmuxd = QStandardPaths::findExecutable(u"usbmuxd"_s, sbin);
        const QString unshare = QStandardPaths::findExecutable(u"unshare"_s, sbin);
        // The returned text becomes the QSKIP reason in worksWithTheSystemDaemon; an empty string
        // means the daemon is up.
        if (usbmuxd.isEmpty() || unshare.isEmpty())
            return u"usbmuxd or unshare is not installed"_s;
        if (::geteuid() != 0)
            return u"a mount namespace of its own needs root"_s;
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // unshare gives the shell its own mount namespace. The shell binds the temporary folder
        // ($0) over /run and then execs usbmuxd ($1), so the daemon's socket appears in m_dir.
        m_process.start(unshare, {u"--mount"_s, u"sh"_s, u"-c"_s,
                                  u"mount --bind \"$0\" /run && exec \"$1\" -f -vv -U root -p -n"_s,
                                  m_dir.path(), usbmuxd});
        // Waits up to 10 s for either the socket file or the process to exit. In both the timeout
        // case and the exit case, the merged output explains the failure.
        if (!QTest::qWaitFor([&] { return QFile::exists(socketPath()) || !isRunning(); }, 10000) ||
            !isRunning())
            return u"usbmuxd did not start: "_s + QString::fromLocal8Bit(output());
        return {};
    }

    // Asks politely first and kills only if the process has not ended within 5 s; the second wait
    // reaps the killed process.
    void stop()
    {
        if (!isRunning())
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }

    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    QString socketPath() const { return m_dir.path() + u"/usbmuxd"_s; }
    // readAll drains the process buffer, so each read is appended to m_output; repeated calls and
    // waitForLog therefore see the whole log so far.
    QByteArray output()
    {
        m_output += m_process.readAll();
        return m_output;
    }
    // Waits until the daemon has written `text` `count` times.
    bool waitForLog(const QByteArray& text, int count = 1)
    {
        return QTest::qWaitFor([&] { return output().count(text) >= count; }, 10000);
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QByteArray m_output;
};

} // namespace

class TestUsbDeviceLink : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The hello is "VKUSB1", then one length byte, then the id's UTF-8 cut to at most 255 bytes.
    // For example, "Büro" is 5 bytes because ü takes 2, so the length byte is 0x05; 300 'a'
    // characters give 0xff followed by 255 bytes.
    void makesTheHello_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QByteArray>("hello");
        QTest::newRow("a UUID") << macID << "VKUSB1\x24" + macID.toUtf8();
        QTest::newRow("empty") << QString() << QByteArray("VKUSB1\0", 7);
        QTest::newRow("300 characters")
            << QString(300, u'a') << "VKUSB1\xff" + QByteArray(255, 'a');
        QTest::newRow("exactly 255 bytes")
            << QString(255, u'b') << "VKUSB1\xff" + QByteArray(255, 'b');
        // Cut by bytes, even inside a character: 200 × "é" is 400 bytes.
        QTest::newRow("cut inside a character")
            << QString(200, QChar(0xe9))
            << "VKUSB1\xff" + QString(200, QChar(0xe9)).toUtf8().left(255);
        QTest::newRow("non-ASCII") << u"Büro"_s << "VKUSB1\x05" + u"Büro"_s.toUtf8();
    }
    void makesTheHello()
    {
        QFETCH(QString, id);
        QFETCH(QByteArray, hello);
        QCOMPARE(makeUsbHello(id), hello);
        // Byte 6 is the length byte and must equal the bytes after the 7-byte prefix, even when
        // the cut falls inside a character.
        QCOMPARE(quint8(makeUsbHello(id).at(6)), quint8(hello.size() - 7));
    }

    // A device on the cable reaches the listener through usbmuxd: hello first,
    // then TLS end to end and framed messages both ways.
    void carriesADeviceToTheListener()
    {
        Rig rig;
        TlsListener tls(makeTLSParameters(linkKey));
        QVERIFY(tls.listen(QHostAddress::LocalHost));
        rig.port = tls.serverPort();
        QPointer<KeypadConnection> connection;
        QList<KeypadMessage> received;
        bool ended = false;
        QObject::connect(&tls, &QTcpServer::newConnection, &tls, [&] {
            // Each accepted connection answers every message it receives with a Welcome carrying
            // macID, which the device side checks below.
            connection = new KeypadConnection(tls.nextPendingConnection(), 5s, &tls);
            connection->onEvent = [&](const KeypadConnection::Event& event) {
                if (const auto* m = std::get_if<KeypadConnection::Message>(&event)) {
                    received.append(m->message);
                    MacWelcome welcome;
                    welcome.protocolVersion = 2;
                    welcome.macID = macID;
                    welcome.macName = u"desk"_s;
                    connection->send(KeypadMessage::Welcome{welcome});
                } else if (std::holds_alternative<KeypadConnection::Failed>(event)) {
                    ended = true;
                }
            };
            connection->start();
        });

        QVERIFY(rig.startMonitor());
        QCOMPARE(rig.mux.listenCount(), 1);
        QVERIFY(rig.attach(1));
        const FakeUsbMux::Message& request = rig.mux.clients().constLast()->messages.constFirst();
        QCOMPARE(request.dictionary.value(u"DeviceID"_s), QVariant(qint64(1)));
        QCOMPARE(request.dictionary.value(u"PortNumber"_s), QVariant(qint64(48056)));
        FakeUsbMux::Client* client = rig.tunnel(1);
        QVERIFY(client);
        QCOMPARE(client->hello, makeUsbHello(macID));
        QCOMPARE(rig.log.texts(usbLog), QList<QString>{u"USB device 1 attached"_s});
        // Nothing reaches the listener before the device has spoken.
        QCOMPARE(rig.portAsked, 0);
        QVERIFY(!connection);

        TestDevice device({linkKey});
        device.connectTo(client->bridge());
        QTRY_VERIFY(device.isReady());
        QTRY_VERIFY(connection && connection->isReady());
        // The negotiated cipher shows that the PSK from linkKey was used end to end, not some
        // other suite.
        QCOMPARE(device.socket().sessionCipher().name(), u"PSK-AES128-GCM-SHA256"_s);
        // The listener sees a connection from the loopback interface: how USB sessions are told
        // apart.
        QVERIFY(connection->socket()->peerAddress().isLoopback());
        // The port is asked exactly once per relay.
        QCOMPARE(rig.portAsked, 1);

        DeviceHello hello;
        hello.protocolVersion = 2;
        hello.deviceID = u"device-1"_s;
        hello.deviceName = u"Tablet"_s;
        device.send(KeypadMessage::Hello{hello});
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(received.constFirst().get<KeypadMessage::Hello>()->hello.deviceName, u"Tablet"_s);
        QTRY_COMPARE(device.bodies().size(), 1);
        const KeypadMessage welcome = device.messages().constFirst();
        QVERIFY(welcome.is<KeypadMessage::Welcome>());
        QCOMPARE(welcome.get<KeypadMessage::Welcome>()->welcome.macID, macID);
        // A healthy relay schedules nothing.
        QVERIFY(rig.clock->pending().isEmpty());

        // The device goes away: the relay closes and the tunnel tries again in 2 s.
        device.disconnect();
        QTRY_VERIFY(ended);
        QVERIFY(rig.waitForPending());
        // One 2 s retry follows the relay's end; running it makes the link send a second Connect
        // for device 1.
        QCOMPARE(rig.clock->pending(), Delays{2s});
        QVERIFY(rig.clock->runNext());
        QTRY_COMPARE(rig.mux.connectRequests(), (QList<qint64>{1, 1}));
    }

    // Each row is an event the link must skip. Only MessageType "Attached", an integer DeviceID
    // and a Properties dictionary whose ConnectionType is exactly "USB" start a tunnel. A Detached
    // event for an unknown device and a stray Result are passed over too.
    void ignoresEvents_data()
    {
        QTest::addColumn<PropertyListEntries>("event");
        const QVariant usb = QVariantMap{{u"ConnectionType"_s, u"USB"_s}};
        QTest::newRow("over the network") << PropertyListEntries{
            {u"MessageType"_s, u"Attached"_s},
            {u"DeviceID"_s, qint64(5)},
            {u"Properties"_s, QVariantMap{{u"ConnectionType"_s, u"Network"_s}}}};
        QTest::newRow("lower-case usb")
            << PropertyListEntries{{u"MessageType"_s, u"Attached"_s},
                                   {u"DeviceID"_s, qint64(5)},
                                   {u"Properties"_s, QVariantMap{{u"ConnectionType"_s, u"usb"_s}}}};
        QTest::newRow("no Properties")
            << PropertyListEntries{{u"MessageType"_s, u"Attached"_s}, {u"DeviceID"_s, qint64(5)}};
        QTest::newRow("Properties not a dictionary")
            << PropertyListEntries{{u"MessageType"_s, u"Attached"_s},
                                   {u"DeviceID"_s, qint64(5)},
                                   {u"Properties"_s, u"USB"_s}};
        QTest::newRow("ConnectionType not text") << PropertyListEntries{
            {u"MessageType"_s, u"Attached"_s},
            {u"DeviceID"_s, qint64(5)},
            {u"Properties"_s, QVariantMap{{u"ConnectionType"_s, qint64(1)}}}};
        QTest::newRow("DeviceID as text") << PropertyListEntries{
            {u"MessageType"_s, u"Attached"_s}, {u"DeviceID"_s, u"5"_s}, {u"Properties"_s, usb}};
        QTest::newRow("no DeviceID")
            << PropertyListEntries{{u"MessageType"_s, u"Attached"_s}, {u"Properties"_s, usb}};
        QTest::newRow("MessageType not text") << PropertyListEntries{
            {u"MessageType"_s, qint64(1)}, {u"DeviceID"_s, qint64(5)}, {u"Properties"_s, usb}};
        QTest::newRow("another type") << PropertyListEntries{
            {u"MessageType"_s, u"Paired"_s}, {u"DeviceID"_s, qint64(5)}, {u"Properties"_s, usb}};
        QTest::newRow("Detached without a tunnel")
            << PropertyListEntries{{u"MessageType"_s, u"Detached"_s}, {u"DeviceID"_s, qint64(5)}};
        QTest::newRow("Result") << PropertyListEntries{{u"MessageType"_s, u"Result"_s},
                                                       {u"Number"_s, qint64(0)}};
    }
    void ignoresEvents()
    {
        QFETCH(PropertyListEntries, event);
        Rig rig;
        QVERIFY(rig.startMonitor());
        rig.mux.sendToMonitor(event);
        // A good event behind it shows the first one was read and passed by.
        QVERIFY(rig.attach(7));
        QCOMPARE(rig.mux.connectRequests(), QList<qint64>{7});
        // Two clients: the monitor and the tunnel for device 7, so the skipped event opened none.
        QCOMPARE(rig.mux.clients().size(), 2);
        QCOMPARE(rig.log.texts(usbLog), QList<QString>{u"USB device 7 attached"_s});
        // Nothing was requested, so the skipped event caused neither a retry nor a monitor
        // restart.
        QVERIFY(rig.clock->requested().isEmpty());
    }

    void attachesEachDeviceOnce()
    {
        Rig rig;
        QVERIFY(rig.startMonitor());
        // The second Attached for 7 is sent without waiting; device 8 then works as a barrier, and
        // the Connect list shows 7 only once.
        rig.mux.attach(7);
        rig.mux.attach(7);
        QVERIFY(rig.attach(8));
        QVERIFY(rig.tunnel(8));
        QCOMPARE(rig.mux.connectRequests(), (QList<qint64>{7, 8}));
        QCOMPARE(rig.log.texts(usbLog),
                 (QList<QString>{u"USB device 7 attached"_s, u"USB device 8 attached"_s}));
    }

    // Each answer is one way the fake makes the first Connect fail, from an explicit refusal to a
    // broken reply or a hang-up.
    void retriesAFailedConnect_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::newRow("refused") << Answer::refuse;
        QTest::newRow("no Number") << Answer::noNumber;
        QTest::newRow("Number as text") << Answer::textNumber;
        QTest::newRow("unreadable reply") << Answer::badLength;
        QTest::newRow("usbmuxd hangs up") << Answer::hangUp;
    }
    void retriesAFailedConnect()
    {
        QFETCH(Answer, answer);
        Rig rig;
        // Only the first Connect gets this answer; the retry below is let through, as
        // rig.tunnel(3) shows.
        rig.mux.answers = {answer};
        QVERIFY(rig.startMonitor());
        QVERIFY(rig.attach(3));
        FakeUsbMux::Client* first = rig.mux.clients().constLast();
        QVERIFY(rig.waitForPending());
        QCOMPARE(rig.clock->pending(), Delays{2s});
        // The failed attempt's connection is closed.
        QTRY_VERIFY(first->isClosed);
        // A failed Connect never gets as far as sending the hello.
        QVERIFY(first->hello.isEmpty());

        QVERIFY(rig.clock->runNext());
        QVERIFY(rig.tunnel(3));
        QCOMPARE(rig.mux.connectRequests(), (QList<qint64>{3, 3}));
        // The listener port is not asked during a failed attempt, nor during a successful tunnel
        // whose device has not spoken.
        QCOMPARE(rig.portAsked, 0);
    }

    void retryDelaysGrow()
    {
        Rig rig;
        // Six refusals, so each of the six Connects fails and each one requests a delay.
        rig.mux.answers = QList<Answer>(6, Answer::refuse);
        QVERIFY(rig.startMonitor());
        QVERIFY(rig.attach(2));
        // Each pass runs the pending retry and waits for the Connect it brings, so requested()
        // grows by one delay per refusal.
        for (int attempt = 2; attempt <= 6; ++attempt) {
            QVERIFY(rig.waitForPending());
            QVERIFY(rig.clock->runNext());
            QTRY_COMPARE(rig.mux.connectRequests().size(), attempt);
        }
        // The last refusal is answered in its own time.
        QTRY_COMPARE(rig.clock->requested(), (Delays{2s, 4s, 8s, 8s, 8s, 8s}));
        // No retry was cancelled along the way; each delay was run.
        QCOMPARE(rig.clock->cancelled(), 0);
    }

    // Once a relay ran, the next attempt comes after 2 s again, then 4, then 8.
    void aRelayResetsTheDelay()
    {
        Rig rig;
        // Two refusals request 2 s and 4 s; the third Connect is let through and its tunnel
        // becomes a relay.
        rig.mux.answers = {Answer::refuse, Answer::refuse};
        QVERIFY(rig.startMonitor());
        QVERIFY(rig.attach(4));
        for (int i = 0; i < 2; ++i) {
            QVERIFY(rig.waitForPending());
            QVERIFY(rig.clock->runNext());
        }
        FakeUsbMux::Client* client = rig.tunnel(4);
        QVERIFY(client);
        client->write("first");
        QTRY_VERIFY(!rig.accepted.isEmpty() && rig.accepted.constFirst()->bytesAvailable() == 5);
        QCOMPARE(rig.accepted.constFirst()->readAll(), "first");

        // After the relay ends the delay starts again at 2 s. The next Connect is refused and asks
        // for 4 s, the one after is refused and asks for 8 s, and the third is accepted, giving 2,
        // 4, 2, 4, 8 in all.
        rig.mux.answers = {Answer::refuse, Answer::refuse};
        client->socket->disconnectFromServer();
        for (int i = 0; i < 3; ++i) {
            QVERIFY(rig.waitForPending());
            QVERIFY(rig.clock->runNext());
        }
        QCOMPARE(rig.clock->requested(), (Delays{2s, 4s, 2s, 4s, 8s}));
    }

    void detachCancelsAPendingRetry()
    {
        Rig rig;
        rig.mux.answers = {Answer::refuse};
        QVERIFY(rig.startMonitor());
        QVERIFY(rig.attach(3));
        QVERIFY(rig.waitForPending());
        rig.mux.detach(3);
        // Detach cancels the one pending retry, so runNext finds nothing left to run.
        QTRY_COMPARE(rig.clock->cancelled(), 1);
        QVERIFY(rig.clock->pending().isEmpty());
        QVERIFY(!rig.clock->runNext());
        // A later device is served; the detached one is not tried again.
        QVERIFY(rig.attach(9));
        // Device 9 works as a barrier; no Connect for 3 came after its detach.
        QCOMPARE(rig.mux.connectRequests(), (QList<qint64>{3, 9}));
    }

    void detachClosesARunningRelay()
    {
        Rig rig;
        QVERIFY(rig.startMonitor());
        QPointer<QTcpSocket> server = rig.relaying(6);
        QVERIFY(server);
        FakeUsbMux::Client* client = rig.mux.tunnels(6).constFirst();
        rig.mux.detach(6);
        // The listener-side socket may already be deleted (null QPointer) or merely unconnected;
        // both mean the relay is closed.
        QTRY_VERIFY(!server || server->state() == QAbstractSocket::UnconnectedState);
        QTRY_VERIFY(client->isClosed);
        // Lets any late event run before checking that a detach, unlike a relay ending by itself,
        // requests no retry.
        QCoreApplication::processEvents();
        QVERIFY(rig.clock->pending().isEmpty());
        QCOMPARE(rig.clock->requested(), Delays{});
    }

    void theRelayCarriesBytesInOrder()
    {
        Rig rig;
        QVERIFY(rig.startMonitor());
        QPointer<QTcpSocket> server = rig.relaying(6);
        QVERIFY(server);
        FakeUsbMux::Client* client = rig.mux.tunnels(6).constFirst();
        client->write(" second");
        QByteArray up;
        // "first" from relaying() is still unread on the server, and bytes may arrive in pieces,
        // so reads are gathered until the whole text is there.
        QTRY_VERIFY((up += server->readAll(), up == "first second"));
        server->write("down");
        QTRY_COMPARE(client->received, "down");
        // The listener ends the connection: the device side closes too, and a
        // new attempt follows 2 s later.
        server->disconnectFromHost();
        QTRY_VERIFY(client->isClosed);
        QVERIFY(rig.waitForPending());
        QCOMPARE(rig.clock->pending(), Delays{2s});
    }

    void aDeviceThatSpeaksAndLeavesGetsNoRelay()
    {
        Rig rig;
        QVERIFY(rig.startMonitor());
        QVERIFY(rig.attach(5));
        FakeUsbMux::Client* client = rig.tunnel(5);
        QVERIFY(client);
        client->write("bye");
        // Flushing first makes "bye" reach the link before the hang-up. The device spoke, yet the
        // link asks for no port and only schedules a retry.
        client->socket->flush();
        client->socket->disconnectFromServer();
        QVERIFY(rig.waitForPending());
        QCOMPARE(rig.clock->pending(), Delays{2s});
        QCOMPARE(rig.portAsked, 0);
    }

    void noListenerMeansAnotherTry()
    {
        Rig rig;
        // With no port to offer, the link asks once, closes the tunnel, accepts nothing and
        // retries after 2 s.
        rig.port.reset();
        QVERIFY(rig.startMonitor());
        QVERIFY(rig.attach(5));
        FakeUsbMux::Client* client = rig.tunnel(5);
        QVERIFY(client);
        client->write("first");
        QVERIFY(rig.waitForPending());
        QCOMPARE(rig.clock->pending(), Delays{2s});
        QCOMPARE(rig.portAsked, 1);
        QTRY_VERIFY(client->isClosed);
        QVERIFY(rig.accepted.isEmpty());
    }

    void restartsWhenUsbmuxdGoesAway()
    {
        Rig rig;
        QVERIFY(rig.startMonitor());
        QPointer<QTcpSocket> server = rig.relaying(6);
        QVERIFY(server);
        // Device 7 is refused so that it sits waiting on a retry while device 6 relays; both kinds
        // of tunnel are present when the monitor drops.
        rig.mux.answers = {Answer::refuse};
        QVERIFY(rig.attach(7)); // waiting to retry
        QVERIFY(rig.waitForPending());

        // Closing the monitor socket stands for usbmuxd going away.
        rig.mux.monitor()->socket->disconnectFromServer();
        QTRY_COMPARE(rig.log.texts(usbLog).count(u"usbmuxd connection closed"_s), 1);
        // Every tunnel is gone: the relay, and the retry.
        QTRY_VERIFY(!server || server->state() == QAbstractSocket::UnconnectedState);
        QTRY_VERIFY(rig.mux.tunnels(6).isEmpty());
        // The 2 s retry for device 7 is cancelled and replaced by a single 5 s restart of the
        // monitor.
        QCOMPARE(rig.clock->pending(), Delays{5s});
        QCOMPARE(rig.clock->cancelled(), 1);

        QVERIFY(rig.clock->runNext());
        // The restart sends Listen again. Device 6, attached anew, gets a fresh tunnel, and the
        // closed line is logged once while the attach line appears twice.
        QTRY_COMPARE(rig.mux.listenCount(), 2);
        QVERIFY(rig.attach(6));
        QVERIFY(rig.tunnel(6));
        QCOMPARE(rig.log.texts(usbLog).count(u"usbmuxd connection closed"_s), 1);
        QCOMPARE(rig.log.texts(usbLog).count(u"USB device 6 attached"_s), 2);
    }

    // Every row is a frame the monitor cannot read: a header with no payload, a length over the
    // limit, a root that is not a dictionary, and text that is not a property list.
    void restartsAfterAnUnreadableEvent_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("length 16") << FakeUsbMux::header(16);
        QTest::newRow("length 1,000,016") << FakeUsbMux::header(1'000'016) + QByteArray(32, ' ');
        const QByteArray array = "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>";
        QTest::newRow("not a dictionary") << FakeUsbMux::header(quint32(16 + array.size())) + array;
        QTest::newRow("not a property list") << FakeUsbMux::header(16 + 5) + "hello";
    }
    void restartsAfterAnUnreadableEvent()
    {
        QFETCH(QByteArray, bytes);
        Rig rig;
        QVERIFY(rig.startMonitor());
        FakeUsbMux::Client* monitor = rig.mux.monitor();
        monitor->socket->write(bytes);
        QVERIFY(rig.waitForPending());
        // Any unreadable frame closes the monitor and requests the same 5 s restart as losing
        // usbmuxd.
        QCOMPARE(rig.clock->pending(), Delays{5s});
        QTRY_VERIFY(monitor->isClosed);
        QVERIFY(rig.clock->runNext());
        QTRY_COMPARE(rig.mux.listenCount(), 2);
        QVERIFY(rig.attach(1));
    }

    // The messages are what the system's usbmuxd understands, and the link
    // outlives a restart of the daemon.
    void worksWithTheSystemDaemon()
    {
        // The fake daemon stays down, so the link talks only to the system daemon.
        Rig rig(false);
        SystemUsbmuxd daemon;
        if (const QString problem = daemon.start(); !problem.isEmpty())
            QSKIP(qPrintable(problem));
        // The channel reads this variable for its socket path; the "UNIX:" form is the one
        // findsTheSocket shows it accepting.
        qputenv("USBMUXD_SOCKET_ADDRESS", "UNIX:" + QFile::encodeName(daemon.socketPath()));

        UsbMuxChannel channel;
        channel.start();
        channel.send({{u"MessageType"_s, u"Connect"_s},
                      {u"DeviceID"_s, qint64(1)},
                      {u"PortNumber"_s, UsbDeviceLink::devicePortOnWire}});
        // The outer optional is set when the callback runs; the inner one is empty when the read
        // failed.
        std::optional<std::optional<QVariantMap>> reply;
        channel.read([&](std::optional<QVariantMap> r) { reply = std::move(r); });
        QTRY_VERIFY(reply.has_value());
        QVERIFY(reply->has_value());
        QCOMPARE((*reply)->value(u"MessageType"_s), QVariant(u"Result"_s));
        // No such device.
        QCOMPARE((*reply)->value(u"Number"_s), QVariant(qint64(2)));
        channel.cancel();

        rig.link->startMonitor();
        // The daemon's own log shows it took the link's Listen, and nothing is pending afterwards,
        // so the link saw no error.
        QVERIFY2(daemon.waitForLog("now LISTENING"), daemon.output().constData());
        QCoreApplication::processEvents();
        QVERIFY(rig.clock->pending().isEmpty());

        daemon.stop();
        QVERIFY(rig.waitForPending());
        // Stopping the daemon ends the monitor: one 5 s restart is requested, with one log line.
        QCOMPARE(rig.clock->pending(), Delays{5s});
        QCOMPARE(rig.log.texts(usbLog), QList<QString>{u"usbmuxd connection closed"_s});

        SystemUsbmuxd again;
        if (const QString problem = again.start(); !problem.isEmpty())
            QFAIL(qPrintable(problem));
        // Set before runNext so that the channel created by the restart finds the new daemon's
        // socket.
        qputenv("USBMUXD_SOCKET_ADDRESS", "UNIX:" + QFile::encodeName(again.socketPath()));
        QVERIFY(rig.clock->runNext());
        QVERIFY2(again.waitForLog("now LISTENING"), again.output().constData());
    }

    void logsEachOutageOnce()
    {
        // With no daemon, each monitor attempt fails at once and requests another 5 s restart.
        Rig rig(false);
        rig.link->startMonitor();
        for (int attempt = 0; attempt < 3; ++attempt) {
            QVERIFY(rig.waitForPending());
            QCOMPARE(rig.clock->pending(), Delays{5s});
            QVERIFY(rig.clock->runNext());
        }
        QVERIFY(rig.waitForPending());
        // Three failed restarts still leave a single log line, so an outage is logged once.
        QCOMPARE(rig.log.texts(usbLog), QList<QString>{u"usbmuxd connection closed"_s});

        // A successful restart ends the outage, and the next loss is therefore logged again.
        QVERIFY(rig.mux.start());
        QVERIFY(rig.clock->runNext());
        QTRY_COMPARE(rig.mux.listenCount(), 1);
        rig.mux.stop();
        QVERIFY(rig.waitForPending());
        QCOMPARE(rig.log.texts(usbLog),
                 (QList<QString>{u"usbmuxd connection closed"_s, u"usbmuxd connection closed"_s}));
    }
};

QTEST_GUILESS_MAIN(TestUsbDeviceLink)
#include "TestUsbDeviceLink.moc"
