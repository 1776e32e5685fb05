// The device server driven by the device-side test client over real loopback
// TLS with pre-shared keys: pairing, sessions and their first messages, the
// answer to every device message, profile edits from devices, pushes, and
// following the app in front (with a recording workspace, and on a real X
// server where the test plays the window manager).

#include "model/ProfileStore.h"
#include "platform/linux/LinuxWorkspace.h"
#include "server/KeypadServer.h"
#include "server/LinkSecurity.h"
#include "server/UsbDeviceLink.h"
#include "services/ExecutionError.h"
#include "support/FakeAudioBackend.h"
#include "support/FakeDesktopCommands.h"
#include "support/FakeFileViewer.h"
#include "support/FakeFocusedDocumentProbe.h"
#include "support/FakeInputEvents.h"
#include "support/FakeKeyboardLayout.h"
#include "support/FakePlayerSource.h"
#include "support/FakePreferences.h"
#include "support/FakeRecentDocumentIndex.h"
#include "support/FakeSecretStore.h"
#include "support/FakeServiceAdvertiser.h"
#include "support/FakeUsbMux.h"
#include "support/FakeWindowManager.h"
#include "support/FakeWorkspace.h"
#include "support/LogCapture.h"
#include "support/ProfileLayout.h"
#include "support/ServerFixture.h"
#include "support/TestDevice.h"
#include "support/TestEnvironment.h"
#include "support/XvfbServer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include <sys/resource.h>

using namespace vostrel;
using namespace vostrel::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Registers KeypadAction as a metatype so it can serve as a QTest data column, which
// runsKeyActions_data needs. Every test builds a Rig, a ServerFixture subclass whose server,
// profile store, secret store, preferences, advertiser and recording workspace, input, audio and
// player parts the test slots read and change directly. Devices come from rig.session() or
// rig.connect() and exchange KeypadMessage values with the server. The helpers turn what a device
// has received into a list of message kind names, so a whole answer compares as one string list.
// Rig::exchange marks the end of an answer by chasing the message with a ping, and Rig::press
// waits for an actionResult; init() wipes the data folder before every test so no profile or
// picture carries over.
Q_DECLARE_METATYPE(vostrel::KeypadAction)

namespace {

// The tick has tests of its own.
KeypadServer::Timings fastTimings()
{
    // Tests that change one field, such as tick or pairingWindow, copy these timings, change that
    // field and pass the result to Rig.
    return ServerFixture::fastTimings();
}

QString kindName(const KeypadMessage& message)
{
    // The kind as its raw string value, the same names the expected lists in these tests use, such
    // as "welcome" or "pong".
    return rawValue(message.kind());
}

// Callers pass as `from` the count of bodies() taken just before they sent, so only later messages
// are listed; a `from` at or past the end gives an empty list.
QStringList kinds(const TestDevice& device, qsizetype from = 0)
{
    QStringList out;
    // Read into a local list once, so the loop walks one fixed list even while the device keeps
    // receiving.
    const QList<KeypadMessage> messages = device.messages();
    for (qsizetype i = from; i < messages.size(); ++i)
        out.append(kindName(messages.at(i)));
    return out;
}

// A hello with a fixed device ID. Version 2 is the default; version 1 is passed by the tests of
// the older path, whose first messages have no profileList.
KeypadMessage hello(qint64 version = 2, const QString& name = u"Phone"_s)
{
    return KeypadMessage::Hello{{version, u"device-1"_s, name}};
}

// Different colours give different PNG bytes and so different image IDs, which lets a test tell
// its pictures apart.
QByteArray pngOf(const QColor& color, int side = 8)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(color);
    QByteArray png;
    // The QBuffer writes into `png`, so QImage::save can encode in memory instead of to a file.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Title and ID come from textKey's key; only the action is replaced.
KeypadButton keyWith(qint64 position, const QString& title, KeypadAction action)
{
    KeypadButton key = textKey(position, title);
    key.action = std::move(action);
    return key;
}

// `profile` with `key` on its first page, in place of the key in its slot.
KeypadProfile withKey(KeypadProfile profile, const KeypadButton& key)
{
    // Every key already at that position is removed first, so after the append page 0 holds
    // exactly one key there; the new key goes to the end of the button list, and later pages are
    // left alone.
    profile.pages[0].buttons.removeIf(
        [&key](const KeypadButton& other) { return other.position == key.position; });
    profile.pages[0].buttons.append(key);
    return profile;
}

// One server with recording platform parts, and devices to talk to it.
class Rig : public ServerFixture
{
public:
    using ServerFixture::ServerFixture;

    // Sends a key press and waits for its actionResult: the index of the first
    // message it brought, or -1 when no result came.
    static qsizetype press(TestDevice& device, const KeypadMessage& message)
    {
        // Taken before sending, so index `from` of messages() is the first message that came after
        // the press.
        const qsizetype from = device.bodies().size();
        device.send(message);
        // Other messages, such as buttonStates or live, may come around the result, so the check
        // looks for actionResult anywhere after `from`, for up to five seconds.
        const bool answered =
            QTest::qWaitFor([&] { return kinds(device, from).contains(u"actionResult"_s); }, 5000);
        // -1 lets callers check with QVERIFY(from >= 0) before indexing messages().
        return answered ? from : -1;
    }

    // Sends `message` and then a ping, and waits for the pong: whatever the
    // message was answered with arrived before it. The kinds after `from`,
    // the pong left out.
    static QStringList exchange(TestDevice& device, const KeypadMessage& message)
    {
        const qsizetype from = device.bodies().size();
        // When the message is itself a ping, its own pong and the chasing pong make two, so two
        // pongs mark the end; any other message needs one.
        const qsizetype pongs = message.is<KeypadMessage::Ping>() ? 2 : 1;
        // The server answers in order, so the chasing pong comes after everything this message
        // brought at once. Answers made on a worker, such as the apps list, can still come after
        // it.
        device.send(message);
        device.send(KeypadMessage::Ping{});
        // Generous: a profile of 16 MiB takes a while in a sanitizer build.
        if (!QTest::qWaitFor([&] { return kinds(device, from).count(u"pong"_s) >= pongs; }, 30000))
            return {u"no pong"_s};
        QStringList answer = kinds(device, from);
        // Drops the chasing pong. For a ping message the list was [pong, pong] and becomes [pong],
        // which is what the "ping" row expects.
        answer.removeLast();
        return answer;
    }
};

} // namespace

// QtTest runs each private slot as a test: initTestCase once before all of them, init before each
// one, and each `_data` slot feeds its rows, through QFETCH, to the slot of the same name. m_home
// is the temporary home shared by the whole run.
class TestKeypadServer : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryHome> m_home;

    // Each test starts from an empty data folder and no settings.
    void freshData() { QDir(m_home->vostrelData()).removeRecursively(); }

