/*
 * Starts a dbus-daemon of its own from a config written into a temporary folder. The config sets
 * the session type, a Unix socket in that folder, EXTERNAL authentication and a policy that allows
 * everything. The daemon prints its address as a line on standard output, and start() reads it.
 * connect() then opens named connections to that address, and the destructor kills the daemon.
 */
#include "support/PrivateBus.h"

#include <QDeadlineTimer>
#include <QFile>

#include <csignal>

#include <sys/prctl.h>

namespace vostrel::test {

PrivateBus::~PrivateBus()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // The daemon is killed rather than terminated, and waitForFinished reaps it.
    m_process.kill();
    m_process.waitForFinished();
}

bool PrivateBus::start()
{
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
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
    m_process.setStandardErrorFile(QProcess::nullDevice());
    // The daemon ends with its parent, even one that crashed.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_process.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                     QStringLiteral("--print-address=1")});
    if (!m_process.waitForStarted()) {
        m_error = QStringLiteral("dbus-daemon is needed (scripts/setup installs it)");
        return false;
    }
    // Waits up to 20 seconds in total for a whole line. If the daemon ends first, waitForReadyRead
    // fails and the loop stops.
    const QDeadlineTimer deadline(20000);
    while (!m_process.canReadLine()) {
        if (deadline.hasExpired() || !m_process.waitForReadyRead(int(deadline.remainingTime()))) {
            m_error = QStringLiteral("dbus-daemon gave no address");
            return false;
        }
    }
    m_address = m_process.readLine().trimmed();
    return !m_address.isEmpty();
}

QDBusConnection PrivateBus::connect(const QString& connectionName) const
{
    // Names are per process: one of an earlier bus must not be reused.
    return QDBusConnection::connectToBus(QString::fromUtf8(m_address),
                                         m_name + connectionName + QString::fromUtf8(m_address));
}

} // namespace vostrel::test
