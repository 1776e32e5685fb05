#pragma once

// A D-Bus daemon of the test's own, on a socket in a temporary folder, that
// lets every client own any name and talk to anyone. Playing the system bus
// it hosts daemons such as avahi-daemon; playing the session bus, fake
// desktop services.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace vostrel::test {

class PrivateBus
{
public:
    enum class Kind
    {
        session,
        system
    };

    explicit PrivateBus(Kind kind = Kind::session);
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Empty when the daemon did not start; error() says why.
    const QByteArray& address() const { return m_address; }
    const QString& error() const { return m_error; }
    bool isRunning() const { return !m_address.isEmpty(); }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QByteArray m_address;
    QString m_error;
};

} // namespace vostrel::test
