#pragma once

// One device server with recording platform parts, on a real profile store,
// and devices that talk to it over loopback TLS. The caller provides the
// temporary home (see TestEnvironment.h).

#include "model/ProfileStore.h"
#include "server/KeypadServer.h"
#include "server/LinkSecurity.h"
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
#include "support/FakeWorkspace.h"
#include "support/TestDevice.h"

#include <QTest>

#include <memory>

namespace vostrel::test {

class ServerFixture
{
public:
    // Short waits, and a tick that never comes unless a test asks for it.
    static KeypadServer::Timings fastTimings()
    {
        using namespace std::chrono_literals;
        KeypadServer::Timings timings;
        timings.listenerRestart = 100ms;
        timings.grantedClose = 100ms;
        timings.followDelay = 100ms;
        timings.tick = std::chrono::hours(1);
        return timings;
    }

    // With `start`, makes the store and the server and starts it at once.
    explicit ServerFixture(KeypadServer::Timings timings = fastTimings(), bool start = true)
        : m_timings(timings)
    {
        if (start)
            build();
    }

    // What the server uses of the desktop: the recording parts below.
    KeypadServer::Platform platform()
    {
        KeypadServer::Platform platform;
        platform.preferences = &preferences;
        platform.secrets = &secrets;
        platform.workspace = platformWorkspace ? platformWorkspace : &workspace;
        platform.advertiser = &advertiser;
        platform.input = &input;
        platform.keyboard = &keyboard;
        platform.audio = &audio;
        platform.desktop = &desktop;
        platform.players = &players;
        platform.recentDocuments = &recentDocuments;
        platform.fileViewer = &fileViewer;
        platform.focusedDocument = &focusedDocument;
        platform.shell = QStringLiteral("/bin/sh");
        platform.hostName = [] { return QStringLiteral("Test Desk"); };
        platform.timings = m_timings;
        return platform;
    }

    // Makes the store and the server, and starts the server.
    void build()
    {
        store = std::make_unique<ProfileStore>(preferences, workspace, PresetCatalogue{});
        server = std::make_unique<KeypadServer>(*store, platform());
        server->start();
    }

    QByteArray secret() const { return secrets.items.value(sharedSecretAccount); }

    // A device connecting with `key` to `address` (127.0.0.1 unless said) at `port`.
    static std::unique_ptr<TestDevice>
    connect(const QByteArray& key, quint16 port,
            const QHostAddress& address = QHostAddress(QHostAddress::LocalHost))
    {
        auto device = std::make_unique<TestDevice>(TestDevice::Options{key});
        device->connectTo(address, port);
        return device;
    }

    // A device with `secret` that said hello on `port` and got its first
    // messages; nothing when it did not.
    static std::unique_ptr<TestDevice>
    session(const QByteArray& secret, quint16 port, qint64 version = 2,
            const QString& name = QStringLiteral("Phone"),
            const QHostAddress& address = QHostAddress(QHostAddress::LocalHost))
    {
        auto device = connect(secret, port, address);
        if (!QTest::qWaitFor([&] { return device->isReady(); }, 5000))
            return nullptr;
        device->send(KeypadMessage::Hello{{version, QStringLiteral("device-1"), name}});
        const qsizetype expected = version >= 2 ? 5 : 4;
        if (!QTest::qWaitFor([&] { return device->bodies().size() >= expected; }, 5000))
            return nullptr;
        return device;
    }

    // The same on the server's main listener.
    std::unique_ptr<TestDevice> session(qint64 version = 2,
                                        const QString& name = QStringLiteral("Phone"))
    {
        return session(secret(), *server->port(), version, name);
    }

    FakePreferences preferences;
    FakeSecretStore secrets;
    FakeWorkspace workspace;
    const Workspace* platformWorkspace = nullptr;
    FakeServiceAdvertiser advertiser;
    FakeInputEvents input;
    FakeKeyboardLayout keyboard;
    FakeAudioBackend audio;
    FakeDesktopCommands desktop;
    FakePlayerSource players;
    FakeRecentDocumentIndex recentDocuments;
    FakeFileViewer fileViewer;
    FakeFocusedDocumentProbe focusedDocument;
    std::unique_ptr<ProfileStore> store;
    std::unique_ptr<KeypadServer> server;

private:
    KeypadServer::Timings m_timings;
};

} // namespace vostrel::test
