/*
 * Launches Xvfb in the constructor and blocks until it prints its display number. Afterwards
 * either a name or an error is set. The destructor stops the server.
 */
#include "support/XvfbDisplay.h"

#include <QDeadlineTimer>

namespace vostrel::test {

XvfbDisplay::XvfbDisplay()
{
    // The display number comes back on standard output.
    m_server.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                    QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"),
                    QStringLiteral("0"), QStringLiteral("640x480x24")});
    if (!m_server.waitForStarted()) {
        m_error = QStringLiteral("Xvfb did not start (scripts/setup installs it)");
        return;
    }
    const QDeadlineTimer deadline(20000);
    // Waits up to 20 s in 100 ms steps for a complete line, and stops early if Xvfb exits.
    while (!m_server.canReadLine() && !deadline.hasExpired() &&
           m_server.state() == QProcess::Running)
        m_server.waitForReadyRead(100);
    const QByteArray number = m_server.readLine().trimmed();
    // An empty line means a timeout or an early exit; Xvfb's standard error is then the only clue.
    if (number.isEmpty()) {
        m_error = QStringLiteral("Xvfb printed no display: %1")
                      .arg(QString::fromLocal8Bit(m_server.readAllStandardError()));
        return;
    }
    // For example, the line '99' gives ':99'.
    m_name = ':' + number;
}

XvfbDisplay::~XvfbDisplay()
{
    // Asks it to end first, and kills it only if 5 s pass without that.
    m_server.terminate();
    if (!m_server.waitForFinished(5000)) {
        m_server.kill();
        m_server.waitForFinished();
    }
}

} // namespace vostrel::test