private Q_SLOTS:
    // Makes one temporary home for the run and points XDG_DATA_DIRS at a folder inside it before
    // anything uses GIO. Application folders are then looked up under the test's home, not the
    // machine's.
    void initTestCase()
    {
        m_home = std::make_unique<TemporaryHome>();
        // GIO reads the application folders once, at its first use.
        qputenv("XDG_DATA_DIRS", QFile::encodeName(m_home->path() + u"/system"_s));
    }

    // init also runs before each row of a data-driven test, so every row starts from an empty data
    // folder as well.
    void init() { freshData(); }

    // ---- construction

    void keepsTheComputersIdentifier()
    {
        // With nothing stored, building has to make an identifier, store it under macIDKey and
        // create a 32-byte secret.
        Rig first;
        const QString id = first.server->macID();
        // Unequal to the null QUuid means the string parses as a real UUID.
        QVERIFY(QUuid::fromString(id) != QUuid());
        // The identifier is kept in upper case.
        QCOMPARE(id, id.toUpper());
        QCOMPARE(first.preferences.values.value(KeypadServer::macIDKey).toString(), id);
        QCOMPARE(first.secret().size(), 32);

        // With false the server is not built until build(), so a stored identifier and secret can
        // be put in place first.
        Rig second(fastTimings(), false);
        second.preferences.values.insert(KeypadServer::macIDKey, u"KEPT-ID"_s);
        second.secrets.items.insert(sharedSecretAccount, QByteArray(32, 'k'));
        second.build();
        QCOMPARE(second.server->macID(), u"KEPT-ID"_s);
        QCOMPARE(second.server->macName(), u"Test Desk"_s);
        QCOMPARE(second.secret(), QByteArray(32, 'k'));
        // A secret that is already there is read and used; it is never saved over.
        QVERIFY(!second.secrets.calls.contains(u"save keypad.secret"_s));
    }

    void announcesTheMainListener()
    {
        Rig rig;
        // The listener is running as soon as the Rig exists, with a port assigned.
        QCOMPARE(rig.server->listenerState(), KeypadServer::ListenerState::running());
        QVERIFY(rig.server->port());
        // With no pairing window open, only the main service is advertised; startPairing adds the
        // pairing service as a second entry.
        const QList<ServiceAdvertiser::Service> active = rig.advertiser.active();
        QCOMPARE(active.size(), 1);
        QCOMPARE(active.constFirst().name, u"Test Desk"_s);
        QCOMPARE(active.constFirst().type, u"_vostrel._tcp"_s);
        QCOMPARE(active.constFirst().port, *rig.server->port());
        // The TXT record holds exactly one pair: the machine identifier under "mid".
        QCOMPARE(active.constFirst().txt,
                 (QList<QPair<QByteArray, QByteArray>>{{"mid", rig.server->macID().toUtf8()}}));
    }

    // A secret store that cannot be read must not cost the paired devices
    // their secret: the listener waits for the store instead.
    void waitsForAnUnreadableSecretStore()
    {
        Rig rig(fastTimings(), false);
        // Set before build, so the very first read of the secret fails.
        rig.secrets.unavailable = true;
        rig.build();
        // The failure text is the store's own error after the server's prefix.
        QCOMPARE(rig.server->listenerState().phase, KeypadServer::ListenerState::Phase::failed);
        QCOMPARE(rig.server->listenerState().failure,
                 u"The secret store is unavailable: the fake store is unavailable"_s);
        QVERIFY(!rig.server->port());
        // While the listener has failed, pairing does not start either: no code appears.
        rig.server->startPairing();
        QCOMPARE(rig.server->pairingCode(), std::nullopt);

        // The secret becomes readable without the test telling the server; QTRY_COMPARE waits for
        // the server to retry on its own and start the listener.
        rig.secrets.items.insert(sharedSecretAccount, QByteArray(32, 'p'));
        rig.secrets.unavailable = false;
        QTRY_COMPARE(rig.server->listenerState(), KeypadServer::ListenerState::running());
        // The secret it found is used as it is; no new one is made and saved.
        QVERIFY(!rig.secrets.calls.contains(u"save keypad.secret"_s));
        // A session completing shows that the listener started after the wait really serves
        // devices.
        QVERIFY(rig.session());
    }

    // A listener that fails while running is started again. Here it runs out
    // of file descriptors when it accepts.
    void restartsAFailedListener()
    {
#ifdef __SANITIZE_ADDRESS__
        // UndefinedBehaviorSanitizer opens a pipe for some of its own checks
        // and reports a false fault when no descriptor is left.
        QSKIP("runs out of file descriptors, which the sanitizers need too");
#endif
        Rig rig;
        // The port the child shell connects to once it is told to go.
        const quint16 firstPort = *rig.server->port();
        LogCapture log;
        // A client in a process of its own connects once told to, after the
        // limit below is in force.
        QProcess client;
        // The shell waits for a "go" line, opens a TCP connection on descriptor 3 to the port
        // passed as $0, then waits for another line so the connection stays open.
        client.start(u"bash"_s, {u"-c"_s, u"read go; exec 3<>/dev/tcp/127.0.0.1/$0; read done"_s,
                                 QString::number(firstPort)});
        QVERIFY(client.waitForStarted());

        // Only the soft limit is lowered; `saved` keeps the old values for restoring.
        rlimit limits{};
        QVERIFY(::getrlimit(RLIMIT_NOFILE, &limits) == 0);
        const rlimit saved = limits;
        // A new descriptor takes the lowest free number: make that one too high.
        QSet<int> open;
        // /proc/self/fd lists this process's open descriptors by number, including the ones Qt and
        // the child's pipes hold.
        for (const QString& fd : QDir(u"/proc/self/fd"_s).entryList(QDir::Files | QDir::System))
            open.insert(fd.toInt());
        // With descriptors 0 to 9 and 11 open, lowestFree is 10. A soft limit of 10 then leaves
        // every allowed number in use, so the server's accept that needs a new descriptor fails.
        int lowestFree = 0;
        while (open.contains(lowestFree))
            ++lowestFree;
        limits.rlim_cur = rlim_t(lowestFree);
        QVERIFY(::setrlimit(RLIMIT_NOFILE, &limits) == 0);
        // The client connects only now, so the server's accept runs under the lowered limit.
        client.write("go\n");
        const bool failed = QTest::qWaitFor([&] {
            return rig.server->listenerState().phase == KeypadServer::ListenerState::Phase::failed;
        });
        ::setrlimit(RLIMIT_NOFILE, &saved);
        QVERIFY(failed);
        // The first line logged in the vostrel.server category is the listener's failure.
        QVERIFY(log.texts(u"vostrel.server"_s).constFirst().startsWith(u"Listener failed: "_s));

        // With the limit back, the server brings the listener up again without any call from the
        // test.
        QTRY_COMPARE(rig.server->listenerState(), KeypadServer::ListenerState::running());
        QVERIFY(rig.server->port());
        QVERIFY(rig.session());
        // The child still holds its connection until killed; waitForFinished reaps it.
        client.kill();
        client.waitForFinished();
    }

    // ---- sessions

    void startsSessionsWithTheirFirstMessages_data()
    {
        // The only difference between the versions is the profileList, which version 1 does not
        // get.
        QTest::addColumn<qint64>("version");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("version 2") << qint64(2)
                                   << QStringList{u"welcome"_s, u"profile"_s, u"profileList"_s,
                                                  u"buttonStates"_s, u"live"_s};
        QTest::newRow("version 1")
            << qint64(1) << QStringList{u"welcome"_s, u"profile"_s, u"buttonStates"_s, u"live"_s};
    }

    void startsSessionsWithTheirFirstMessages()
    {
        QFETCH(qint64, version);
        QFETCH(QStringList, expected);
        Rig rig;
        // A web request key in slot 11 gives the version 1 downgrade something to change.
        WebRequest request;
        request.url = u"https://example.org/hook"_s;
        const KeypadProfile profile =
            withKey(rig.store->profile(), keyWith(11, u"Hook"_s, KeypadAction::Request{request}));
        rig.store->applyProfile(profile);

        // Attached before connecting, so the spy counts the session's start as one signal and its
        // end as a second.
        QSignalSpy sessionsChanged(rig.server.get(), &KeypadServer::sessionsChanged);
        const auto device = rig.session(version, u"Ann\u2019s Phone"_s);
        QVERIFY(device);
        QCOMPARE(kinds(*device), expected);

        const QList<KeypadMessage> messages = device->messages();
        // The welcome reports protocol 2 for both rows, whatever version the device said.
        const MacWelcome welcome = messages.at(0).get<KeypadMessage::Welcome>()->welcome;
        QCOMPARE(welcome.protocolVersion, 2);
        QCOMPARE(welcome.macID, rig.server->macID());
        QCOMPARE(welcome.macName, u"Test Desk"_s);
        QCOMPARE(welcome.edition, MacEdition::pro);
        QVERIFY(welcome.capabilities.contains(KeypadCapability::shell));
        const KeypadProfile sent = messages.at(1).get<KeypadMessage::Profile>()->profile;
        // Version 1 gets the profile as downgradedForProtocolV1 makes it; version 2 gets the
        // stored profile unchanged.
        QCOMPARE(sent, version >= 2 ? profile : profile.downgradedForProtocolV1());
        // Version 1 knows no web requests: the key stays, with an empty macro.
        QCOMPARE(sent.buttonByID(profile.pages[0].buttons.constLast().id)->action.kind(),
                 version >= 2 ? KeypadActionKind::webRequest : KeypadActionKind::macro);

        QCOMPARE(sessionsChanged.size(), 1);
        const QList<KeypadServer::Session> sessions = rig.server->sessions();
        QCOMPARE(sessions.size(), 1);
        QCOMPARE(sessions.constFirst().deviceName, u"Ann\u2019s Phone"_s);
        QCOMPARE(sessions.constFirst().protocolVersion, version);
        // Loopback is how the USB link delivers devices.
        QVERIFY(sessions.constFirst().isUSB);

        // After disconnecting, the session list empties and sessionsChanged has fired twice in
        // all.
        device->disconnect();
        QTRY_VERIFY(rig.server->sessions().isEmpty());
        QCOMPARE(sessionsChanged.size(), 2);
    }

    // A device on a cable, through usbmuxd (played by the test) and the USB
    // link, is served like one on the network and listed as USB.
    void servesDevicesOnACable()
    {
        // Started before the Rig, so the mux is already listening when the server comes up;
        // QTRY_VERIFY then waits for the server's monitor connection.
        FakeUsbMux mux;
        QVERIFY(mux.start());
        Rig rig;
        QTRY_VERIFY(mux.monitor());
        // Attaching device 7 must make the link open exactly one tunnel to it.
        mux.attach(7);
        QTRY_COMPARE(mux.tunnels(7).size(), 1);
        FakeUsbMux::Client* tunnel = mux.tunnels(7).constFirst();
        QTRY_VERIFY(tunnel->helloComplete);
        // Before the device speaks, the link sends a hello built from the machine identifier,
        // compared byte for byte with makeUsbHello.
        QCOMPARE(tunnel->hello, makeUsbHello(rig.server->macID()));

        // The tunnel's device end is bridged into a TLS client with the paired secret, so the
        // cable carries the same protocol as the network.
        const auto device = rig.connect(rig.secret(), tunnel->bridge());
        QTRY_VERIFY(device->isReady());
        device->send(hello(2, u"Cabled"_s));
        QTRY_COMPARE(kinds(*device), (QStringList{u"welcome"_s, u"profile"_s, u"profileList"_s,
                                                  u"buttonStates"_s, u"live"_s}));
        QCOMPARE(rig.server->sessions().size(), 1);
        QCOMPARE(rig.server->sessions().constFirst().deviceName, u"Cabled"_s);
        QVERIFY(rig.server->sessions().constFirst().isUSB);
    }

    void ignoresEverythingBeforeHelloAndASecondHello()
    {
        Rig rig;
        const auto device = rig.connect(rig.secret(), *rig.server->port());
        QTRY_VERIFY(device->isReady());
        // The ping and the app request come before hello and get no answer; the second hello and
        // the last ping come after it. Six kinds in all, the five first messages and one pong,
        // show the early ping was dropped, not held for later.
        device->send(KeypadMessage::Ping{});
        device->send(KeypadMessage::RequestApps{});
        device->send(hello());
        device->send(hello(1, u"Again"_s));
        device->send(KeypadMessage::Ping{});
        QTRY_COMPARE(kinds(*device).size(), 6);
        QCOMPARE(kinds(*device), (QStringList{u"welcome"_s, u"profile"_s, u"profileList"_s,
                                              u"buttonStates"_s, u"live"_s, u"pong"_s}));
        QCOMPARE(rig.server->sessions().size(), 1);
        // The name is still the first hello's: the second hello changed nothing.
        QCOMPARE(rig.server->sessions().constFirst().deviceName, u"Phone"_s);
    }

    void answersEveryDeviceMessage_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("expected");
        // Each row is a device message as JSON, or a marker the test slot turns into a message,
        // and the kinds expected before the chasing pong.
        const auto row = [](const char* name, const QString& json, const QStringList& expected) {
            QTest::newRow(name) << json << expected;
        };
        row("ping", uR"({"ping":{}})"_s, {u"pong"_s});
        // STORED is replaced by the ID of a picture the test saves; of the two IDs asked for, only
        // one icon comes back.
        row("icons",
            uR"({"requestIcons":{"_0":["image:00000000000000000000000000000000","STORED"]}})"_s,
            {u"icon"_s});
        // MANY is turned into a request for the stored picture ten thousand times.
        row("too many icons", u"MANY"_s, {u"icon"_s});
        row("apps", uR"({"requestApps":{}})"_s, {u"apps"_s});
        // Messages that only change state, such as editing or storing a picture, expect no reply
        // at all.
        row("editing", uR"({"setEditing":{"_0":true}})"_s, {});
        row("picture",
            uR"({"storeImage":{"id":"image:00000000000000000000000000000000","png":"AA=="}})"_s,
            {});
        row("default profile", uR"({"selectProfile":{"_0":{"defaultProfile":{}}}})"_s,
            {u"profileList"_s, u"profileList"_s});
        row("unknown key", uR"({"trigger":{"buttonID":"6B1E2C44-0A7D-4F3B-9C55-2D8E71A0B3F6"}})"_s,
            {});
        // A message only the desktop sends, and a hello after the session has started, are both
        // left unanswered.
        row("desktop's own message", uR"({"pong":{}})"_s, {});
        row("hello again",
            uR"({"hello":{"_0":{"protocolVersion":2,"deviceID":"x","deviceName":"y"}}})"_s, {});
        // OTHER PROFILE is turned into an update for a profile ID the store does not have; the
        // answer is a single profile message.
        row("other profile", u"OTHER PROFILE"_s, {u"profile"_s});
    }

    void answersEveryDeviceMessage()
    {
        QFETCH(QString, message);
        QFETCH(QStringList, expected);
        Rig rig;
        // One launchable app, so the apps answer has known content.
        rig.workspace.launchable = {{u"org.example.App"_s, u"App"_s}};
        const QByteArray png = pngOf(Qt::red);
        // Saved before the session, so the ID that replaces STORED names a picture on disk.
        const QString stored = KeyPictureStore::makeImageID(png);
        QVERIFY(KeyPictureStore::savePicture(png, stored));
        const auto device = rig.session();
        QVERIFY(device);

        // A placeholder; each branch below replaces it.
        KeypadMessage sent = KeypadMessage::Ping{};
        if (message == u"MANY") {
            sent = KeypadMessage::RequestIcons{QList<QString>(10000, stored)};
        } else if (message == u"OTHER PROFILE") {
            KeypadProfile other = rig.store->profile();
            // A fresh UUID, so the update cannot match the active profile's ID.
            other.id = QUuid::createUuid();
            sent = KeypadMessage::UpdateProfile{other};
        } else {
            // QFETCH gave a local copy, so replacing the marker leaves the row's data as it was.
            message.replace(u"STORED"_s, stored);
            sent = KeypadMessage::decode(message.toUtf8());
        }
        const qsizetype from = device->bodies().size();
        QStringList answer = Rig::exchange(*device, sent);
        // The apps answer comes from a worker: wait for it, then drop the pong by value, since the
        // pong may not be the last item.
        if (expected.contains(u"apps"_s)) {
            // Read on a worker: the answer may come after the pong.
            QTRY_VERIFY(kinds(*device, from).contains(u"apps"_s));
            answer = kinds(*device, from);
            answer.removeOne(u"pong"_s);
        }
        if (message == u"MANY") {
            // Bounded, however many the device asks for.
            QCOMPARE(answer.size(), KeypadServer::maxIconsPerRequest);
            answer = answer.mid(0, 1);
        }
        QCOMPARE(answer, expected);
        const QList<KeypadMessage> received = device->messages();
        // The message just before the chasing pong; when it is an icon it must carry the saved
        // picture's ID and exact bytes.
        const KeypadMessage last = received.at(received.size() - 2);
        if (const auto* icon = last.get<KeypadMessage::Icon>()) {
            QCOMPARE(icon->id, stored);
            QCOMPARE(icon->png, png);
        }
        if (expected.contains(u"apps"_s)) {
            // Searched for across everything received, since the apps message can come on either
            // side of the pong; the wait above makes sure one is there.
            const KeypadMessage apps =
                *std::find_if(received.cbegin(), received.cend(),
                              [](const KeypadMessage& m) { return m.is<KeypadMessage::Apps>(); });
            QCOMPARE(apps.get<KeypadMessage::Apps>()->apps,
                     (QList<AppInfo>{{u"org.example.App"_s, u"App"_s}}));
        }
    }

    void storesPicturesFromDevices()
    {
        Rig rig;
        const auto device = rig.session();
        QVERIFY(device);
        // Capture starts after the session, so only what storing logs is seen.
        LogCapture log;
        const QByteArray png = pngOf(Qt::blue);
        // makeImageID derives the ID from the bytes, which is what the server checks a picture's
        // name against.
        const QString id = KeyPictureStore::makeImageID(png);
        QVERIFY(Rig::exchange(*device, KeypadMessage::StoreImage{id, png}).isEmpty());
        QVERIFY(QFile::exists(*KeyPictureStore::pictureFilePath(id)));
        // A picture whose ID matches is stored without any log line.
        QVERIFY(log.texts(u"vostrel.server"_s).isEmpty());

        // A picture whose name does not match its content is refused.
        const QString wrong = KeyPictureStore::makeImageID("other");
        QVERIFY(Rig::exchange(*device, KeypadMessage::StoreImage{wrong, png}).isEmpty());
        QVERIFY(!QFile::exists(*KeyPictureStore::pictureFilePath(wrong)));
        QCOMPARE(log.texts(u"vostrel.server"_s),
                 QStringList{u"Rejected a picture from a device"_s});

        // Asking for both pictures brings one icon, because the refused one was never stored.
        QCOMPARE(Rig::exchange(*device, KeypadMessage::RequestIcons{{id, wrong}}),
                 QStringList{u"icon"_s});
    }

    // ---- profile edits from devices

    void refusesUnfitProfiles_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<qint64>("columns");
        QTest::addColumn<qint64>("rows");
        // `logged` says whether the refusal writes one log line: the grid size rows are refused
        // without one, the key and slot rows with one.
        QTest::addColumn<bool>("logged");
        QTest::newRow("9 columns") << u"Main: a@0"_s << qint64(9) << qint64(3) << false;
        QTest::newRow("1 column") << u"Main: a@0"_s << qint64(1) << qint64(3) << false;
        QTest::newRow("0 rows") << u"Main: a@0"_s << qint64(4) << qint64(0) << false;
        QTest::newRow("7 rows") << u"Main: a@0"_s << qint64(4) << qint64(7) << false;
        QTest::newRow("only folders") << u"*Folder: a@1"_s << qint64(4) << qint64(3) << false;
        // On 4 columns by 3 rows the slots run from 0 to 11, so slot 12 is one past the last.
        QTest::newRow("key past the grid") << u"Main: a@12"_s << qint64(4) << qint64(3) << true;
        QTest::newRow("negative slot") << u"Main: a@-1"_s << qint64(4) << qint64(3) << true;
        // A key at slot 0 of a folder page, the slot the row name calls the folder's back slot.
        QTest::newRow("back slot of a folder")
            << u"Main: a@0 | *Folder: b@0"_s << qint64(4) << qint64(3) << true;
        // Two keys, b and c, both at slot 5.
        QTest::newRow("two keys in one slot")
            << u"Main: a@0 b@5 c@5"_s << qint64(4) << qint64(3) << true;
    }

    void refusesUnfitProfiles()
    {
        QFETCH(QString, layout);
        QFETCH(qint64, columns);
        QFETCH(qint64, rows);
        QFETCH(bool, logged);
        Rig rig;
        const auto device = rig.session();
        QVERIFY(device);
        const KeypadProfile before = rig.store->profile();
        KeypadProfile edited = profileFromLayout(layout, columns, rows);
        // Same ID as the active profile, so only the layout can be the reason it is refused.
        edited.id = before.id;

        // The static check is asked first, so a row the rule does not catch fails here instead of
        // passing without testing anything.
        QVERIFY(KeypadServer::layoutProblem(edited));
        LogCapture log;
        // Refused without any answer, not even the profile sent back.
        QCOMPARE(Rig::exchange(*device, KeypadMessage::UpdateProfile{edited}), QStringList());
        QCOMPARE(rig.store->profile(), before);
        QCOMPARE(log.texts(u"vostrel.server"_s).size(), logged ? 1 : 0);
    }

    void takesProfileEdits()
    {
        Rig rig;
        // The new Editor profile is the one store->profile() returns from here on, as the bundle
        // ID check below relies on.
        rig.store->createProfile(u"org.example.Editor"_s, u"Editor"_s);
        const auto editor = rig.session(2, u"Editor"_s);
        const auto watcher = rig.session(2, u"Watcher"_s);
        QVERIFY(editor && watcher);
        // The watcher's count before the edit, so only what the edit pushed is compared.
        const qsizetype watched = watcher->bodies().size();

        KeypadProfile edited = rig.store->profile();
        edited.name = u"Renamed"_s;
        edited.appBundleID = u"org.example.Other"_s; // not the device's to change
        // The editor gets the stored profile, the key states and the list, in that order; the
        // watcher gets the same three.
        QCOMPARE(Rig::exchange(*editor, KeypadMessage::UpdateProfile{edited}),
                 (QStringList{u"profile"_s, u"buttonStates"_s, u"profileList"_s}));
        QCOMPARE(rig.store->profile().name, u"Renamed"_s);
        // The name from the device is kept, but the bundle ID stays the store's.
        QCOMPARE(rig.store->profile().appBundleID, u"org.example.Editor"_s);
        QTRY_COMPARE(kinds(*watcher, watched),
                     (QStringList{u"profile"_s, u"buttonStates"_s, u"profileList"_s}));
        QCOMPARE(watcher->messages().at(watched).get<KeypadMessage::Profile>()->profile,
                 rig.store->profile());

        // The same profile again changes nothing.
        QCOMPARE(Rig::exchange(*editor, KeypadMessage::UpdateProfile{rig.store->profile()}),
                 QStringList());
    }

    // A profile that arrives in one frame but whose own encoding would not
    // fit one: taking it would break every device's connection later.
    void refusesProfilesTooLargeToSendBack()
    {
        Rig rig;
        const auto device = rig.session();
        QVERIFY(device);
        const KeypadProfile before = rig.store->profile();
        KeypadProfile edited = before;
        KeypadButton& key = edited.pages[0].buttons[0];
        // Padding the title by maxEncodedSize minus the current size plus 100 characters leaves
        // the compact encoding about 100 bytes over the limit, since each 'x' is one byte in
        // UTF-8.
        const qsizetype size = encodeDocument(edited, JsonFormat::compact).size();
        key.title += QString(KeypadProfile::maxEncodedSize - size + 100, u'x');
        QVERIFY(!edited.fitsInOneMessage());
        // The update message still fits under maxFrameLength, so the frame is read as usual and
        // only the server's own size rule can refuse it.
        QVERIFY(
            encodeDocument(KeypadMessage(KeypadMessage::UpdateProfile{edited}), JsonFormat::compact)
                .size() <= qsizetype(FrameReader::maxFrameLength));

        LogCapture log;
        // Refusing sends the stored profile back, so the device can drop its edit.
        QCOMPARE(Rig::exchange(*device, KeypadMessage::UpdateProfile{edited}),
                 QStringList{u"profile"_s});
        QCOMPARE(rig.store->profile(), before);
        const QList<KeypadMessage> messages = device->messages();
        const auto* sentBack = messages.at(messages.size() - 2).get<KeypadMessage::Profile>();
        QVERIFY(sentBack);
        QCOMPARE(sentBack->profile, before);
        // The refusal logs exactly one line.
        QCOMPARE(log.texts(u"vostrel.server"_s).size(), 1);
    }

    void refusesScriptsFromDevices()
    {
        Rig rig;
        const auto device = rig.session();
        QVERIFY(device);
        const KeypadProfile before = rig.store->profile();
        // A shell command key in slot 11 of the stored profile.
        const KeypadProfile edited =
            withKey(before, keyWith(11, u"Run"_s, KeypadAction::ShellCommand{u"touch /tmp/x"_s}));
        LogCapture log;
        // Refused like any bad edit: the stored profile comes back, and the store is unchanged.
        QCOMPARE(Rig::exchange(*device, KeypadMessage::UpdateProfile{edited}),
                 QStringList{u"profile"_s});
        QCOMPARE(device->messages()
                     .at(device->messages().size() - 2)
                     .get<KeypadMessage::Profile>()
                     ->profile,
                 before);
        QCOMPARE(rig.store->profile(), before);
        QCOMPARE(log.texts(u"vostrel.server"_s),
                 QStringList{u"Rejected a profile update that adds or changes a script action"_s});
    }

    void refusesEditsFromOldDevicesThatWouldLoseKeys()
    {
        Rig rig;
        WebRequest request;
        request.url = u"https://example.org/hook"_s;
        const KeypadProfile profile =
            withKey(rig.store->profile(), keyWith(11, u"Hook"_s, KeypadAction::Request{request}));
        rig.store->applyProfile(profile);
        // A version 1 device sees the web request key as an empty macro.
        const auto device = rig.session(1);
        QVERIFY(device);

        // An edit of the profile the old device was shown; taking it would put that macro in place
        // of the web request.
        KeypadProfile edited = profile.downgradedForProtocolV1();
        edited.name = u"Renamed"_s;
        // Besides the profile sent back, the device gets a failed actionResult that tells the user
        // why.
        QCOMPARE(Rig::exchange(*device, KeypadMessage::UpdateProfile{edited}),
                 (QStringList{u"profile"_s, u"actionResult"_s}));
        const QList<KeypadMessage> messages = device->messages();
        QCOMPARE(messages.at(messages.size() - 3).get<KeypadMessage::Profile>()->profile,
                 profile.downgradedForProtocolV1());
        // Second to last, just before the chasing pong.
        const ActionResult result =
            messages.at(messages.size() - 2).get<KeypadMessage::Result>()->result;
        QVERIFY(!result.success);
        QCOMPARE(result.message, u"Update Vostrel on this device to edit this profile."_s);
        QCOMPARE(rig.store->profile(), profile);
    }

    // ---- profile choice and the app in front

    void choosesProfilesForDevices()
    {
        Rig rig;
        rig.store->createProfile(u"org.example.Editor"_s, u"Editor"_s);
        // Activating nullopt selects the default profile, so choosing the Editor app is a real
        // change.
        rig.store->activateProfile(std::nullopt);
        const auto device = rig.session();
        QVERIFY(device);

        // Choosing an app pins its profile and stops following the app in front.
        QCOMPARE(Rig::exchange(*device, KeypadMessage::SelectProfile{ProfileChoice::App{
                                            u"org.example.Editor"_s}}),
                 (QStringList{u"profileList"_s, u"profile"_s, u"buttonStates"_s, u"profileList"_s,
                              u"profileList"_s}));
        QCOMPARE(rig.store->activeBundleID(), u"org.example.Editor"_s);
        QVERIFY(!rig.store->followsFrontmostApp());
        // The last profileList before the pong reports the pinned choice.
        const ProfileList list = device->messages()
                                     .at(device->messages().size() - 2)
                                     .get<KeypadMessage::Profiles>()
                                     ->list;
        QCOMPARE(list.activeBundleID, u"org.example.Editor"_s);
        QVERIFY(!list.followsFrontmostApp);

        QCOMPARE(
            Rig::exchange(*device, KeypadMessage::SelectProfile{ProfileChoice::DefaultProfile{}}),
            (QStringList{u"profileList"_s, u"profile"_s, u"buttonStates"_s, u"profileList"_s,
                         u"profileList"_s}));
        // The default profile shows as no active bundle ID.
        QCOMPARE(rig.store->activeBundleID(), std::nullopt);

        // Following again picks the app in front at once.
        rig.workspace.front = FrontmostApplication{u"org.example.Editor"_s, 4242};
        Rig::exchange(*device, KeypadMessage::SelectProfile{ProfileChoice::Automatic{}});
        QVERIFY(rig.store->followsFrontmostApp());
        QCOMPARE(rig.store->activeBundleID(), u"org.example.Editor"_s);
    }

    void followsTheAppInFront()
    {
        Rig rig;
        rig.store->createProfile(u"org.example.Editor"_s, u"Editor"_s);
        rig.store->createProfile(u"org.example.Viewer"_s, u"Viewer"_s);
        rig.store->activateProfile(std::nullopt);
        rig.store->setFollowsFrontmostApp(true);
        WorkspaceEvents& events = rig.workspace.workspaceEvents;
        // Counts profileChanged, so the burst below can be shown to switch once.
        QSignalSpy changes(rig.store.get(), &ProfileStore::profileChanged);

        // A burst of activations follows the last one only.
        rig.workspace.front = FrontmostApplication{u"org.example.Editor"_s, 4242};
        Q_EMIT events.applicationActivated();
        rig.workspace.front = FrontmostApplication{u"org.example.Viewer"_s, 4243};
        Q_EMIT events.applicationActivated();
        // Right after the two signals nothing has changed yet: the switch waits for the burst to
        // settle.
        QCOMPARE(rig.store->activeBundleID(), std::nullopt);
        QTRY_COMPARE(rig.store->activeBundleID(), u"org.example.Viewer"_s);
        // One change, straight to Viewer; Editor was never applied.
        QCOMPARE(changes.size(), 1);

        // An app without a profile gets the default profile.
        rig.workspace.front = FrontmostApplication{u"org.example.Unknown"_s, 4244};
        Q_EMIT events.applicationActivated();
        QTRY_COMPARE(rig.store->activeBundleID(), std::nullopt);

        // Choosing "automatic" on a device follows at once, without waiting.
        const auto device = rig.session();
        QVERIFY(device);
        const KeypadMessage automatic = KeypadMessage::SelectProfile{ProfileChoice::Automatic{}};
        rig.workspace.front = FrontmostApplication{u"org.example.Editor"_s, 4242};
        Rig::exchange(*device, automatic);
        QCOMPARE(rig.store->activeBundleID(), u"org.example.Editor"_s);

        // This program's own windows leave the profile as it is.
        rig.workspace.front =
            FrontmostApplication{u"org.example.Viewer"_s, QCoreApplication::applicationPid()};
        Rig::exchange(*device, automatic);
        QCOMPARE(rig.store->activeBundleID(), u"org.example.Editor"_s);

        // While a device edits, the profile stays; when it stops, it follows at once.
        rig.workspace.front = FrontmostApplication{u"org.example.Viewer"_s, 4243};
        // Editing on: the automatic choice leaves Editor in place although Viewer is in front.
        Rig::exchange(*device, KeypadMessage::SetEditing{true});
        Rig::exchange(*device, automatic);
        QCOMPARE(rig.store->activeBundleID(), u"org.example.Editor"_s);
        // Editing off follows the app in front at once.
        Rig::exchange(*device, KeypadMessage::SetEditing{false});
        QCOMPARE(rig.store->activeBundleID(), u"org.example.Viewer"_s);

        // An editing device that leaves counts as done.
        Rig::exchange(*device, KeypadMessage::SetEditing{true});
        rig.workspace.front = FrontmostApplication{u"org.example.Editor"_s, 4242};
        // Editor is set in front before disconnecting, so leaving must follow it the way stopping
        // editing does.
        device->disconnect();
        QTRY_COMPARE(rig.store->activeBundleID(), u"org.example.Editor"_s);

        // Not following: nothing moves.
        rig.workspace.front = FrontmostApplication{u"org.example.Viewer"_s, 4243};
        // With following off, Editor stays even though Viewer is in front.
        rig.store->setFollowsFrontmostApp(false);
        QCOMPARE(rig.store->activeBundleID(), u"org.example.Editor"_s);
    }

    void followsTheWindowInFrontOnX11()
    {
        XvfbServer display;
        QVERIFY2(display.start(), qPrintable(display.error()));
        // Put in the environment, so X clients opened below connect to this display.
        qputenv("DISPLAY", display.display().toLocal8Bit());
        const QString apps = m_home->dataHome() + u"/applications"_s;
        QVERIFY(QDir().mkpath(apps));
        for (const char* id : {"org.example.Editor", "org.example.Viewer"}) {
            // Each entry's StartupWMClass is the same string as the class given to its window
            // below.
            QFile entry(apps + u'/' + QString::fromLatin1(id) + u".desktop"_s);
            QVERIFY(entry.open(QIODevice::WriteOnly));
            entry.write(QByteArray("[Desktop Entry]\nType=Application\nExec=true\nName=") + id +
                        "\nStartupWMClass=" + id + "\n");
        }
        FakeWindowManager wm(display.display().toLocal8Bit());
        QVERIFY(wm.isConnected());
        // Windows created with the same strings as the entries' StartupWMClass values.
        const quint32 editor = wm.createWindow({"editor", "org.example.Editor", {}, {}});
        const quint32 viewer = wm.createWindow({"viewer", "org.example.Viewer", {}, {}});
        // The test publishes the client list and the active window, as a window manager would.
        wm.setClientList({editor, viewer});
        wm.setActiveWindow(editor);

        // A LinuxWorkspace on the X server takes the place of the recording one. Declared before
        // rig, so it is destroyed after it.
        const LinuxWorkspace workspace;
        Rig rig(fastTimings(), false);
        rig.platformWorkspace = &workspace;
        rig.build();
        // The app in front at start-up has no profile yet.
        QCOMPARE(rig.store->activeBundleID(), std::nullopt);
        rig.store->createProfile(u"org.example.Editor"_s, u"Editor"_s);
        rig.store->createProfile(u"org.example.Viewer"_s, u"Viewer"_s);
        rig.store->activateProfile(std::nullopt);
        rig.store->setFollowsFrontmostApp(true);
        // Turning following on picks Editor at once, the window made active above.
        QCOMPARE(rig.store->activeBundleID(), u"org.example.Editor"_s);

        const auto device = rig.session();
        QVERIFY(device);
        const qsizetype before = device->bodies().size();
        // Changing the active window is the only event here; the workspace must notice it without
        // the test emitting anything.
        wm.setActiveWindow(viewer);
        QTRY_COMPARE(rig.store->activeBundleID(), u"org.example.Viewer"_s);
        QTRY_VERIFY(kinds(*device, before).contains(u"profile"_s));
        QCOMPARE(device->messages().at(before).get<KeypadMessage::Profile>()->profile.appBundleID,
                 u"org.example.Viewer"_s);
        // Removed, so later tests do not look for this display.
        qunsetenv("DISPLAY");
    }

    void pushesWhichAppsRun()
    {
        Rig rig;
        KeypadProfile profile = rig.store->profile();
        // Only the first page is kept, with one open-app key, so buttonStates lists exactly that
        // key.
        profile.pages = {profile.pages[0]};
        profile.pages[0].buttons = {
            keyWith(0, u"Editor"_s, KeypadAction::OpenApp{u"org.example.Editor"_s, u"Editor"_s})};
        rig.store->applyProfile(profile);
        const QUuid key = profile.pages[0].buttons[0].id;
        const auto device = rig.session();
        QVERIFY(device);
        // Index 3 is the buttonStates of the version 2 first messages, after welcome, profile and
        // profileList.
        QCOMPARE(device->messages().at(3).get<KeypadMessage::ButtonStates>()->states,
                 (QList<ButtonState>{{key, false}}));

        const qsizetype before = device->bodies().size();
        // Set before the signal, so the state the server reads after the launch is true.
        rig.workspace.running = {u"org.example.Editor"_s};
        Q_EMIT rig.workspace.workspaceEvents.applicationLaunched(u"org.example.Editor"_s);
        QTRY_COMPARE(kinds(*device, before), QStringList{u"buttonStates"_s});
        QCOMPARE(device->messages().at(before).get<KeypadMessage::ButtonStates>()->states,
                 (QList<ButtonState>{{key, true}}));
        // Nothing changed: nothing sent.
        const KeypadMessage probe = KeypadMessage::SetEditing{false};
        QCOMPARE(Rig::exchange(*device, probe), QStringList());
        Q_EMIT rig.workspace.workspaceEvents.applicationLaunched(u"org.example.Other"_s);
        QCOMPARE(Rig::exchange(*device, probe), QStringList());
    }

    // ---- key presses

    void runsKeyActions_data()
    {
        QTest::addColumn<KeypadAction>("action");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QStringList>("events");
        const auto row = [](const char* name, KeypadAction action, bool allowed,
                            const QString& failure, const QStringList& events) {
            QTest::newRow(name) << action << allowed << failure << events;
        };
        // Going to a page succeeds with no input event; the page ID is a random one.
        row("page", KeypadAction::GoToPage{QUuid::createUuid()}, true, {}, {});
        row("text", KeypadAction::TypeText{u"hi"_s}, true, {}, {u"text hi"_s});
        // Without permission the text is not typed: the one recorded event is the permission
        // request, and the error is the missing-permission text.
        row("text without permission", KeypadAction::TypeText{u"hi"_s}, false,
            ExecutionError::missingPermission().userText(), {u"request"_s});
        // An app that is not installed fails with the app-not-found text for its name.
        row("app not installed", KeypadAction::OpenApp{u"org.example.None"_s, u"None"_s}, true,
            ExecutionError::appNotFound(u"None"_s).userText(), {});
        // With no recent folders, the first one cannot be opened.
        row("recent folder", KeypadAction::RecentFolder{0, false}, true,
            ExecutionError::noRecentFolder().userText(), {});
    }

    void runsKeyActions()
    {
        QFETCH(KeypadAction, action);
        QFETCH(bool, allowed);
        QFETCH(QString, failure);
        QFETCH(QStringList, events);
        Rig rig;
        // Set before the press, it decides whether input can be posted.
        rig.input.allowed = allowed;
        const KeypadButton key = keyWith(11, u"Key"_s, action);
        rig.store->applyProfile(withKey(rig.store->profile(), key));
        const auto device = rig.session();
        QVERIFY(device);

        const qsizetype from = Rig::press(*device, KeypadMessage::Trigger{key.id});
        QVERIFY(from >= 0);
        const ActionResult result =
            device->messages().at(from).get<KeypadMessage::Result>()->result;
        QCOMPARE(result.buttonID, key.id);
        QCOMPARE(result.success, failure.isEmpty());
        // A success carries no message, which compares as an empty string.
        QCOMPARE(result.message.value_or(QString()), failure);
        QCOMPARE(rig.input.events, events);
    }

    void answersOnlyKeysThatHaveAnAction()
    {
        Rig rig;
        KeypadButton key = keyWith(11, u"Key"_s, KeypadAction::TypeText{u"tap"_s});
        rig.store->applyProfile(withKey(rig.store->profile(), key));
        const auto device = rig.session();
        QVERIFY(device);
        // A trigger for an unknown key ID, and a long press on a key with no long-press action,
        // both go unanswered and post no input.
        QCOMPARE(Rig::exchange(*device, KeypadMessage::Trigger{QUuid::createUuid()}),
                 QStringList());
        QCOMPARE(Rig::exchange(*device, KeypadMessage::TriggerLongPress{key.id}), QStringList());
        QVERIFY(rig.input.events.isEmpty());

        // Once the key has a long-press action, the same long press runs it and is answered.
        key.longPressAction = KeypadAction::TypeText{u"held"_s};
        rig.store->applyProfile(withKey(rig.store->profile(), key));
        const qsizetype from = Rig::press(*device, KeypadMessage::TriggerLongPress{key.id});
        QVERIFY(from >= 0);
        QCOMPARE(rig.input.events, QStringList{u"text held"_s});
    }

    // A key with a second face runs the face that shows, and flips.
    void togglesKeysWithASecondFace()
    {
        Rig rig;
        KeypadButton key = keyWith(11, u"Key"_s, KeypadAction::TypeText{u"on"_s});
        // The second face types "off".
        key.toggledFace =
            KeyFace{u"Off"_s, std::nullopt, std::nullopt, KeypadAction::TypeText{u"off"_s}};
        KeypadProfile profile = withKey(rig.store->profile(), key);
        // The page holds only this key, so buttonStates lists only its state.
        profile.pages = {profile.pages[0]};
        profile.pages[0].buttons = {key};
        rig.store->applyProfile(profile);
        const auto device = rig.session();
        QVERIFY(device);
        // The key starts on its first face, state false.
        QCOMPARE(device->messages().at(3).get<KeypadMessage::ButtonStates>()->states,
                 (QList<ButtonState>{{key.id, false}}));

        // Press one types "on" and the state becomes true; press two types "off" and it goes back
        // to false.
        for (const bool on : {true, false}) {
            const qsizetype from = device->bodies().size();
            device->send(KeypadMessage::Trigger{key.id});
            QTRY_VERIFY(kinds(*device, from).contains(u"buttonStates"_s));
            QCOMPARE(kinds(*device, from), (QStringList{u"actionResult"_s, u"buttonStates"_s}));
            QCOMPARE(device->messages().at(from + 1).get<KeypadMessage::ButtonStates>()->states,
                     (QList<ButtonState>{{key.id, on}}));
        }
        QCOMPARE(rig.input.events, (QStringList{u"text on"_s, u"text off"_s}));

        // The face survives a reconnection.
        const auto again = rig.session();
        QCOMPARE(again->messages().at(3).get<KeypadMessage::ButtonStates>()->states,
                 (QList<ButtonState>{{key.id, false}}));
    }

    // An app key's state is whether the app runs; its second face runs while
    // it does, and the press changes nothing by itself.
    void appKeysFollowTheApp()
    {
        Rig rig;
        // The bundle maps to a path, so opening the app can succeed.
        rig.workspace.installed.insert(u"org.example.Editor"_s, u"/apps/editor"_s);
        KeypadButton key =
            keyWith(11, u"Editor"_s, KeypadAction::OpenApp{u"org.example.Editor"_s, u"Editor"_s});
        key.toggledFace =
            KeyFace{u"Type"_s, std::nullopt, std::nullopt, KeypadAction::TypeText{u"running"_s}};
        rig.store->applyProfile(withKey(rig.store->profile(), key));
        // Marked running, so presses run the second face.
        rig.workspace.running = {u"org.example.Editor"_s};
        const auto device = rig.session();
        QVERIFY(device);

        // Two presses type "running" twice and open nothing: pressing does not flip the face while
        // the app runs.
        for (int press = 0; press < 2; ++press) {
            const qsizetype from = Rig::press(*device, KeypadMessage::Trigger{key.id});
            QVERIFY(from >= 0);
        }
        QCOMPARE(rig.input.events, (QStringList{u"text running"_s, u"text running"_s}));
        QVERIFY(rig.workspace.opened.isEmpty());

        // Once the app stops, the press opens it, recorded as "app:" plus its bundle ID.
        rig.workspace.running.clear();
        const qsizetype from = Rig::press(*device, KeypadMessage::Trigger{key.id});
        QVERIFY(from >= 0);
        QCOMPARE(rig.workspace.opened, QStringList{u"app:org.example.Editor"_s});
    }

    // After an action: its result, the states that changed, then the volume.
    void refreshesStatesAndVolumeAfterAnAction()
    {
        Rig rig;
        // Mute in slot 10 and volume up in slot 11.
        const KeypadButton mute =
            keyWith(10, u"Mute"_s, KeypadAction::Media{MediaCommand::toggleMute});
        const KeypadButton up = keyWith(11, u"Up"_s, KeypadAction::Media{MediaCommand::volumeUp});
        KeypadProfile profile = withKey(withKey(rig.store->profile(), mute), up);
        profile.pages = {profile.pages[0]};
        profile.pages[0].buttons = {mute, up};
        rig.store->applyProfile(profile);
        // Set before the session, so the first live message reports 0.5.
        rig.audio.output.volume = 0.5f;
        const auto device = rig.session();
        QVERIFY(device);
        // Index 4 is the live message, the last of the five first messages.
        const LiveState first = device->messages().at(4).get<KeypadMessage::Live>()->state;
        QCOMPARE(first.volume, 0.5);
        QVERIFY(!first.isMuted);

        qsizetype from = device->bodies().size();
        // Mute changes the key's state and the live mute flag, in that order after the result.
        device->send(KeypadMessage::Trigger{mute.id});
        QTRY_COMPARE(kinds(*device, from),
                     (QStringList{u"actionResult"_s, u"buttonStates"_s, u"live"_s}));
        QCOMPARE(device->messages().at(from + 1).get<KeypadMessage::ButtonStates>()->states,
                 (QList<ButtonState>{{mute.id, true}}));
        QVERIFY(device->messages().at(from + 2).get<KeypadMessage::Live>()->state.isMuted);

        // Unmuted first, so the next live message reflects only the volume step.
        rig.audio.output.muted = false;
        from = device->bodies().size();
        device->send(KeypadMessage::Trigger{up.id});
        QTRY_VERIFY(kinds(*device, from).contains(u"live"_s));
        const LiveState after = device->messages().constLast().get<KeypadMessage::Live>()->state;
        QCOMPARE(after.volume, 0.56); // 0.5625 rounded to hundredths
    }

    // ---- live data

    void sendsCoverArtAndLiveData()
    {
        Rig rig;
        KeypadButton playing =
            keyWith(11, u"Playing"_s, KeypadAction::Media{MediaCommand::playPause});
        // Showing what plays makes this key need the player's cover art.
        playing.live = LiveContent::nowPlaying;
        rig.store->applyProfile(withKey(rig.store->profile(), playing));
        const auto device = rig.session();
        QVERIFY(device);

        const qsizetype from = device->bodies().size();
        // A player report starts an artwork export; a first live message goes out before the
        // export finishes.
        rig.players.report(
            {u"music"_s, PlayerSource::Kind::music, u"Song"_s, u"Band"_s, u"Playing"_s, false});
        QTRY_COMPARE(rig.players.exports.size(), 1);
        // The 64 pixel export comes back to the device as a 256 by 256 icon.
        rig.players.finishExport(u"ok"_s, pngOf(Qt::yellow, 64));
        // live, then the icon, then live again naming that icon.
        QTRY_COMPARE(kinds(*device, from), (QStringList{u"live"_s, u"icon"_s, u"live"_s}));
        const QList<KeypadMessage> messages = device->messages();
        const auto* icon = messages.at(from + 1).get<KeypadMessage::Icon>();
        const LiveState state = messages.at(from + 2).get<KeypadMessage::Live>()->state;
        QCOMPARE(state.nowPlaying->title, u"Song"_s);
        QCOMPARE(state.nowPlaying->artworkID, icon->id);
        QCOMPARE(QImage::fromData(icon->png).size(), QSize(256, 256));

        // A device that comes later gets the picture before the state that names it.
        const auto later = rig.session();
        // The later session gets the icon before the live state that names it.
        QTRY_COMPARE(kinds(*later), (QStringList{u"welcome"_s, u"profile"_s, u"profileList"_s,
                                                 u"buttonStates"_s, u"icon"_s, u"live"_s}));
        // The cover art answers icon requests like a stored picture.
        QCOMPARE(Rig::exchange(*later, KeypadMessage::RequestIcons{{icon->id}}),
                 QStringList{u"icon"_s});
    }

    // The tick pushes what changed while devices are connected, and a new
    // welcome when the desktop's capabilities change.
    void tickKeepsDevicesCurrent()
    {
        KeypadServer::Timings timings = fastTimings();
        // A 100 ms tick, so the changes below are found well within QTRY's wait.
        timings.tick = 100ms;
        Rig rig(timings, false);
        // Input denied at start, so the first welcome lacks postEvents.
        rig.input.allowed = false;
        rig.build();
        KeypadProfile profile = rig.store->profile();
        profile.pages = {profile.pages[0]};
        const KeypadButton app =
            keyWith(0, u"Editor"_s, KeypadAction::OpenApp{u"org.example.Editor"_s, u"Editor"_s});
        profile.pages[0].buttons = {app};
        rig.store->applyProfile(profile);
        const auto device = rig.session();
        QVERIFY(device);
        const MacWelcome first = device->messages().at(0).get<KeypadMessage::Welcome>()->welcome;
        QVERIFY(!first.capabilities.contains(KeypadCapability::postEvents));

        qsizetype from = device->bodies().size();
        // Three changes with no signal at all, a running app, a new volume and input allowed; the
        // tick has to find each one.
        rig.workspace.running = {u"org.example.Editor"_s};
        rig.audio.output.volume = 0.25f;
        rig.input.allowed = true;
        QTRY_COMPARE(kinds(*device, from).size(), 3);
        // Key states first, then live data, then the new welcome.
        QCOMPARE(kinds(*device, from), (QStringList{u"buttonStates"_s, u"live"_s, u"welcome"_s}));
        QVERIFY(device->messages()
                    .constLast()
                    .get<KeypadMessage::Welcome>()
                    ->welcome.capabilities.contains(KeypadCapability::postEvents));
    }

    // ---- pairing

    void pairsADeviceWithTheCode()
    {
        Rig rig;
        // Attached before startPairing, so the code appearing and the code clearing are both
        // counted.
        QSignalSpy codeChanges(rig.server.get(), &KeypadServer::pairingCodeChanged);
        rig.server->startPairing();
        const std::optional<QString> code = rig.server->pairingCode();
        QVERIFY(code);
        // Six decimal digits.
        QVERIFY(QRegularExpression(u"^[0-9]{6}$"_s).match(*code).hasMatch());
        // A second advertisement, for the pairing port, while the window is open.
        QCOMPARE(rig.advertiser.active().size(), 2);
        QCOMPARE(rig.advertiser.active().at(1).type, u"_vostrelpair._tcp"_s);
        QCOMPARE(rig.advertiser.active().at(1).port, *rig.server->pairingPort());

        // The pre-shared key is derived from the code, so only a device that knows it completes
        // TLS.
        const auto device = rig.connect(derivePairingKey(*code), *rig.server->pairingPort());
        QTRY_VERIFY(device->isReady());
        // A name with a newline and a direction override, which must be cleaned before it is
        // shown.
        device->send(hello(2, u"New\nPhone\u202E"_s));
        QTRY_COMPARE(kinds(*device), QStringList{u"pairingGranted"_s});
        const PairingGrant grant =
            device->messages().constFirst().get<KeypadMessage::PairingGranted>()->grant;
        QCOMPARE(grant.macID, rig.server->macID());
        QCOMPARE(grant.macName, u"Test Desk"_s);
        QCOMPARE(grant.secret, rig.secret());
        // The newline became a space and U+202E was dropped, giving "New Phone".
        QCOMPARE(rig.server->pairingSucceededDevice(), u"New Phone"_s);
        QCOMPARE(rig.server->pairingCode(), std::nullopt);
        QCOMPARE(rig.server->pairingPort(), std::nullopt);
        QCOMPARE(rig.advertiser.active().size(), 1);
        // Two changes: the code appearing, then clearing once a device paired.
        QCOMPARE(codeChanges.size(), 2);
        // Closed by the desktop shortly after.
        QTRY_VERIFY(device->isDisconnected());

        // The granted secret opens the main listener.
        auto paired = rig.connect(grant.secret, *rig.server->port());
        QTRY_VERIFY(paired->isReady());
        paired->send(hello());
        QTRY_COMPARE(kinds(*paired).value(0), u"welcome"_s);
    }

    void closesTheWindowAtTheFifthFailure()
    {
        Rig rig;
        rig.server->startPairing();
        const QString code = *rig.server->pairingCode();
        // A code that surely differs from the real one: 000001 when the real code is 000000, else
        // 000000.
        const QByteArray wrong = derivePairingKey(code == u"000000" ? u"000001"_s : u"000000"_s);
        // Each attempt must fail the handshake and raise the count by one; after
        // pairingFailureLimit of them the window is closed.
        for (int attempt = 1; attempt <= KeypadServer::pairingFailureLimit; ++attempt) {
            QVERIFY(rig.server->pairingCode());
            const auto device = rig.connect(wrong, *rig.server->pairingPort());
            // Either the socket closes or it reports an error; either one shows the handshake was
            // refused.
            QTRY_VERIFY(device->isDisconnected() ||
                        device->error() != QAbstractSocket::UnknownSocketError);
            QVERIFY(!device->isReady());
            QTRY_COMPARE(rig.server->pairingFailures(), attempt);
        }
        QCOMPARE(rig.server->pairingCode(), std::nullopt);
        QCOMPARE(rig.server->pairingSucceededDevice(), std::nullopt);
    }

    void closesTheWindowWhenItsTimeIsUp()
    {
        KeypadServer::Timings timings = fastTimings();
        // A 200 ms window; when it runs out the code, the pairing port and the pairing
        // advertisement all go.
        timings.pairingWindow = 200ms;
        Rig rig(timings);
        rig.server->startPairing();
        QVERIFY(rig.server->pairingCode());
        QTRY_COMPARE(rig.server->pairingCode(), std::nullopt);
        QCOMPARE(rig.server->pairingPort(), std::nullopt);
        QCOMPARE(rig.advertiser.active().size(), 1);
    }

    // A connection that got in while the window was open gets no secret once
    // that window has closed, and one grant at most.
    void grantsOnlyWhileTheWindowIsOpen_data()
    {
        QTest::addColumn<bool>("reopen");
        QTest::newRow("cancelled") << false;
        QTest::newRow("another window") << true;
    }

    void grantsOnlyWhileTheWindowIsOpen()
    {
        QFETCH(bool, reopen);
        Rig rig;
        rig.server->startPairing();
        const auto device =
            rig.connect(derivePairingKey(*rig.server->pairingCode()), *rig.server->pairingPort());
        QTRY_VERIFY(device->isReady());
        // Another window or a cancel, after the device got in but before its hello; either way the
        // hello must get nothing.
        if (reopen)
            rig.server->startPairing();
        else
            rig.server->cancelPairing();
        device->send(hello());
        QTRY_VERIFY(device->isDisconnected());
        // Closed without any message, so no secret reached the device.
        QVERIFY(device->bodies().isEmpty());
        QCOMPARE(rig.server->pairingSucceededDevice(), std::nullopt);
        // Reopening leaves the new window's code; cancelling leaves none.
        QCOMPARE(rig.server->pairingCode().has_value(), reopen);
    }

    void reopeningPairingStartsAfresh()
    {
        Rig rig;
        rig.server->startPairing();
        const auto device =
            rig.connect(derivePairingKey(*rig.server->pairingCode()), *rig.server->pairingPort());
        QTRY_VERIFY(device->isReady());
        device->send(hello());
        QTRY_VERIFY(rig.server->pairingSucceededDevice());

        // The main listener's port; reopening pairing must not move it.
        const quint16 firstPort = *rig.server->port();
        rig.server->startPairing();
        QVERIFY(rig.server->pairingCode());
        // A new window clears the last success and the failure count.
        QCOMPARE(rig.server->pairingSucceededDevice(), std::nullopt);
        QCOMPARE(rig.server->pairingFailures(), 0);
        QCOMPARE(*rig.server->port(), firstPort);
    }

    // ---- pure rules

    void cleansDeviceNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << u"Ann\u2019s iPhone"_s << u"Ann\u2019s iPhone"_s;
        // Control characters are removed, not replaced; the rest of the escape sequence, "[31m",
        // stays.
        QTest::newRow("controls") << u"A\u0000B\u0007C\u001B[31m"_s << u"ABC[31m"_s;
        // Line breaks and tabs become single spaces, with "\r\n" counting as one.
        QTest::newRow("lines") << u"one\ntwo\r\nthree\tfour"_s << u"one two three four"_s;
        QTest::newRow("direction") << u"evil\u202Egnp.exe"_s << u"evilgnp.exe"_s;
        // Runs of spaces collapse to one and the ends are trimmed.
        QTest::newRow("spaces") << u"  wide   name  "_s << u"wide name"_s;
        // Cut to 64 UTF-16 units.
        QTest::newRow("long") << QString(500, u'x') << QString(64, u'x');
        // 63 x and two emoji of two UTF-16 units each make 67 units. Cutting at 64 would split the
        // first emoji's pair, so the whole emoji goes, leaving 63.
        QTest::newRow("long, cut in a pair")
            << (QString(63, u'x') + u"\U0001F600\U0001F600"_s) << QString(63, u'x');
        QTest::newRow("emoji") << u"\U0001F600 Pad"_s << u"\U0001F600 Pad"_s;
    }

    void cleansDeviceNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(KeypadServer::cleanDeviceName(name), expected);
    }

    void tellsLoopbackPeers_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("loopback");
        QTest::newRow("127.0.0.1") << u"127.0.0.1"_s << true;
        QTest::newRow("127.1.2.3") << u"127.1.2.3"_s << true;
        QTest::newRow("::1") << u"::1"_s << true;
        QTest::newRow("mapped") << u"::ffff:127.0.0.1"_s << true;
        QTest::newRow("lan") << u"192.168.1.20"_s << false;
        QTest::newRow("mapped lan") << u"::ffff:10.0.0.2"_s << false;
        QTest::newRow("v6 lan") << u"fe80::1"_s << false;
    }

    void tellsLoopbackPeers()
    {
        QFETCH(QString, address);
        QFETCH(bool, loopback);
        QCOMPARE(KeypadServer::isLoopbackEndpoint(QHostAddress(address)), loopback);
    }
};

// Creates the application object QTest needs, runs every private slot, and exits nonzero when any
// test fails.
QTEST_MAIN(TestKeypadServer)
#include "TestKeypadServer.moc"
