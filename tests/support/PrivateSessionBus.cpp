/*
 * Writes a permissive session-bus config into a temporary folder and runs dbus-daemon on it in the
 * foreground. It reads the address the daemon prints as its first line and exports it as
 * DBUS_SESSION_BUS_ADDRESS for the rest of the process. connect() and disconnect() open and close
 * named connections to that bus, and the destructor kills the daemon.
 */
#include "support/PrivateSessionBus.h"

#include <QDeadlineTimer>
#include <QFile>

using namespace Qt::StringLiterals;

namespace vostrel::test {

PrivateSessionBus::PrivateSessionBus() = default;

PrivateSessionBus::~PrivateSessionBus()
{
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.kill();
        m_daemon.waitForFinished();
    }
}

bool PrivateSessionBus::start()
{
    if (!m_dir.isValid()) {
        m_error = u"no temporary folder"_s;
        return false;
    }
    const QString config = m_dir.path() + u"/bus.conf"_s;
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        m_error = file.errorString();
        return false;
    }
    file.write(
        "<busconfig><type>session</type><listen>unix:dir=" + QFile::encodeName(m_dir.path()) +
        "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
        "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
        "<allow own=\"*\"/></policy></busconfig>");
    file.close();

    m_daemon.start(u"dbus-daemon"_s,
                   {u"--config-file="_s + config, u"--nofork"_s, u"--print-address=1"_s});
    if (!m_daemon.waitForStarted()) {
        m_error = u"dbus-daemon did not start (scripts/setup installs it)"_s;
        return false;
    }
    const QDeadlineTimer deadline(10000);
    // Waits up to 10 seconds. If no line comes, readLine returns nothing and the empty address is
    // reported below.
    while (!m_daemon.canReadLine() && !deadline.hasExpired())
        m_daemon.waitForReadyRead(int(deadline.remainingTime()));
    m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
    if (m_address.isEmpty()) {
        m_error = u"dbus-daemon gave no address"_s;
        return false;
    }
    // Set only after success, so a failed start leaves the variable as it was.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
    return true;
}

QDBusConnection PrivateSessionBus::connect(const QString& name) const
{
    // The name is used as given. Qt returns the existing connection when one of that name is still
    // open.
    return QDBusConnection::connectToBus(m_address, name);
}

void PrivateSessionBus::disconnect(const QString& name)
{
    QDBusConnection::disconnectFromBus(name);
}

} // namespace vostrel::test
