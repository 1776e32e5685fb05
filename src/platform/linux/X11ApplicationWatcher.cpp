#include "platform/linux/X11ApplicationWatcher.h"

#include <QFileInfo>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace vostrel {

namespace {

// Programs that start other programs: a window whose process runs one of
// these says nothing about which app it belongs to.
bool isLauncher(const QString& program)
{
    static const QSet<QString> launchers = {
        QStringLiteral("env"),     QStringLiteral("sh"),      QStringLiteral("bash"),
        QStringLiteral("dash"),    QStringLiteral("zsh"),     QStringLiteral("perl"),
        QStringLiteral("ruby"),    QStringLiteral("java"),    QStringLiteral("node"),
        QStringLiteral("gjs"),     QStringLiteral("flatpak"), QStringLiteral("snap"),
        QStringLiteral("wine"),    QStringLiteral("mono"),    QStringLiteral("electron"),
        QStringLiteral("xdg-open")};
    const QString name = QFileInfo(program).fileName();
    return launchers.contains(name) || name.startsWith(u"python");
}

// One candidate wins outright; among several, the entries app lists show
// come first and then the smallest id, so the answer does not depend on the
// order the entries were found in.
std::optional<QString> pick(QList<const DesktopApplication*> candidates, bool unique)
{
    if (candidates.isEmpty())
        return std::nullopt;
    QList<const DesktopApplication*> shown;
    for (const DesktopApplication* app : std::as_const(candidates)) {
        if (app->shown)
            shown.append(app);
    }
    if (!shown.isEmpty())
        candidates = shown;
    if (unique && candidates.size() > 1)
        return std::nullopt;
    const auto smallest = std::min_element(
        candidates.cbegin(), candidates.cend(),
        [](const DesktopApplication* a, const DesktopApplication* b) { return a->id < b->id; });
    return (*smallest)->id;
}

struct Reply
{
    xcb_get_property_reply_t* reply = nullptr;
    ~Reply() { std::free(reply); }
    QByteArray bytes() const
    {
        if (!reply)
            return {};
        return QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                          xcb_get_property_value_length(reply));
    }
};

void takeReply(xcb_connection_t* connection, xcb_get_property_cookie_t cookie, Reply& out)
{
    xcb_generic_error_t* error = nullptr;
    out.reply = xcb_get_property_reply(connection, cookie, &error);
    std::free(error);
}

QString programOf(qint64 pid)
{
    if (pid <= 0)
        return {};
    const QString target = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    if (target.isEmpty())
        return {};
    const QString canonical = QFileInfo(target).canonicalFilePath();
    return canonical.isEmpty() ? target : canonical;
}

} // namespace

std::optional<QString>
X11ApplicationWatcher::matchApplication(const WindowIdentity& window,
                                        const QList<DesktopApplication>& apps)
{
    if (!window.gtkApplicationID.isEmpty()) {
        for (const DesktopApplication& app : apps) {
            if (app.id == window.gtkApplicationID)
                return app.id;
        }
    }

    const auto collect = [&](auto&& test) {
        QList<const DesktopApplication*> found;
        for (const DesktopApplication& app : apps) {
            if (test(app))
                found.append(&app);
        }
        return found;
    };
    const QStringList classes = {window.wmClass, window.wmInstance};
    const auto named = [&](const QString& name, Qt::CaseSensitivity cs) {
        for (const QString& cls : classes) {
            if (!cls.isEmpty() && !name.isEmpty() && cls.compare(name, cs) == 0)
                return true;
        }
        return false;
    };
    if (auto id = pick(collect([&](const DesktopApplication& app) {
                           return named(app.startupWMClass, Qt::CaseSensitive);
                       }),
                       false))
        return id;
    if (auto id = pick(collect([&](const DesktopApplication& app) {
                           return named(app.id, Qt::CaseInsensitive);
                       }),
                       false))
        return id;

    if (!window.program.isEmpty() && !isLauncher(window.program)) {
        return pick(collect([&](const DesktopApplication& app) {
                        return app.programs.contains(window.program);
                    }),
                    true);
    }
    return std::nullopt;
}

X11ApplicationWatcher::X11ApplicationWatcher(WorkspaceEvents& events, const QByteArray& display,
                                             std::function<QList<DesktopApplication>()> catalogue,
                                             QObject* parent)
    : QObject(parent), m_events(events), m_catalogue(std::move(catalogue))
{
    int screenNumber = 0;
    xcb_connection_t* connection =
        xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    m_connection = connection;

    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    m_root = screens.data->root;

    m_activeAtom = intern("_NET_ACTIVE_WINDOW");
    m_clientListAtom = intern("_NET_CLIENT_LIST");
    m_pidAtom = intern("_NET_WM_PID");
    m_gtkIdAtom = intern("_GTK_APPLICATION_ID");
    m_utf8Atom = intern("UTF8_STRING");

    const quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_connection);

    m_notifier =
        new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11ApplicationWatcher::readEvents);

    refreshClients(false);
    refreshActive(false);
    // Events that arrived while the replies above were read wait in the
    // connection's queue, where the notifier does not see them.
    QTimer::singleShot(0, this, &X11ApplicationWatcher::readEvents);
}

X11ApplicationWatcher::~X11ApplicationWatcher()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

