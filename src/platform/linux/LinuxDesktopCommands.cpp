/*
 * Carries out desktop commands on Linux through D-Bus services and through X11 via xcb, and each
 * command reports an Outcome to a callback. D-Bus requests run asynchronously through
 * whenAnswered, so replies that arrive after the caller's context is gone are dropped. X11
 * commands open a short-lived connection for each call and work synchronously, but they still
 * defer the callback with deliverLater. Locking tries the session screensaver first and falls back
 * to logind on the system bus.
 */
#include "platform/linux/LinuxDesktopCommands.h"

#include "platform/DeliverLater.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>

#include <xcb/dpms.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

#include <unistd.h>

namespace vostrel {

namespace {

using Outcome = DesktopCommands::Outcome;
using Status = Outcome::Status;

// Copies both the callback and the outcome into the deferred call, so neither needs to outlive
// this function.
void deliver(QObject* context, const DesktopCommands::Callback& done, const Outcome& outcome)
{
    deliverLater(context, [done, outcome] { done(outcome); });
}

// Calls `then` with the reply once it arrives, if the context still lives.
void whenAnswered(const QDBusConnection& bus, const QDBusMessage& call, QObject* context,
                  std::function<void(const QDBusMessage&)> then)
{
    // The watcher is a child of context and context is also the connection's receiver. If context
    // is destroyed, the watcher is deleted with it and `then` never runs.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [watcher, then = std::move(then)] {
                         watcher->deleteLater();
                         // Error replies arrive here too, so each caller checks the message type.
                         then(watcher->reply());
                     });
}

// These error names mean no service, object or method answered, and callers report them as
// unavailable rather than failed. A message with an empty error name counts as missing too.
bool isMissingService(const QDBusMessage& reply)
{
    const QString name = reply.errorName();
    return name == u"org.freedesktop.DBus.Error.ServiceUnknown" ||
           name == u"org.freedesktop.DBus.Error.NameHasNoOwner" ||
           name == u"org.freedesktop.DBus.Error.UnknownObject" ||
           name == u"org.freedesktop.DBus.Error.UnknownMethod" ||
           name == u"org.freedesktop.DBus.Error.UnknownInterface" ||
           name == u"org.freedesktop.DBus.Error.NotSupported" ||
           name == u"org.freedesktop.DBus.Error.Disconnected" || name.isEmpty();
}

struct XConnection
{
    xcb_connection_t* connection = nullptr;
    xcb_screen_t* screen = nullptr;

    explicit XConnection(const QByteArray& displayName)
    {
        // With no display name and no DISPLAY there is nothing to connect to; a null name makes
        // xcb_connect use DISPLAY.
        if (displayName.isEmpty() && qEnvironmentVariableIsEmpty("DISPLAY"))
            return;
        int screenNumber = 0;
        connection =
            xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNumber);
        // xcb_connect returns a connection object even when it fails, so the destructor still
        // disconnects. screen stays null and isOpen reports false.
        if (xcb_connection_has_error(connection))
            return;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
        // Walks to the screen number that the display string selected, which is 0 by default.
        for (int i = 0; it.rem && i < screenNumber; ++i)
            xcb_screen_next(&it);
        screen = it.rem ? it.data : nullptr;
    }
    ~XConnection()
    {
        if (connection)
            xcb_disconnect(connection);
    }
    bool isOpen() const { return connection && !xcb_connection_has_error(connection) && screen; }

    xcb_atom_t atom(const char* name) const
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return atom;
    }

    // The 32-bit values of a property of the root window.
    QList<uint32_t> rootProperty(xcb_atom_t property, xcb_atom_t type) const
    {
        QList<uint32_t> values;
        // The length is counted in 32-bit units, so at most 4096 values are read and any beyond
        // that are cut off.
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, screen->root, property, type, 0, 4096),
            nullptr);
        if (reply && reply->format == 32) {
            const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
            // The value length is in bytes; for format 32, dividing by 4 gives the value count.
            const int count = xcb_get_property_value_length(reply) / 4;
            for (int i = 0; i < count; ++i)
                values << data[i];
        }
        free(reply);
        return values;
    }
};

} // namespace

LinuxDesktopCommands::LinuxDesktopCommands(const QDBusConnection& sessionBus,
                                           const QDBusConnection& systemBus,
                                           const QString& displayName)
    : m_session(sessionBus), m_system(systemBus), m_displayName(displayName.toLocal8Bit())
{}

void LinuxDesktopCommands::lockScreen(QObject* context, Callback done)
{
    if (!m_session.isConnected()) {
        // Without a session bus the screensaver cannot be asked, so logind is tried directly.
        lockThroughLogind(context, std::move(done));
        return;
    }
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.ScreenSaver"),
        QStringLiteral("/org/freedesktop/ScreenSaver"),
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("Lock"));
    // Any answer other than a normal reply falls back to logind. The lambda captures this, so the
    // commands object must outlive the pending call.
    whenAnswered(m_session, call, context, [this, context, done](const QDBusMessage& reply) {
        if (reply.type() == QDBusMessage::ReplyMessage)
            done({Status::done, {}});
        else
            lockThroughLogind(context, done);
    });
}

