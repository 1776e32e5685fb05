#pragma once

// The running apps and the app in front, as an EWMH window manager publishes
// them on the X root window: _NET_CLIENT_LIST (the managed windows) and
// _NET_ACTIVE_WINDOW (the focused one), both watched through PropertyNotify
// events. A window belongs to the installed app whose desktop entry matches
// its _GTK_APPLICATION_ID, else its WM_CLASS (StartupWMClass, then the entry
// id), else its process's program (TryExec, Exec). Without an X server there
// is nothing running and nothing in front.

#include "platform/Workspace.h"
#include "platform/linux/DesktopApplication.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QSocketNotifier;
struct xcb_connection_t;

namespace vostrel {

class X11ApplicationWatcher final : public QObject
{
    Q_OBJECT

public:
    // What a window says about the app it belongs to.
    struct WindowIdentity
    {
        QString gtkApplicationID;
        QString wmInstance;
        QString wmClass;
        // The canonical path of the program its process runs; empty when unknown.
        QString program;
    };

    // The desktop-entry id `window` belongs to among `apps`, or nothing.
    static std::optional<QString> matchApplication(const WindowIdentity& window,
                                                   const QList<DesktopApplication>& apps);

    // Connects to `display` (DISPLAY when empty) and announces changes through
    // `events`. `catalogue` lists the installed apps (read again whenever new
    // windows appear).
    explicit X11ApplicationWatcher(
        WorkspaceEvents& events, const QByteArray& display = {},
        std::function<QList<DesktopApplication>()> catalogue = &DesktopApplication::all,
        QObject* parent = nullptr);
    ~X11ApplicationWatcher() override;

    // Connected to an X server.
    bool isWatching() const { return m_connection != nullptr; }

    std::optional<FrontmostApplication> frontmostApplication() const;
    QStringList runningApplications() const { return m_running; }

private:
    struct WindowApp
    {
        std::optional<QString> bundleID;
        qint64 processID = 0;
    };

    quint32 intern(const char* name) const;
    void readEvents();
    void disconnectFromServer();
    QList<quint32> windowList(quint32 property) const;
    // Looks up the windows not seen before, in one batch.
    void identify(const QList<quint32>& windows);
    void refreshClients(bool announce);
    void refreshActive(bool announce);

    WorkspaceEvents& m_events;
    std::function<QList<DesktopApplication>()> m_catalogue;
    xcb_connection_t* m_connection = nullptr;
    QPointer<QSocketNotifier> m_notifier;
    quint32 m_root = 0;
    quint32 m_activeAtom = 0;
    quint32 m_clientListAtom = 0;
    quint32 m_pidAtom = 0;
    quint32 m_gtkIdAtom = 0;
    quint32 m_utf8Atom = 0;

    QHash<quint32, WindowApp> m_windows;
    QList<quint32> m_clients;
    QStringList m_running;
    quint32 m_active = 0;
    std::optional<FrontmostApplication> m_front;
};

} // namespace vostrel
