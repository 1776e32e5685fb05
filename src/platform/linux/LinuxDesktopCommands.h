#pragma once

// Desktop commands on a Linux session:
// - lock screen: org.freedesktop.ScreenSaver's Lock on the session bus, else
//   logind's Lock of the session this process belongs to, on the system bus;
// - show desktop: the window manager's _NET_SHOWING_DESKTOP, toggled with a
//   client message to the root window (only where the window manager lists
//   it as supported);
// - display sleep: the X server's DPMS extension, forced off;
// - screenshot: the desktop portal's interactive Screenshot request.
// What the session lacks reports `unavailable`.

#include "platform/DesktopCommands.h"

#include <QDBusConnection>

namespace vostrel {

class LinuxDesktopCommands final : public DesktopCommands
{
public:
    // The buses and the X display (`displayName`, $DISPLAY when empty) to use.
    LinuxDesktopCommands(const QDBusConnection& sessionBus, const QDBusConnection& systemBus,
                         const QString& displayName = {});

    void lockScreen(QObject* context, Callback done) override;
    void showDesktop(QObject* context, Callback done) override;
    void sleepDisplay(QObject* context, Callback done) override;
    void screenshot(QObject* context, Callback done) override;

private:
    void lockThroughLogind(QObject* context, Callback done);

    QDBusConnection m_session;
    QDBusConnection m_system;
    QByteArray m_displayName;
};

} // namespace vostrel
