#pragma once

// A D-Bus daemon of the test's own that knows no services: the test registers
// the ones it wants. Its socket lives in a temporary folder.

#include <QDBusConnection>
#include <QProcess>
#include <QTemporaryDir>

namespace vostrel::test {

class PrivateBus
{
public:
    explicit PrivateBus(const QString& name) : m_name(name) {}
    ~PrivateBus();

    // Starts the daemon and waits for its address; false (with the reason in
    // error()) when it could not.
    bool start();
    QByteArray address() const { return m_address; }
    QString error() const { return m_error; }

    // A new connection to the bus under `connectionName`.
    QDBusConnection connect(const QString& connectionName) const;

private:
    QString m_name;
    QTemporaryDir m_dir;
    QProcess m_process;
    QByteArray m_address;
    QString m_error;
};

} // namespace vostrel::test
