// The tray panel on a real device server and a real profile store in a
// temporary home: what it shows for each state of the server and the store,
// pairing a device over loopback TLS, devices on the network and on a cable
// (through usbmuxd played by the test), the permission to send key presses,
// the folder-access banner, and saves held back by a library that can be
// neither read nor set aside.

#include "ui/MenuBarContent.h"

#include "model/KeypadProfile.h"
#include "server/LinkSecurity.h"
#include "support/FakeUsbMux.h"
#include "support/ProfileLayout.h"
#include "support/ServerFixture.h"
#include "support/TestEnvironment.h"
#include "ui/FolderAccessBanner.h"
#include "ui/ListenerStatus.h"
#include "ui/MenuRowButton.h"
#include "ui/SymbolLabel.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

using namespace vostrel;
using namespace vostrel::test;
using namespace Qt::StringLiterals;

namespace {

// Set in a copy of this test that runs in namespaces of its own: the test
// function it runs.
constexpr const char* copyVariable = "VOSTREL_TEST_COPY";
// The data folder, for the copy that mounts it read-only.
constexpr const char* dataVariable = "VOSTREL_TEST_DATA";
// An address of this machine that is not a loopback address, on the loopback
// interface of the copy's own network namespace.
const QHostAddress networkAddress(QStringLiteral("10.77.0.1"));

bool inCopy()
{
    return !qEnvironmentVariableIsEmpty(copyVariable);
}

// Runs the test function `function` again in a copy of this test, under
// unshare with `options`, after the shell command `setup`. False (with a
// skip) when no namespace may be made here.
void runCopy(const QString& function, const QStringList& options, const QString& setup,
             const QString& data = QString())
{
    if (QStandardPaths::findExecutable(u"unshare"_s).isEmpty() ||
        QProcess::execute(u"unshare"_s, options + QStringList{u"true"_s}) != 0)
        QSKIP("no namespace may be made here (unshare fails)");
    QProcess copy;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(copyVariable), function);
    environment.insert(QString::fromLatin1(dataVariable), data);
    copy.setProcessEnvironment(environment);
    copy.setProcessChannelMode(QProcess::ForwardedChannels);
    copy.start(u"unshare"_s,
               options + QStringList{u"/bin/sh"_s, u"-c"_s, setup + u" && exec \"$0\" \"$1\""_s,
                                     QCoreApplication::applicationFilePath(), function});
    QVERIFY(copy.waitForFinished(60000));
    QCOMPARE(copy.exitStatus(), QProcess::NormalExit);
    QCOMPARE(copy.exitCode(), 0);
}

// A profile whose Recent Folders key sits in a macro on a long press.
KeypadProfile withRecentFolderKey(KeypadProfile profile)
{
    KeypadButton key = textKey(3, u"Folders"_s);
    KeypadAction::Macro macro;
    macro.steps.append(
        MacroStep{QUuid::createUuid(), KeypadAction(KeypadAction::RecentFolder{0, false}), 0.0});
    key.longPressAction = KeypadAction(macro);
    profile.pages[0].buttons.removeIf([](const KeypadButton& k) { return k.position == 3; });
    profile.pages[0].buttons.append(key);
    return profile;
}

} // namespace