quint32 X11ApplicationWatcher::intern(const char* name) const
{
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(m_connection, 0, quint16(qstrlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(m_connection, cookie, nullptr);
    const quint32 atom = reply ? reply->atom : quint32(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

std::optional<FrontmostApplication> X11ApplicationWatcher::frontmostApplication() const
{
    return m_front;
}

void X11ApplicationWatcher::readEvents()
{
    if (!m_connection)
        return;
    bool clients = false;
    bool active = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* property = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (property->window == m_root) {
                clients = clients || property->atom == m_clientListAtom;
                active = active || property->atom == m_activeAtom;
            }
        }
        std::free(event);
    }
    if (xcb_connection_has_error(m_connection)) {
        disconnectFromServer();
        return;
    }
    if (clients)
        refreshClients(true);
    if (active || clients)
        refreshActive(true);
    // Replies read meanwhile may have queued further events.
    if (clients || active)
        QTimer::singleShot(0, this, &X11ApplicationWatcher::readEvents);
}

void X11ApplicationWatcher::disconnectFromServer()
{
    delete m_notifier;
    xcb_disconnect(m_connection);
    m_connection = nullptr;
    m_windows.clear();
    m_clients.clear();
    m_active = 0;
    const QStringList gone = std::exchange(m_running, {});
    for (const QString& id : gone)
        Q_EMIT m_events.applicationTerminated(id);
    if (std::exchange(m_front, std::nullopt))
        Q_EMIT m_events.applicationActivated();
}

QList<quint32> X11ApplicationWatcher::windowList(quint32 property) const
{
    // Up to 65,536 windows: far more than any desktop shows.
    Reply reply;
    takeReply(m_connection,
              xcb_get_property(m_connection, 0, m_root, property, XCB_ATOM_WINDOW, 0, 65536),
              reply);
    if (!reply.reply || reply.reply->format != 32)
        return {};
    const QByteArray bytes = reply.bytes();
    QList<quint32> windows(bytes.size() / 4);
    std::memcpy(windows.data(), bytes.constData(), size_t(windows.size()) * 4);
    return windows;
}

void X11ApplicationWatcher::identify(const QList<quint32>& windows)
{
    struct Pending
    {
        quint32 window;
        xcb_get_property_cookie_t gtkID, wmClass, pid;
    };
    QList<Pending> pending;
    for (quint32 window : windows) {
        if (window == XCB_WINDOW_NONE || m_windows.contains(window))
            continue;
        pending.append(
            {window, xcb_get_property(m_connection, 0, window, m_gtkIdAtom, m_utf8Atom, 0, 256),
             xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
             xcb_get_property(m_connection, 0, window, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1)});
    }
    if (pending.isEmpty())
        return;

    const QList<DesktopApplication> apps =
        m_catalogue ? m_catalogue() : QList<DesktopApplication>();
    for (const Pending& p : std::as_const(pending)) {
        Reply gtkID, wmClass, pid;
        takeReply(m_connection, p.gtkID, gtkID);
        takeReply(m_connection, p.wmClass, wmClass);
        takeReply(m_connection, p.pid, pid);

        WindowIdentity identity;
        identity.gtkApplicationID = QString::fromUtf8(gtkID.bytes()).trimmed();
        const QList<QByteArray> classParts = wmClass.bytes().split('\0');
        identity.wmInstance = QString::fromLatin1(classParts.value(0));
        identity.wmClass = QString::fromLatin1(classParts.value(1));
        WindowApp app;
        const QByteArray pidBytes = pid.bytes();
        if (pid.reply && pid.reply->format == 32 && pidBytes.size() == 4) {
            quint32 value = 0;
            std::memcpy(&value, pidBytes.constData(), 4);
            app.processID = value;
        }
        identity.program = programOf(app.processID);
        app.bundleID = matchApplication(identity, apps);
        m_windows.insert(p.window, app);
    }
}

void X11ApplicationWatcher::refreshClients(bool announce)
{
    m_clients = windowList(m_clientListAtom);
    identify(m_clients);

    // Forget windows that are gone (the active one may not be a client).
    const QSet<quint32> keep(m_clients.cbegin(), m_clients.cend());
    for (auto it = m_windows.begin(); it != m_windows.end();) {
        if (!keep.contains(it.key()) && it.key() != m_active)
            it = m_windows.erase(it);
        else
            ++it;
    }

    QStringList running;
    for (quint32 window : std::as_const(m_clients)) {
        const std::optional<QString>& id = m_windows.value(window).bundleID;
        if (id && !running.contains(*id))
            running.append(*id);
    }
    const QStringList before = std::exchange(m_running, running);
    if (!announce)
        return;
    for (const QString& id : std::as_const(m_running)) {
        if (!before.contains(id))
            Q_EMIT m_events.applicationLaunched(id);
    }
    for (const QString& id : before) {
        if (!m_running.contains(id))
            Q_EMIT m_events.applicationTerminated(id);
    }
}

void X11ApplicationWatcher::refreshActive(bool announce)
{
    const QList<quint32> active = windowList(m_activeAtom);
    m_active = active.value(0, XCB_WINDOW_NONE);
    std::optional<FrontmostApplication> front;
    if (m_active != XCB_WINDOW_NONE) {
        identify({m_active});
        const WindowApp app = m_windows.value(m_active);
        front = FrontmostApplication{app.bundleID, app.processID};
    }
    if (front == m_front)
        return;
    m_front = front;
    if (announce)
        Q_EMIT m_events.applicationActivated();
}

} // namespace vostrel
