/*
 * Runs Xvfb as a child process. start finds it on PATH, launches it and reads the display number
 * it prints; the destructor stops it. Nothing runs until start is called.
 */
#include "support/XvfbServer.h"

#include <QDeadlineTimer>
#include <QStandardPaths>

namespace vostrel::test {

XvfbServer::~XvfbServer()
{
    // Nothing to stop if it never started or has already ended.
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

bool XvfbServer::start()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty()) {
        m_error = QStringLiteral("Xvfb is needed (scripts/setup installs it)");
        return false;
    }
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    // Standard error is discarded, so only the display number arrives on standard output.
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.start(program,
                    {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                     QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"),
                     QStringLiteral("0"), QStringLiteral("800x600x24")});
    if (!m_process.waitForStarted()) {
        m_error = m_process.errorString();
        return false;
    }
    // The server writes its display number once it accepts clients.
    const QDeadlineTimer deadline(20000);
    while (!m_process.canReadLine()) {
        // Each wait gets the time left of one 20 s deadline. A wait that fails, by timeout or by
        // Xvfb exiting, ends start with an error.
        if (deadline.hasExpired() || !m_process.waitForReadyRead(int(deadline.remainingTime()))) {
            m_error = QStringLiteral("Xvfb did not start");
            return false;
        }
    }
    // Only the first line is taken: '12\n' gives ':12'.
    m_display = QStringLiteral(":") + QString::fromLatin1(m_process.readLine().trimmed());
    return true;
}

} // namespace vostrel::test
