// Desktop commands against services the test registers on D-Bus daemons of
// its own, and against an X server it starts (acting as the window manager
// where one is needed).

#include "platform/linux/LinuxDesktopCommands.h"
#include "support/PrivateBus.h"
#include "support/XvfbServer.h"

#include <QDBusContext>
#include <QDBusObjectPath>
#include <QTest>

#include <xcb/dpms.h>
#include <xcb/xcb.h>

#include <unistd.h>

using namespace vostrel;
using namespace Qt::StringLiterals;

namespace {

using Outcome = DesktopCommands::Outcome;
using Status = Outcome::Status;

// With ExportAllSlots, Lock becomes a D-Bus method under the declared interface, and locks counts
// the calls.
class FakeScreenSaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    int locks = 0;
public Q_SLOTS:
    void Lock() { ++locks; }
};

class FakeLoginManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    QList<uint> asked;
public Q_SLOTS:
    // Records the PID it was asked about and always names the path where the test registers
    // FakeLoginSession.
    QDBusObjectPath GetSessionByPID(uint pid)
    {
        asked << pid;
        return QDBusObjectPath(u"/org/freedesktop/login1/session/_31"_s);
    }
};

class FakeLoginSession : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
public:
    int locks = 0;
public Q_SLOTS:
    void Lock() { ++locks; }
};

// QDBusContext lets Screenshot send an error reply in place of its normal return value.
class FakePortal : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")
public:
    QList<QVariantMap> requests;
    bool refuse = false;
public Q_SLOTS:
    // The first argument is ignored; the options are kept so the test can read the interactive
    // flag. When refuse is set, the error reply is sent instead of the returned path.
    QDBusObjectPath Screenshot(const QString&, const QVariantMap& options)
    {
        requests << options;
        if (refuse)
            sendErrorReply(u"org.freedesktop.portal.Error.NotAllowed"_s, u"Not allowed here"_s);
        return QDBusObjectPath(u"/org/freedesktop/portal/desktop/request/1_1/t"_s);
    }
};

// Runs a command with a throwaway context object and waits up to 10 seconds for its callback. An
// outcome given during the call stops the test, and a command that never answers gives failed with
// the text (no outcome).
Outcome run(const std::function<void(QObject*, DesktopCommands::Callback)>& command)
{
    std::optional<Outcome> outcome;
    QObject context;
    command(&context, [&](const Outcome& o) { outcome = o; });
    if (outcome)
        qFatal("an outcome arrived inside the call");
    if (!QTest::qWaitFor([&] { return outcome.has_value(); }, 10000))
        return {Status::failed, u"(no outcome)"_s};
    return *outcome;
}

// The test's side of the X server: it can play the window manager.
struct XClient
{
    xcb_connection_t* c = nullptr;
    xcb_screen_t* screen = nullptr;

    explicit XClient(const QString& display)
    {
        // xcb_connect returns a connection object even on failure, so the error is checked
        // separately; screen stays null when the connection failed, which the tests check.
        c = xcb_connect(display.toLocal8Bit().constData(), nullptr);
        if (!xcb_connection_has_error(c))
            screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    }
    ~XClient() { xcb_disconnect(c); }

    xcb_atom_t atom(const char* name)
    {
        // only_if_exists is 0, so the atom is created if the server does not have it yet.
        auto* reply =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = reply->atom;
        free(reply);
        return a;
    }

    void setRoot(xcb_atom_t property, xcb_atom_t type, const QList<uint32_t>& values)
    {
        // Replaces a property of the root window with a list of 32-bit items.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, property, type, 32,
                            uint32_t(values.size()), values.constData());
        xcb_flush(c);
    }

    // What a window manager is asked to do: client messages to the root.
    void manage()
    {
        // Substructure redirect on the root is what marks a client as the window manager, and only
        // one client can hold it; client messages sent with that mask reach this connection.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
        xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c);
    }

    std::optional<xcb_client_message_event_t> nextMessage()
    {
        // Drains queued events without blocking and skips everything except client messages.
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            std::optional<xcb_client_message_event_t> found;
            // The top bit marks events delivered through SendEvent, which is how client messages
            // to the root arrive, so it is masked off before the type is compared.
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE)
                found = *reinterpret_cast<xcb_client_message_event_t*>(event);
            free(event);
            if (found)
                return found;
        }
        return std::nullopt;
    }
};

} // namespace

class TestLinuxDesktopCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lockScreen()
    {
        test::PrivateBus sessionBus(u"session"_s);
        test::PrivateBus systemBus(u"system"_s);
        QVERIFY2(sessionBus.start(), qPrintable(sessionBus.error()));
        QVERIFY2(systemBus.start(), qPrintable(systemBus.error()));
        const QDBusConnection session = sessionBus.connect(u"client"_s);
        const QDBusConnection system = systemBus.connect(u"client"_s);
        LinuxDesktopCommands commands(session, system, u":31999"_s);

        // Neither the session's screen saver nor logind answers.
        QCOMPARE(run([&](QObject* c, auto done) { commands.lockScreen(c, done); }).status,
                 Status::unavailable);

        // logind locks the session this process belongs to.
        QDBusConnection login = systemBus.connect(u"login"_s);
        // GetSessionByPID leads the command to the path where loginSession is registered.
        FakeLoginManager manager;
        FakeLoginSession loginSession;
        QVERIFY(login.registerObject(u"/org/freedesktop/login1"_s, &manager,
                                     QDBusConnection::ExportAllSlots));
        QVERIFY(login.registerObject(u"/org/freedesktop/login1/session/_31"_s, &loginSession,
                                     QDBusConnection::ExportAllSlots));
        QVERIFY(login.registerService(u"org.freedesktop.login1"_s));
        QCOMPARE(run([&](QObject* c, auto done) { commands.lockScreen(c, done); }).status,
                 Status::done);
        // logind is asked about this process's own PID.
        QCOMPARE(manager.asked, QList<uint>{uint(::getpid())});
        QCOMPARE(loginSession.locks, 1);

        // The session's screen saver comes first.
        QDBusConnection service = sessionBus.connect(u"saver"_s);
        FakeScreenSaver saver;
        QVERIFY(service.registerObject(u"/org/freedesktop/ScreenSaver"_s, &saver,
                                       QDBusConnection::ExportAllSlots));
        QVERIFY(service.registerService(u"org.freedesktop.ScreenSaver"_s));
        // The screen saver now takes the lock, and logind is not called again, so
        // loginSession.locks stays at 1.
        QCOMPARE(run([&](QObject* c, auto done) { commands.lockScreen(c, done); }).status,
                 Status::done);
        QCOMPARE(saver.locks, 1);
        QCOMPARE(loginSession.locks, 1);
    }

    void screenshot()
    {
        test::PrivateBus sessionBus(u"session"_s);
        QVERIFY2(sessionBus.start(), qPrintable(sessionBus.error()));
        LinuxDesktopCommands commands(sessionBus.connect(u"client"_s), QDBusConnection(u"none"_s),
                                      u":31999"_s);
        QCOMPARE(run([&](QObject* c, auto done) { commands.screenshot(c, done); }).status,
                 Status::unavailable);

        QDBusConnection service = sessionBus.connect(u"portal"_s);
        FakePortal portal;
        QVERIFY(service.registerObject(u"/org/freedesktop/portal/desktop"_s, &portal,
                                       QDBusConnection::ExportAllSlots));
        QVERIFY(service.registerService(u"org.freedesktop.portal.Desktop"_s));
        QCOMPARE(run([&](QObject* c, auto done) { commands.screenshot(c, done); }).status,
                 Status::done);
        QCOMPARE(portal.requests.size(), 1);
        // The portal is asked for an interactive screenshot.
        QCOMPARE(portal.requests.first().value(u"interactive"_s), QVariant(true));

        portal.refuse = true;
        const Outcome refused = run([&](QObject* c, auto done) { commands.screenshot(c, done); });
        // The portal's error message becomes the text of the failed outcome.
        QCOMPARE(refused, (Outcome{Status::failed, u"Not allowed here"_s}));
    }

    void withoutBusesOrDisplay()
    {
        const QByteArray saved = qgetenv("DISPLAY");
        // Without DISPLAY no display can be found through the environment; the saved value is put
        // back at the end.
        qunsetenv("DISPLAY");
        // Built without a display argument, unlike the other tests.
        LinuxDesktopCommands commands(QDBusConnection(u"none"_s), QDBusConnection(u"none"_s));
        QCOMPARE(run([&](QObject* c, auto done) { commands.lockScreen(c, done); }).status,
                 Status::unavailable);
        QCOMPARE(run([&](QObject* c, auto done) { commands.screenshot(c, done); }).status,
                 Status::unavailable);
        QCOMPARE(run([&](QObject* c, auto done) { commands.showDesktop(c, done); }).status,
                 Status::unavailable);
        QCOMPARE(run([&](QObject* c, auto done) { commands.sleepDisplay(c, done); }).status,
                 Status::unavailable);
        qputenv("DISPLAY", saved);
    }

    void showDesktopAsksTheWindowManager()
    {
        test::XvfbServer server;
        QVERIFY2(server.start(), qPrintable(server.error()));
        LinuxDesktopCommands commands(QDBusConnection(u"none"_s), QDBusConnection(u"none"_s),
                                      server.display());
        // No window manager says it can.
        QCOMPARE(run([&](QObject* c, auto done) { commands.showDesktop(c, done); }).status,
                 Status::unavailable);

        // The test connects as the window manager only after the first try, which has to come back
        // unavailable.
        XClient wm(server.display());
        QVERIFY(wm.screen);
        const xcb_atom_t showing = wm.atom("_NET_SHOWING_DESKTOP");
        wm.manage();
        // _NET_SUPPORTED lists _NET_SHOWING_DESKTOP, which is what lets showDesktop act.
        wm.setRoot(wm.atom("_NET_SUPPORTED"), XCB_ATOM_ATOM,
                   {wm.atom("_NET_ACTIVE_WINDOW"), showing});
        // For each current state the request asks for the opposite: a state of 0 sends 1, and a
        // state of 1 sends 0.
        for (const uint32_t now : {0u, 1u}) {
            wm.setRoot(showing, XCB_ATOM_CARDINAL, {now});
            QCOMPARE(run([&](QObject* c, auto done) { commands.showDesktop(c, done); }).status,
                     Status::done);
            std::optional<xcb_client_message_event_t> message;
            // Polls the window manager connection until the message arrives or qWaitFor times out.
            QVERIFY(QTest::qWaitFor([&] { return (message = wm.nextMessage()).has_value(); }));
            QCOMPARE(message->type, showing);
            QCOMPARE(message->window, wm.screen->root);
            QCOMPARE(message->data.data32[0], now ? 0u : 1u);
        }
    }

    void sleepDisplayForcesDpmsOff()
    {
        test::XvfbServer server;
        QVERIFY2(server.start(), qPrintable(server.error()));
        XClient x(server.display());
        QVERIFY(x.screen);
        auto* capable = xcb_dpms_capable_reply(x.c, xcb_dpms_capable(x.c), nullptr);
        // A null reply counts as no DPMS.
        const bool dpms = capable && capable->capable;
        free(capable);

        LinuxDesktopCommands commands(QDBusConnection(u"none"_s), QDBusConnection(u"none"_s),
                                      server.display());
        const Outcome outcome = run([&](QObject* c, auto done) { commands.sleepDisplay(c, done); });
        // Xvfb has no DPMS; an X server with it is put to sleep.
        if (!dpms) {
            QCOMPARE(outcome.status, Status::unavailable);
            return;
        }
        QCOMPARE(outcome.status, Status::done);
        auto* info = xcb_dpms_info_reply(x.c, xcb_dpms_info(x.c), nullptr);
        QVERIFY(info);
        // DPMS has to be enabled and the power level set to off.
        QVERIFY(info->state);
        QCOMPARE(info->power_level, uint16_t(XCB_DPMS_DPMS_MODE_OFF));
        free(info);
    }
};

QTEST_GUILESS_MAIN(TestLinuxDesktopCommands)
#include "TestLinuxDesktopCommands.moc"
