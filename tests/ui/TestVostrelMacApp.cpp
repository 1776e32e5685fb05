// The application object on recording platform parts and a real store in a
// temporary home, offscreen: the start-up, the tray image following the
// devices that connect over loopback TLS, the one editor window, the panel
// in each shell, and where the popup goes.

#include "ui/VostrelMacApp.h"

#include "support/ServerFixture.h"
#include "support/TestEnvironment.h"
#include "ui/EditorWindow.h"
#include "ui/ListenerStatus.h"
#include "ui/MenuBarContent.h"
#include "ui/MenuRowButton.h"
#include "ui/PanelWindow.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

using namespace vostrel;
using namespace vostrel::test;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(VostrelMacApp::Shell)

namespace {

QImage drawn(const QIcon& icon)
{
    return icon.pixmap(QSize(22, 22)).toImage();
}

} // namespace

class TestVostrelMacApp : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<ServerFixture> m_rig;
    int m_quits = 0;

    std::unique_ptr<VostrelMacApp> makeApp(VostrelMacApp::Shell shell)
    {
        VostrelMacApp::Platform platform;
        platform.server = m_rig->platform();
        platform.quit = [this] { ++m_quits; };
        return std::make_unique<VostrelMacApp>(std::move(platform), shell);
    }

private Q_SLOTS:
    void initTestCase() { m_home = std::make_unique<TemporaryHome>(); }

    void init()
    {
        QDir(m_home->vostrelData()).removeRecursively();
        m_rig = std::make_unique<ServerFixture>(ServerFixture::fastTimings(), false);
        m_quits = 0;
    }

    void cleanup() { m_rig.reset(); }

    void chooseShell_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("tray");
        QTest::addColumn<VostrelMacApp::Shell>("shell");
        QTest::newRow("X11 with a tray") << u"xcb"_s << true << VostrelMacApp::Shell::tray;
        QTest::newRow("X11 without a tray") << u"xcb"_s << false << VostrelMacApp::Shell::window;
        QTest::newRow("Wayland without a tray")
            << u"wayland"_s << false << VostrelMacApp::Shell::window;
        QTest::newRow("no display") << u"offscreen"_s << false << VostrelMacApp::Shell::headless;
        QTest::newRow("no display, whatever the tray says")
            << u"minimal"_s << true << VostrelMacApp::Shell::headless;
    }

    void chooseShell()
    {
        QFETCH(QString, platform);
        QFETCH(bool, tray);
        QFETCH(VostrelMacApp::Shell, shell);
        QCOMPARE(VostrelMacApp::chooseShell(platform, tray), shell);
    }

    // The store is loaded and the server serves before any scene exists;
    // closing windows never ends the program.
    void startUp_data()
    {
        QTest::addColumn<VostrelMacApp::Shell>("shell");
        QTest::newRow("tray") << VostrelMacApp::Shell::tray;
        QTest::newRow("window") << VostrelMacApp::Shell::window;
        QTest::newRow("headless") << VostrelMacApp::Shell::headless;
    }

    void startUp()
    {
        QFETCH(VostrelMacApp::Shell, shell);
        QGuiApplication::setQuitOnLastWindowClosed(true);
        const auto app = makeApp(shell);
        QVERIFY(!QGuiApplication::quitOnLastWindowClosed());
        QCOMPARE(app->server().listenerState(), KeypadServer::ListenerState::running());
        QVERIFY(app->server().port());
        QCOMPARE(app->store().profile().name, u"Default"_s);
        QCOMPARE(app->editorWindow(), nullptr);
        switch (shell) {
        case VostrelMacApp::Shell::tray:
            QVERIFY(app->trayIcon());
            QCOMPARE(app->trayIcon()->toolTip(), u"Vostrel"_s);
            QVERIFY(app->panelWindow());
            QVERIFY(!app->panelWindow()->isVisible());
            break;
        case VostrelMacApp::Shell::window:
            // Nowhere to click: the panel is there from the start.
            QCOMPARE(app->trayIcon(), nullptr);
            QVERIFY(app->panelWindow()->isVisible());
            QCOMPARE(app->panelWindow()->windowTitle(), u"Vostrel"_s);
            break;
        case VostrelMacApp::Shell::headless:
            QCOMPARE(app->trayIcon(), nullptr);
            QCOMPARE(app->panelWindow(), nullptr);
            QCOMPARE(app->menuBarContent(), nullptr);
            break;
        }
    }

    // A listener that cannot start does not keep the program from coming
    // up: the panel shows what went wrong.
    void failedListener()
    {
        m_rig->secrets.unavailable = true;
        const auto app = makeApp(VostrelMacApp::Shell::tray);
        QCOMPARE(app->server().listenerState().phase, KeypadServer::ListenerState::Phase::failed);
        QVERIFY(app->trayIcon());
        app->showPanel();
        QVERIFY(app->panelWindow()->isVisible());
        QCOMPARE(app->menuBarContent()->listenerStatus()->state(), app->server().listenerState());
    }

    // The tray image turns to the connected one with the first device's
    // hello and back when the last device leaves.
    void iconFollowsTheDevices()
    {
        const auto app = makeApp(VostrelMacApp::Shell::tray);
        QSignalSpy changed(app.get(), &VostrelMacApp::iconChanged);
        const QImage idle = drawn(VostrelMacApp::menuBarIcon(VostrelMacApp::menuBarIconName));
        const QImage connected =
            drawn(VostrelMacApp::menuBarIcon(VostrelMacApp::connectedIconName));
        QVERIFY(!idle.isNull());
        QVERIFY(idle != connected);
        QCOMPARE(app->currentIconName(), VostrelMacApp::menuBarIconName);
        QCOMPARE(drawn(app->trayIcon()->icon()), idle);

        const QByteArray secret = m_rig->secret();
        const quint16 port = *app->server().port();
        // A connection is not a device until it said hello.
        const auto silent = ServerFixture::connect(secret, port);
        QTRY_VERIFY(silent->isReady());
        QCOMPARE(app->currentIconName(), VostrelMacApp::menuBarIconName);

        const auto first = ServerFixture::session(secret, port, 2, u"First"_s);
        QVERIFY(first);
        QCOMPARE(app->currentIconName(), VostrelMacApp::connectedIconName);
        QCOMPARE(drawn(app->trayIcon()->icon()), connected);
        const auto second = ServerFixture::session(secret, port, 2, u"Second"_s);
        QVERIFY(second);
        QCOMPARE(changed.size(), 1);

        first->disconnect();
        QTRY_COMPARE(app->server().sessions().size(), 1);
        QCOMPARE(app->currentIconName(), VostrelMacApp::connectedIconName);
        second->disconnect();
        QTRY_COMPARE(app->currentIconName(), VostrelMacApp::menuBarIconName);
        QCOMPARE(drawn(app->trayIcon()->icon()), idle);
        QCOMPARE(changed.size(), 2);
    }

    // "Open Editor…" shows the one editor window, however often it is used
    // and after the window was closed; the popup makes way for it.
    void oneEditorWindow()
    {
        const auto app = makeApp(VostrelMacApp::Shell::tray);
        app->showPanel();
        QVERIFY(app->panelWindow()->isVisible());
        QTest::mouseClick(app->menuBarContent()->editorButton(), Qt::LeftButton);
        EditorWindow* editor = app->editorWindow();
        QVERIFY(editor);
        QVERIFY(editor->isVisible());
        QVERIFY(!app->panelWindow()->isVisible());
        QCOMPARE(editor->windowTitle(), u"Vostrel Editor"_s);
        QCOMPARE(editor->minimumSize(), QSize(900, 560));

        app->openEditor();
        app->showPanel();
        QTest::mouseClick(app->menuBarContent()->editorButton(), Qt::LeftButton);
        QCOMPARE(app->editorWindow(), editor);

        QVERIFY(editor->close());
        QVERIFY(!editor->isVisible());
        QCOMPARE(m_quits, 0);
        app->openEditor();
        QCOMPARE(app->editorWindow(), editor);
        QVERIFY(editor->isVisible());
        const QWidgetList windows = QApplication::topLevelWidgets();
        QCOMPARE(std::count_if(windows.cbegin(), windows.cend(),
                               [](QWidget* w) { return qobject_cast<EditorWindow*>(w); }),
                 1);
    }

    // Without a tray, closing the panel window only minimizes it: it is the
    // way back to the program. "Quit" ends it.
    void panelWindowStays()
    {
        const auto app = makeApp(VostrelMacApp::Shell::window);
        QWidget* panel = app->panelWindow();
        QVERIFY(panel->isVisible());
        QVERIFY(!panel->close());
        QVERIFY(panel->isVisible());
        app->showPanel();
        QVERIFY(panel->isVisible());
        QCOMPARE(m_quits, 0);
        QTest::mouseClick(app->menuBarContent()->quitButton(), Qt::LeftButton);
        QCOMPARE(m_quits, 1);
    }

    // The popup opens on a click on the icon and closes on the next, also
    // when that click first took the focus away from it.
    void popupToggles()
    {
        const auto app = makeApp(VostrelMacApp::Shell::tray);
        app->togglePanel();
        QVERIFY(app->panelWindow()->isVisible());
        app->togglePanel();
        QVERIFY(!app->panelWindow()->isVisible());
        app->togglePanel();
        QVERIFY(app->panelWindow()->isVisible());
        QTest::keyClick(app->panelWindow(), Qt::Key_Escape);
        QVERIFY(!app->panelWindow()->isVisible());
    }

    void placement_data()
    {
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<QPoint>("expected");
        const int gap = PanelWindow::gap;
        // A 1280 x 800 screen with a 28-pixel bar at the top; the popup is 300 x 400.
        QTest::newRow("icon at the top right: below it, kept on the screen")
            << QRect(1257, 1, 22, 26) << QPoint(1280 - gap - 300, 27 + gap);
        QTest::newRow("icon at the top left") << QRect(2, 1, 22, 26) << QPoint(gap, 27 + gap);
        QTest::newRow("icon at the bottom: above it")
            << QRect(600, 774, 22, 26) << QPoint(610 - 150, 774 - gap - 400);
    }

    void placement()
    {
        QFETCH(QRect, anchor);
        QFETCH(QPoint, expected);
        QCOMPARE(PanelWindow::placement(anchor, QSize(300, 400), QRect(0, 0, 1280, 800)), expected);
    }
};

QTEST_MAIN(TestVostrelMacApp)
#include "TestVostrelMacApp.moc"
