#pragma once

// A D-Bus daemon of the test's own, listening in a temporary folder, with no
// services to start: only what the test registers answers on it. It becomes
// the session bus of the process (DBUS_SESSION_BUS_ADDRESS) and stops when
// the object goes.

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace vostrel::test {

class PrivateSessionBus
{
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Starts the daemon; false (with the reason in `error()`) when it could not.
    bool start();
    QString address() const { return m_address; }
    QString error() const { return m_error; }

    // A connection of its own to the bus, as another program would have.
    QDBusConnection connect(const QString& name) const;
    static void disconnect(const QString& name);

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QString m_error;
};

} // namespace vostrel::test