void LinuxDesktopCommands::lockThroughLogind(QObject* context, Callback done)
{
    if (!m_system.isConnected()) {
        deliver(context, done, {Status::unavailable, {}});
        return;
    }
    QDBusMessage find = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("GetSessionByPID"));
    // Passing this process's own pid finds the session it belongs to.
    find << quint32(::getpid());
    // The bus is copied into the lambdas so the nested call does not go through this.
    QDBusConnection bus = m_system;
    whenAnswered(bus, find, context, [bus, context, done](const QDBusMessage& reply) {
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            done({Status::unavailable, {}});
            return;
        }
        const QString session = reply.arguments().first().value<QDBusObjectPath>().path();
        if (session.isEmpty()) {
            done({Status::unavailable, {}});
            return;
        }
        const QDBusMessage lock = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.login1"), session,
            QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("Lock"));
        // A normal reply means locked; a missing service means unavailable; any other error is a
        // failure with the service's message.
        whenAnswered(bus, lock, context, [done](const QDBusMessage& answer) {
            if (answer.type() == QDBusMessage::ReplyMessage)
                done({Status::done, {}});
            else if (isMissingService(answer))
                done({Status::unavailable, {}});
            else
                done({Status::failed, answer.errorMessage()});
        });
    });
}

void LinuxDesktopCommands::showDesktop(QObject* context, Callback done)
{
    const XConnection x(m_displayName);
    if (!x.isOpen()) {
        deliver(context, done, {Status::unavailable, {}});
        return;
    }
    const xcb_atom_t showing = x.atom("_NET_SHOWING_DESKTOP");
    // Acts only when the window manager lists _NET_SHOWING_DESKTOP in _NET_SUPPORTED.
    const QList<uint32_t> supported = x.rootProperty(x.atom("_NET_SUPPORTED"), XCB_ATOM_ATOM);
    if (showing == XCB_ATOM_NONE || !supported.contains(showing)) {
        deliver(context, done, {Status::unavailable, {}});
        return;
    }
    const QList<uint32_t> now = x.rootProperty(showing, XCB_ATOM_CARDINAL);
    // The command toggles. An absent or zero property counts as not shown, so the request is to
    // show the desktop.
    const bool shown = !now.isEmpty() && now.first() != 0;

    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = x.screen->root;
    message.type = showing;
    message.data.data32[0] = shown ? 0 : 1;
    // Sent to the root window with the substructure masks so that the window manager receives it
    // as a client message.
    xcb_send_event(x.connection, 0, x.screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    // A GetInputFocus round trip flushes the queued event and waits for the server before the
    // connection is closed; the reply itself is discarded.
    free(xcb_get_input_focus_reply(x.connection, xcb_get_input_focus(x.connection), nullptr));
    deliver(context, done, {Status::done, {}});
}

void LinuxDesktopCommands::sleepDisplay(QObject* context, Callback done)
{
    const XConnection x(m_displayName);
    if (!x.isOpen()) {
        deliver(context, done, {Status::unavailable, {}});
        return;
    }
    xcb_dpms_capable_reply_t* capable =
        xcb_dpms_capable_reply(x.connection, xcb_dpms_capable(x.connection), nullptr);
    // A null reply, for instance when the DPMS extension is absent, counts as not capable.
    const bool canSleep = capable && capable->capable;
    free(capable);
    if (!canSleep) {
        deliver(context, done, {Status::unavailable, {}});
        return;
    }
    // Forcing a level only works while DPMS is on.
    xcb_generic_error_t* error =
        xcb_request_check(x.connection, xcb_dpms_enable_checked(x.connection));
    // The level is forced only if enabling succeeded; each checked request yields an error or
    // null.
    if (!error)
        error = xcb_request_check(
            x.connection, xcb_dpms_force_level_checked(x.connection, XCB_DPMS_DPMS_MODE_OFF));
    if (error) {
        free(error);
        deliver(context, done, {Status::unavailable, {}});
        return;
    }
    deliver(context, done, {Status::done, {}});
}

void LinuxDesktopCommands::screenshot(QObject* context, Callback done)
{
    if (!m_session.isConnected()) {
        deliver(context, done, {Status::unavailable, {}});
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"),
        QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Screenshot"), QStringLiteral("Screenshot"));
    // An empty parent window handle is passed, and interactive lets the user pick what to capture.
    // A normal reply means the portal accepted the request; the screenshot itself is not awaited.
    call << QString() << QVariantMap{{QStringLiteral("interactive"), true}};
    whenAnswered(m_session, call, context, [done](const QDBusMessage& reply) {
        if (reply.type() == QDBusMessage::ReplyMessage)
            done({Status::done, {}});
        else if (isMissingService(reply))
            done({Status::unavailable, {}});
        else
            done({Status::failed, reply.errorMessage()});
    });
}

DesktopCommands& DesktopCommands::system()
{
    // A function-local static, built on first use with the default display name and then shared
    // for the rest of the process.
    static LinuxDesktopCommands commands(QDBusConnection::sessionBus(),
                                         QDBusConnection::systemBus());
    return commands;
}

} // namespace vostrel