class TestMenuBarContent : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<ServerFixture> m_rig;
    std::unique_ptr<MenuBarContent> m_panel;
    bool m_needsAccess = false;
    int m_accessRequests = 0;
    int m_editorOpened = 0;
    int m_quits = 0;

    void makePanel()
    {
        MenuBarContent::Services services;
        services.input = &m_rig->input;
        services.folderAccess = {[this] { return m_needsAccess; },
                                 [this](QWidget*) { ++m_accessRequests; }};
        services.openEditor = [this] { ++m_editorOpened; };
        services.quit = [this] { ++m_quits; };
        m_panel = std::make_unique<MenuBarContent>(*m_rig->server, *m_rig->store, services);
        m_panel->show();
    }

    // What a person sees on the panel, top to bottom: each text, a button's
    // title, and the listener state as [its accessible name].
    static QStringList seen(QWidget* panel, QWidget* node = nullptr)
    {
        QStringList lines;
        for (QObject* child : (node ? node : panel)->children()) {
            auto* widget = qobject_cast<QWidget*>(child);
            if (!widget || !widget->isVisibleTo(panel))
                continue;
            if (auto* status = qobject_cast<ListenerStatus*>(widget))
                lines << u'[' + status->accessibleName() + u']';
            else if (auto* label = qobject_cast<SymbolLabel*>(widget))
                lines << label->text();
            else if (auto* text = qobject_cast<QLabel*>(widget))
                lines << text->text();
            else if (auto* button = qobject_cast<QAbstractButton*>(widget))
                lines << button->text();
            else
                lines << seen(panel, widget);
        }
        return lines;
    }

    QStringList seen() const { return seen(m_panel.get()); }

    QStringList devicesSeen() const
    {
        QStringList rows;
        for (SymbolLabel* row : m_panel->deviceRows())
            rows << row->symbol() + u' ' + row->text();
        return rows;
    }

    static QStringList idle()
    {
        return {u"Vostrel"_s,      u"[Ready]"_s,      u"No device connected"_s,
                u"Pair Device…"_s, u"Open Editor…"_s, u"Vostrel Pro"_s,
                u"Quit"_s};
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A copy uses the home it was given.
        if (!inCopy())
            m_home = std::make_unique<TemporaryHome>();
    }

    void init()
    {
        if (m_home)
            QDir(m_home->vostrelData()).removeRecursively();
        m_needsAccess = false;
        m_accessRequests = m_editorOpened = m_quits = 0;
    }

    void cleanup()
    {
        m_panel.reset();
        m_rig.reset();
    }

    void formattedCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << u"482913"_s << u"482 913"_s;
        QTest::newRow("leading zeros stay") << u"012345"_s << u"012 345"_s;
        QTest::newRow("all but one zero") << u"000007"_s << u"000 007"_s;
    }

    void formattedCode()
    {
        QFETCH(QString, code);
        QFETCH(QString, shown);
        QCOMPARE(MenuBarContent::formattedCode(code), shown);
    }

    // Each state of the server, the store and the desktop, as the panel shows it.
    void states_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("expected");
        const QStringList base = idle();
        auto with = [&base](qsizetype at, const QStringList& lines) {
            QStringList all = base;
            for (qsizetype i = 0; i < lines.size(); ++i)
                all.insert(at + i, lines.at(i));
            return all;
        };
        QTest::newRow("idle") << u"idle"_s << base;
        QStringList starting = base;
        starting[1] = u"[Starting]"_s;
        QTest::newRow("listener starting") << u"starting"_s << starting;
        QStringList failed = base;
        failed[1] = u"[The secret store is unavailable: the fake store is unavailable]"_s;
        QTest::newRow("listener failed") << u"failed"_s << failed;
        QTest::newRow("app profile in use")
            << u"app profile"_s << with(2, {u"Profile: Text Editor"_s});
        QTest::newRow("default profile while app profiles exist")
            << u"app profile, default in use"_s << base;
        QTest::newRow("permission to send key presses missing")
            << u"no permission"_s
            << with(5, {u"Keyboard shortcuts and media keys need permission to send key "
                        u"presses."_s,
                        u"Grant Access…"_s});
        QTest::newRow("recent folders without access")
            << u"recent folders, no access"_s
            << with(5, {u"Recent folders need access to the folders with your documents, such "
                        u"as your home folder or an external drive."_s,
                        u"Allow Access…"_s});
        QTest::newRow("recent folders with access") << u"recent folders, access"_s << base;
        QTest::newRow("no recent folders, no access") << u"no recent folders, no access"_s << base;
    }

    void states()
    {
        QFETCH(QString, state);
        QFETCH(QStringList, expected);
        m_rig = std::make_unique<ServerFixture>(ServerFixture::fastTimings(), false);
        m_rig->secrets.unavailable = state == u"failed";
        m_rig->input.allowed = state != u"no permission";
        m_needsAccess = state.endsWith(u"no access");
        if (state == u"starting") {
            m_rig->store = std::make_unique<ProfileStore>(m_rig->preferences, m_rig->workspace,
                                                          PresetCatalogue{});
            m_rig->server = std::make_unique<KeypadServer>(*m_rig->store, m_rig->platform());
        } else {
            m_rig->build();
        }
        if (state.startsWith(u"app profile")) {
            m_rig->store->createProfile(u"org.example.Other"_s, u"Other"_s);
            m_rig->store->createProfile(u"org.gnome.TextEditor"_s, u"Text Editor"_s);
            if (state.endsWith(u"default in use"))
                m_rig->store->activateProfile(std::nullopt);
        }
        if (state.startsWith(u"recent folders"))
            m_rig->store->applyProfile(withRecentFolderKey(m_rig->store->profile()));
        makePanel();
        QCOMPARE(seen(), expected);
        if (state == u"failed")
            QCOMPARE(m_panel->listenerStatus()->toolTip(),
                     u"The secret store is unavailable: the fake store is unavailable"_s);
        if (state == u"idle")
            QCOMPARE(m_panel->listenerStatus()->toolTip(), u"Ready"_s);
        QCOMPARE(m_panel->listenerStatus()->isSpinning(), state == u"starting");
        if (state == u"starting") {
            m_rig->server->start();
            QCOMPARE(seen(), idle());
        }
    }

    // The line for the profile in use follows the store.
    void profileLineFollowsTheStore()
    {
        m_rig = std::make_unique<ServerFixture>();
        makePanel();
        QVERIFY(m_panel->profileLine()->isHidden());
        m_rig->store->createProfile(u"org.example.Editor"_s, u"Editor"_s);
        QVERIFY(m_panel->profileLine()->isVisibleTo(m_panel.get()));
        QCOMPARE(m_panel->profileLine()->text(), u"Profile: Editor"_s);
        m_rig->store->activateProfile(std::nullopt);
        QVERIFY(m_panel->profileLine()->isHidden());
    }

    // "Pair Device…" makes way for the code at once; a device pairs with it
    // over loopback TLS, and its name stays until pairing starts again.
    void pairing()
    {
        m_rig = std::make_unique<ServerFixture>();
        makePanel();
        QTest::mouseClick(m_panel->pairButton(), Qt::LeftButton);
        const std::optional<QString> code = m_rig->server->pairingCode();
        QVERIFY(code);
        QCOMPARE(seen(),
                 (QStringList{u"Vostrel"_s, u"[Ready]"_s, u"No device connected"_s,
                              u"Pairing code"_s, MenuBarContent::formattedCode(*code),
                              u"Open Vostrel on your iPhone or iPad, select this "
                              u"computer and enter the code."_s,
                              u"Cancel"_s, u"Open Editor…"_s, u"Vostrel Pro"_s, u"Quit"_s}));
        QVERIFY(m_panel->pairingCodeLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);

        QTest::mouseClick(m_panel->cancelButton(), Qt::LeftButton);
        QCOMPARE(m_rig->server->pairingCode(), std::nullopt);
        QCOMPARE(seen(), idle());

        QTest::mouseClick(m_panel->pairButton(), Qt::LeftButton);
        const QString newCode = *m_rig->server->pairingCode();
        const auto device =
            ServerFixture::connect(derivePairingKey(newCode), *m_rig->server->pairingPort());
        QTRY_VERIFY(device->isReady());
        device->send(KeypadMessage::Hello{{2, u"device-9"_s, u"Anna's iPad"_s}});
        QTRY_COMPARE(m_rig->server->pairingSucceededDevice(), u"Anna's iPad"_s);
        QStringList paired = idle();
        paired.insert(3, u"Anna's iPad is paired."_s);
        QCOMPARE(seen(), paired);
        QCOMPARE(m_panel->pairedLine()->symbol(), u"checkmark.circle.fill"_s);

        // Pairing again clears the line, also once that window is cancelled.
        QTest::mouseClick(m_panel->pairButton(), Qt::LeftButton);
        QVERIFY(!seen().contains(u"Anna's iPad is paired."_s));
        m_panel->cancelPairing();
        QCOMPARE(seen(), idle());
    }

    // One row per device in connection order; a device on a cable says so.
    // Run in a copy with a network namespace of its own, where a device can
    // come from an address that is not a loopback address.
    void devicesOfBothKinds()
    {
        if (!inCopy()) {
            runCopy(u"devicesOfBothKinds"_s, {u"-rn"_s},
                    u"ip link set lo up && ip addr add "_s + networkAddress.toString() +
                        u"/32 dev lo"_s);
            return;
        }
        FakeUsbMux mux;
        QVERIFY(mux.start());
        m_rig = std::make_unique<ServerFixture>();
        makePanel();
        QCOMPARE(devicesSeen(), QStringList());
        QVERIFY(m_panel->noDeviceLabel()->isVisibleTo(m_panel.get()));

        const auto phone = ServerFixture::session(m_rig->secret(), *m_rig->server->port(), 2,
                                                  u"Phone"_s, networkAddress);
        QVERIFY(phone);
        QTRY_VERIFY(mux.monitor());
        mux.attach(7);
        QTRY_COMPARE(mux.tunnels(7).size(), 1);
        FakeUsbMux::Client* tunnel = mux.tunnels(7).constFirst();
        QTRY_VERIFY(tunnel->helloComplete);
        const auto cabled =
            ServerFixture::session(m_rig->secret(), tunnel->bridge(), 2, u"Cabled\u202E Pad"_s);
        QVERIFY(cabled);
        QCOMPARE(devicesSeen(),
                 (QStringList{u"iphone Phone"_s, u"cable.connector Cabled Pad · USB"_s}));
        QVERIFY(m_panel->noDeviceLabel()->isHidden());

        phone->disconnect();
        QTRY_COMPARE(devicesSeen(), QStringList{u"cable.connector Cabled Pad · USB"_s});
        cabled->disconnect();
        QTRY_COMPARE(devicesSeen(), QStringList());
        QCOMPARE(seen(), idle());
    }

    // Whether key presses may be sent is asked when the panel is made, each
    // time it is shown, and after "Grant Access…"; at no other time.
    void eventAccess()
    {
        m_rig = std::make_unique<ServerFixture>();
        m_rig->input.allowed = false;
        makePanel();
        QVERIFY(m_panel->accessibilityBlock()->isVisibleTo(m_panel.get()));

        m_rig->input.allowed = true;
        QCoreApplication::processEvents();
        QVERIFY(m_panel->accessibilityBlock()->isVisibleTo(m_panel.get()));
        m_panel->hide();
        m_panel->show();
        QVERIFY(m_panel->accessibilityBlock()->isHidden());

        m_rig->input.allowed = false;
        m_rig->input.events.clear();
        m_panel->hide();
        m_panel->show();
        QVERIFY(m_panel->accessibilityBlock()->isVisibleTo(m_panel.get()));
        QTest::mouseClick(m_panel->grantButton(), Qt::LeftButton);
        QCOMPARE(m_rig->input.events, QStringList{u"request"_s});
        QVERIFY(m_panel->accessibilityBlock()->isVisibleTo(m_panel.get()));
        m_rig->input.allowed = true;
        QTest::mouseClick(m_panel->grantButton(), Qt::LeftButton);
        QVERIFY(m_panel->accessibilityBlock()->isHidden());
    }

    // The banner follows the permission and the shown profile.
    void folderAccessBanner()
    {
        m_rig = std::make_unique<ServerFixture>();
        m_needsAccess = true;
        makePanel();
        QVERIFY(m_panel->folderAccessBlock()->isHidden());
        m_rig->store->applyProfile(withRecentFolderKey(m_rig->store->profile()));
        QVERIFY(m_panel->folderAccessBlock()->isVisibleTo(m_panel.get()));
        QTest::mouseClick(m_panel->folderAccessBanner()->allowButton(), Qt::LeftButton);
        QCOMPARE(m_accessRequests, 1);
        m_needsAccess = false;
        m_panel->updateFolderAccess();
        QVERIFY(m_panel->folderAccessBlock()->isHidden());
    }

    void controls()
    {
        m_rig = std::make_unique<ServerFixture>();
        m_rig->input.allowed = false;
        makePanel();
        QTest::mouseClick(m_panel->editorButton(), Qt::LeftButton);
        QCOMPARE(m_editorOpened, 1);
        QCOMPARE(m_quits, 0);
        QTest::mouseClick(m_panel->quitButton(), Qt::LeftButton);
        QCOMPARE(m_quits, 1);
        QCOMPARE(m_panel->pairButton()->symbol(), u"iphone.badge.plus"_s);
        QCOMPARE(m_panel->editorButton()->symbol(), u"square.grid.3x3"_s);
        QCOMPARE(m_panel->width(), MenuBarContent::panelWidth);

        // Every control has a name of its own for screen readers.
        QSet<QString> names;
        const QList<QAbstractButton*> buttons = m_panel->findChildren<QAbstractButton*>();
        for (QAbstractButton* button : buttons) {
            QVERIFY2(!button->accessibleName().isEmpty(), qPrintable(button->text()));
            names.insert(button->accessibleName());
        }
        QCOMPARE(names.size(), buttons.size());
        QVERIFY(names.contains(u"Quit Vostrel"_s));
        QVERIFY(names.contains(u"Cancel pairing"_s));
    }

    // The library can be neither read nor set aside: the panel says that
    // changes are not saved, until a save gets through. Run in a copy of this
    // test that cannot change the data folder (tests run as root, whom file
    // permissions do not stop).
    void savesHeldBack()
    {
        if (!inCopy()) {
            const QString data = m_home->vostrelData();
            QVERIFY(QDir().mkpath(data));
            QFile library(data + u"/profiles.json"_s);
            QVERIFY(library.open(QIODevice::WriteOnly));
            library.write("{\"defaultProfile\": [unreadable");
            library.close();
            runCopy(u"savesHeldBack"_s, {u"-rm"_s},
                    u"mount --bind -o ro \"$VOSTREL_TEST_DATA\" \"$VOSTREL_TEST_DATA\""_s, data);
            return;
        }
        m_rig = std::make_unique<ServerFixture>();
        QVERIFY(m_rig->store->savesHeldBack());
        makePanel();
        QStringList held = idle();
        held.insert(3, u"Changes are not being saved: the profile library could not be read."_s);
        QCOMPARE(seen(), held);
        QCOMPARE(m_panel->savesWarning()->symbol(), u"exclamationmark.triangle.fill"_s);
        m_rig->store->addPage();
        QCOMPARE(seen(), held);

        // The folder can be written again: the next save gets through.
        QCOMPARE(QProcess::execute(u"umount"_s, {qEnvironmentVariable(dataVariable)}), 0);
        m_rig->store->addPage();
        QVERIFY(!m_rig->store->savesHeldBack());
        QCOMPARE(seen(), idle());
    }
};

QTEST_MAIN(TestMenuBarContent)
#include "TestMenuBarContent.moc"
