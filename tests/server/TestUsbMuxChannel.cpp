/*
 * Tests UsbMuxChannel, a single local-socket connection to usbmuxd. It finds the socket from
 * USBMUXD_SOCKET_ADDRESS, writes framed XML property lists tagged per channel, and reads framed
 * replies in XML or binary form within size and depth limits. It reports the end through onClose
 * once, and after detach it hands out raw device bytes in chunks. One FakeUsbMux started in
 * initTestCase serves every test, and open() waits until the fake sees each new channel. Results
 * and closes come from the event loop, never from inside the call that asks for them.
 */
#include "server/UsbMuxChannel.h"
#include "support/FakeUsbMux.h"

#include <QSignalSpy>
#include <QTest>

#include <plist/plist.h>

#include <memory>

using namespace vostrel;
using namespace vostrel::test;
using namespace Qt::StringLiterals;

namespace {

// The fixed start of each XML message the channel writes, up to the opening of the dictionary.
const QByteArray xmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                           "<plist version=\"1.0\">\n<dict>\n";
// Every written dictionary ends with these two keys, after the caller's own keys.
const QByteArray xmlTail = "\t<key>ProgName</key>\n\t<string>Vostrel</string>\n"
                           "\t<key>ClientVersionString</key>\n\t<string>Vostrel-1</string>\n"
                           "</dict>\n</plist>\n";

// Builds a binary property list with libplist, turning every value to a string, so the reader can
// be checked on the binary form; the buffer and the dictionary are both freed.
QByteArray binaryPropertyList(const PropertyListEntries& entries)
{
    plist_t dict = plist_new_dict();
    for (const auto& [key, value] : entries)
        plist_dict_set_item(dict, key.toUtf8().constData(),
                            plist_new_string(value.toString().toUtf8().constData()));
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(dict, &bytes, &length);
    QByteArray out(bytes, length);
    plist_to_bin_free(bytes);
    plist_free(dict);
    return out;
}

// Wraps a string in `depth` arrays under the key "Deep". For example, nested(2) gives
// <array><array><string>x</string></array></array> inside the dictionary.
QByteArray nested(int depth)
{
    QByteArray inner = "<string>x</string>";
    for (int i = 0; i < depth; ++i)
        inner = "<array>" + inner + "</array>";
    return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Deep</key>" + inner +
           "</dict></plist>";
}

} // namespace

class TestUsbMuxChannel : public QObject
{
    Q_OBJECT

private:
    FakeUsbMux m_mux;

    // A started channel and the fake's end of it.
    std::pair<std::unique_ptr<UsbMuxChannel>, FakeUsbMux::Client*> open()
    {
        // Counts clients before starting so the newest client is known to belong to this channel.
        const qsizetype before = m_mux.clients().size();
        auto channel = std::make_unique<UsbMuxChannel>();
        channel->start();
        if (!QTest::qWaitFor([&] { return m_mux.clients().size() > before; }))
            return {std::move(channel), nullptr};
        return {std::move(channel), m_mux.clients().constLast()};
    }

private Q_SLOTS:
    // Every test below connects to this one fake, through open() or the socket path.
    void initTestCase() { QVERIFY(m_mux.start()); }

    // Only a "UNIX:" prefix with a non-empty path overrides the default; an empty path or a TCP
    // address falls back to /var/run/usbmuxd.
    void findsTheSocket_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QString>("path");
        QTest::newRow("unset") << QByteArray() << u"/var/run/usbmuxd"_s;
        QTest::newRow("unix path") << QByteArray("UNIX:/tmp/x/usbmuxd") << u"/tmp/x/usbmuxd"_s;
        QTest::newRow("empty unix path") << QByteArray("UNIX:") << u"/var/run/usbmuxd"_s;
        QTest::newRow("tcp address") << QByteArray("127.0.0.1:27015") << u"/var/run/usbmuxd"_s;
    }
    void findsTheSocket()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QString, path);
        // The variable is restored before QCOMPARE, because a failing compare returns at once and
        // would leave it changed for later tests.
        const QByteArray saved = qgetenv("USBMUXD_SOCKET_ADDRESS");
        if (variable.isNull())
            qunsetenv("USBMUXD_SOCKET_ADDRESS");
        else
            qputenv("USBMUXD_SOCKET_ADDRESS", variable);
        const QString found = UsbMuxChannel::socketPath();
        qputenv("USBMUXD_SOCKET_ADDRESS", saved);
        QCOMPARE(found, path);
    }

    // Each expected message is a 16-byte header followed by the XML text; the header's first field
    // changes with the payload's length.
    void writesExactMessages_data()
    {
        QTest::addColumn<PropertyListEntries>("message");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("Listen") << PropertyListEntries{{u"MessageType"_s, u"Listen"_s}}
                                << QByteArray::fromHex("68010000"
                                                       "01000000"
                                                       "08000000"
                                                       "01000000") +
                                       xmlHead +
                                       "\t<key>MessageType</key>\n\t<string>Listen</string>\n" +
                                       xmlTail;
        QTest::newRow("Connect") << PropertyListEntries{{u"MessageType"_s, u"Connect"_s},
                                                        {u"DeviceID"_s, qint64(3)},
                                                        {u"PortNumber"_s, qint64(48056)}}
                                 << QByteArray::fromHex("c5010000"
                                                        "01000000"
                                                        "08000000"
                                                        "01000000") +
                                        xmlHead +
                                        "\t<key>MessageType</key>\n\t<string>Connect</string>\n"
                                        "\t<key>DeviceID</key>\n\t<integer>3</integer>\n"
                                        "\t<key>PortNumber</key>\n\t<integer>48056</integer>\n" +
                                        xmlTail;
        // The program's own name and version always win, and come last.
        QTest::newRow("own ProgName replaced")
            << PropertyListEntries{{u"ProgName"_s, u"other"_s}, {u"MessageType"_s, u"Listen"_s}}
            << QByteArray::fromHex("68010000"
                                   "01000000"
                                   "08000000"
                                   "01000000") +
                   xmlHead + "\t<key>MessageType</key>\n\t<string>Listen</string>\n" + xmlTail;
    }
    void writesExactMessages()
    {
        QFETCH(PropertyListEntries, message);
        QFETCH(QByteArray, expected);
        auto [channel, client] = open();
        QVERIFY(client);
        channel->send(message);
        QTRY_COMPARE(client->messages.size(), 1);
        QCOMPARE(client->messages.constFirst().raw, expected);
        // tag() reports the last tag used; one message sent gives 1.
        QCOMPARE(channel->tag(), 1u);
    }

    void countsTagsPerChannel()
    {
        auto [first, client] = open();
        QVERIFY(client);
        // A message with no property-list form is not written and takes no tag.
        first->send({{u"MessageType"_s, u"Bad"_s}, {u"Number"_s, qint64(-1)}});
        QCOMPARE(first->tag(), 0u);
        // These two messages take tags 1 and 2, because the refused one before them took none.
        first->send({{u"MessageType"_s, u"ListDevices"_s}});
        first->send({{u"MessageType"_s, u"Listen"_s}});
        QTRY_COMPARE(client->messages.size(), 2);
        QCOMPARE(client->messages.at(0).tag, 1u);
        QCOMPARE(client->messages.at(0).dictionary.value(u"MessageType"_s), u"ListDevices"_s);
        QCOMPARE(client->messages.at(1).tag, 2u);

        // A new channel starts its own count at 1.
        auto [second, secondClient] = open();
        QVERIFY(secondClient);
        second->send({{u"MessageType"_s, u"Listen"_s}});
        QTRY_COMPARE(secondClient->messages.size(), 1);
        QCOMPARE(secondClient->messages.at(0).tag, 1u);
    }

    // A null `expected` means the read must fail with an empty optional. An empty but non-null
    // string means a dictionary was read without a MessageType, since value().toString() then
    // gives "".
    void readsMessages_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("thenClose");
        // The MessageType of the dictionary read, or a null string for nothing.
        QTest::addColumn<QString>("expected");

        const QByteArray attached =
            FakeUsbMux::frame({{u"MessageType"_s, u"Attached"_s}, {u"DeviceID"_s, qint64(4)}});
        QTest::newRow("xml") << attached << false << u"Attached"_s;
        // Only the first of two frames in one write is returned by one read.
        QTest::newRow("two in one write")
            << FakeUsbMux::frame({{u"MessageType"_s, u"Paired"_s}}) + attached << false
            << u"Paired"_s;
        const QByteArray binary = binaryPropertyList({{u"MessageType"_s, u"Detached"_s}});
        QTest::newRow("binary") << FakeUsbMux::header(quint32(16 + binary.size())) + binary << false
                                << u"Detached"_s;
        // A length of 16 leaves no payload, and a length below 16 cannot hold the header; both
        // fail without reading the frame that follows.
        QTest::newRow("length 16") << FakeUsbMux::header(16) + attached << false << QString();
        QTest::newRow("length 1,000,016")
            << FakeUsbMux::header(1'000'016) + QByteArray(64, ' ') << false << QString();
        QTest::newRow("length below the header")
            << FakeUsbMux::header(3) + attached << false << QString();
        QTest::newRow("one byte of junk") << FakeUsbMux::header(17) + "x" << false << QString();
        const QByteArray array = "<?xml version=\"1.0\"?><plist version=\"1.0\"><array>"
                                 "<string>Attached</string></array></plist>";
        QTest::newRow("array at the root")
            << FakeUsbMux::header(quint32(16 + array.size())) + array << false << QString();
        // One level past maxPropertyListDepth fails; one level below it is read.
        const QByteArray deep = nested(maxPropertyListDepth + 1);
        QTest::newRow("nested too deep")
            << FakeUsbMux::header(quint32(16 + deep.size())) + deep << false << QString();
        const QByteArray fine = nested(maxPropertyListDepth - 1);
        // Found by fuzzing: libplist's copy of such text aborted the program.
        static const char nul[] = "<plist version=\"1.0\"><dict><key>MessageType</key>"
                                  "<string>Attached\0</string></dict></plist>";
        // sizeof minus one drops only the literal's final terminator and keeps the NUL inside the
        // string, which the expected value also keeps.
        const QByteArray withNul(nul, sizeof nul - 1);
        QTest::newRow("text holding a NUL character")
            << FakeUsbMux::header(quint32(16 + withNul.size())) + withNul << false
            << u"Attached\0"_s;
        // Found by fuzzing: libplist aborted the program on reading such a key.
        // A dictionary whose one key is "a" and a NUL, in UTF-16.
        static const char nulKey[] =
            "bplist00\xd1\x01\x02\x62\x00\x61\x00\x00\x51\x78\x08\x0b\x10"
            "\x00\x00\x00\x00\x00\x00\x01\x01\x00\x00\x00\x00\x00\x00\x00\x03"
            "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x12";
        const QByteArray withNulKey(nulKey, sizeof nulKey - 1);
        QTest::newRow("key holding a NUL character")
            << FakeUsbMux::header(quint32(16 + withNulKey.size())) + withNulKey << false
            << QString();
        QTest::newRow("nested within bounds")
            << FakeUsbMux::header(quint32(16 + fine.size())) + fine << false << QString(u""_s);

        // The largest message accepted: a payload of 999,999 bytes.
        QByteArray largest = encodeXmlPropertyList({{u"MessageType"_s, u"Big"_s}}).value();
        largest.insert(largest.indexOf("</plist>"), QByteArray(999'999 - largest.size(), ' '));
        QTest::newRow("largest") << FakeUsbMux::header(1'000'015) + largest << false << u"Big"_s;

        // A hang-up before a whole frame has arrived fails the read.
        QTest::newRow("end inside the header") << attached.left(10) << true << QString();
        QTest::newRow("end inside the payload") << attached.left(40) << true << QString();
        QTest::newRow("end at once") << QByteArray() << true << QString();
    }
    void readsMessages()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, thenClose);
        QFETCH(QString, expected);
        auto [channel, client] = open();
        QVERIFY(client);
        client->socket->write(bytes);
        client->socket->flush();
        if (thenClose)
            client->socket->disconnectFromServer();

        std::optional<std::optional<QVariantMap>> result;
        // The same two-level optional as in TestUsbDeviceLink: set on callback, empty inside on
        // failure.
        channel->read([&](std::optional<QVariantMap> message) { result = std::move(message); });
        // Even with bytes already waiting, the callback is not called inside read().
        QVERIFY(!result); // never inside the call
        QTRY_VERIFY(result.has_value());
        if (expected.isNull()) {
            QVERIFY(!result->has_value());
        } else {
            QVERIFY(result->has_value());
            QCOMPARE((*result)->value(u"MessageType"_s).toString(), expected);
        }
    }

    // Counts onClose calls. Hang-ups and cancels report once however they combine, while a
    // detached channel reports nothing when the device later hangs up.
    void reportsTheEndOnce_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("reports");
        QTest::newRow("usbmuxd hangs up") << u"hang up"_s << 1;
        QTest::newRow("cancelled") << u"cancel"_s << 1;
        QTest::newRow("cancelled twice") << u"cancel twice"_s << 1;
        QTest::newRow("hangs up, then cancelled") << u"hang up, cancel"_s << 1;
        QTest::newRow("detached, then hangs up") << u"detach, hang up"_s << 0;
    }
    void reportsTheEndOnce()
    {
        QFETCH(QString, how);
        QFETCH(int, reports);
        auto [channel, client] = open();
        QVERIFY(client);
        int closes = 0;
        channel->onClose = [&] { ++closes; };
        QSignalSpy gone(&m_mux, &FakeUsbMux::clientClosed);
        for (const QString& step : how.split(u", "_s)) {
            if (step == u"hang up") {
                client->socket->disconnectFromServer();
                // Waits until the channel's own socket has seen the hang-up before the next step
                // runs.
                QTRY_VERIFY(channel->socket()->state() == QLocalSocket::UnconnectedState);
            } else if (step == u"cancel") {
                const int before = closes;
                channel->cancel();
                QCOMPARE(closes, before); // reported from the event loop, not inside cancel()
            } else if (step == u"cancel twice") {
                channel->cancel();
                channel->cancel();
            } else if (step == u"detach") {
                channel->detach();
            }
        }
        // Waits until the fake has seen the connection close, whichever side ended it.
        QTRY_VERIFY(gone.size() == 1 || client->isClosed);
        QTRY_COMPARE(closes, reports);
        // Runs the event loop once more to show no late second report follows.
        QCoreApplication::processEvents();
        QCOMPARE(closes, reports);
    }

    void reportsAMissingSocket()
    {
        const QByteArray saved = qgetenv("USBMUXD_SOCKET_ADDRESS");
        // The variable is set only while the channel is built, showing the socket path is fixed at
        // construction.
        qputenv("USBMUXD_SOCKET_ADDRESS",
                "UNIX:" + QFile::encodeName(m_mux.socketPath()) + ".none");
        UsbMuxChannel channel;
        qputenv("USBMUXD_SOCKET_ADDRESS", saved);
        int closes = 0;
        channel.onClose = [&] { ++closes; };
        std::optional<std::optional<QVariantMap>> result;
        channel.start();
        channel.send({{u"MessageType"_s, u"Listen"_s}});
        channel.read([&](std::optional<QVariantMap> message) { result = std::move(message); });
        // The failure is not reported inside start, send or read; onClose then fires once, the
        // pending read fails and hasConnected stays false.
        QCOMPARE(closes, 0);
        QTRY_COMPARE(closes, 1);
        QTRY_VERIFY(result.has_value());
        QVERIFY(!result->has_value());
        QVERIFY(!channel.hasConnected());
    }

    // After detach, raw bytes come out in chunks of at most 65,536 bytes, so 100,000 written give
    // one chunk of 65,536. isComplete is set when the end arrives, with or without bytes.
    void readsDeviceBytesWhenDetached_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("thenClose");
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<bool>("complete");
        QTest::newRow("some bytes") << QByteArray("\x16\x03\x01") << false << qsizetype(3) << false;
        QTest::newRow("more than one read")
            << QByteArray(100'000, 'a') << false << qsizetype(65'536) << false;
        QTest::newRow("bytes and the end together")
            << QByteArray("\x16\x03\x01") << true << qsizetype(3) << true;
        QTest::newRow("the end alone") << QByteArray() << true << qsizetype(0) << true;
    }
    void readsDeviceBytesWhenDetached()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, thenClose);
        QFETCH(qsizetype, size);
        QFETCH(bool, complete);
        auto [channel, client] = open();
        QVERIFY(client);
        // Detach comes only after the connection is up, so the chunk read goes to the device
        // stream.
        QTRY_VERIFY(channel->hasConnected());
        channel->detach();
        std::optional<UsbMuxChannel::Chunk> chunk;
        channel->readChunk([&](UsbMuxChannel::Chunk c) { chunk = std::move(c); });
        if (!bytes.isEmpty()) {
            // Let the read wait for the device first.
            QCoreApplication::processEvents();
            QVERIFY(!chunk);
        }
        client->socket->write(bytes);
        client->socket->flush();
        if (thenClose)
            client->socket->disconnectFromServer();
        QTRY_VERIFY(chunk.has_value());
        QCOMPARE(chunk->data.size(), size);
        QCOMPARE(chunk->data, bytes.left(size));
        QCOMPARE(chunk->isComplete, complete);
        QVERIFY(!chunk->failed);
    }
};

QTEST_GUILESS_MAIN(TestUsbMuxChannel)
#include "TestUsbMuxChannel.moc"
