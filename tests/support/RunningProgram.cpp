/*
 * Runs the program as a child process with an environment cut off from the user's session. It
 * collects standard output as it arrives and parses the serving port and the pairing code from
 * that text. The constructor fixes the environment; setSystemBus and setEnvironment amend it and
 * only take effect at a later start. start blocks until the expected lines appear, and stop and
 * waitForExit turn the way the child ended into one integer code.
 */
#include "support/RunningProgram.h"

#include "server/LinkSecurity.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

#include <signal.h>

namespace vostrel::test {

RunningProgram::RunningProgram(QString program, QString home)
    : m_program(std::move(program)), m_home(std::move(home))
{
    // Dropping the display and session bus variables makes the child behave as it would on a
    // machine without a display.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"})
        environment.remove(QString::fromLatin1(name));
    // HOME and the XDG folders follow the subfolder layout TemporaryHome creates under the same
    // root.
    environment.insert(QStringLiteral("HOME"), m_home + QStringLiteral("/home"));
    for (const auto& [variable, folder] :
         {std::pair{"XDG_DATA_HOME", "data"}, std::pair{"XDG_CONFIG_HOME", "config"},
          std::pair{"XDG_CACHE_HOME", "cache"}, std::pair{"XDG_STATE_HOME", "state"}})
        environment.insert(QString::fromLatin1(variable),
                           m_home + u'/' + QString::fromLatin1(folder));
    // The system bus and usbmuxd both point at a path that is never created, so connecting to them
    // fails instead of reaching the real services.
    const QString nowhere = m_home + QStringLiteral("/nowhere");
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + nowhere);
    environment.insert(QStringLiteral("USBMUXD_SOCKET_ADDRESS"), QStringLiteral("UNIX:") + nowhere);
    m_process.setProcessEnvironment(environment);
    // Standard error goes straight to the test's own stderr; only standard output is captured and
    // parsed.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Output accumulates across reads because one line can arrive split over several readyRead
    // signals.
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process,
                     [this] { m_output += QString::fromUtf8(m_process.readAllStandardOutput()); });
}

RunningProgram::~RunningProgram()
{
    // Nothing to do when the child already ended. Otherwise it is killed, not terminated, so a
    // clean shutdown is never awaited here.
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished();
}

bool RunningProgram::start(const QStringList& arguments)
{
    // State from an earlier run is cleared, so a restart parses only fresh output.
    m_output.clear();
    m_port = 0;
    m_pairingCode.clear();
    m_pairingPort = 0;
    m_process.start(m_program, arguments);
    if (!m_process.waitForStarted())
        return false;
    // --pair decides whether the pairing line is required as well.
    const bool pairing = arguments.contains(QStringLiteral("--pair"));
    // Polls in 100 ms steps for at most 20 s until the serving line (and, with --pair, the pairing
    // line) has arrived. If the child exits first, the wait ends early.
    const QDeadlineTimer deadline(20000);
    while (!(m_output.contains(QStringLiteral("Serving devices on port")) &&
             (!pairing || m_output.contains(QStringLiteral("Pairing code"))))) {
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
            return false;
        m_process.waitForReadyRead(100);
    }
    // For example, 'Serving devices on port 40123' gives 40123. A capture that is not a number
    // gives 0, which makes start return false.
    m_port = quint16(QRegularExpression(QStringLiteral("Serving devices on port (\\d+)"))
                         .match(m_output)
                         .captured(1)
                         .toUInt());
    // The code must be exactly six digits: 'Pairing code 000417 (port 40124)' gives the code
    // 000417 and port 40124.
    const QRegularExpressionMatch code =
        QRegularExpression(QStringLiteral("Pairing code (\\d{6}) \\(port (\\d+)\\)"))
            .match(m_output);
    if (code.hasMatch()) {
        m_pairingCode = code.captured(1);
        m_pairingPort = quint16(code.captured(2).toUInt());
    }
    return m_port != 0 && (!pairing || m_pairingPort != 0);
}

void RunningProgram::setSystemBus(const QByteArray& address)
{
    // Reads back the environment and sets it again; a child that is already running keeps the one
    // it started with.
    QProcessEnvironment environment = m_process.processEnvironment();
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QString::fromUtf8(address));
    m_process.setProcessEnvironment(environment);
}

void RunningProgram::setEnvironment(const QString& name, const QString& value)
{
    QProcessEnvironment environment = m_process.processEnvironment();
    environment.insert(name, value);
    m_process.setProcessEnvironment(environment);
}

int RunningProgram::stop()
{
    ::kill(pid_t(m_process.processId()), SIGTERM);
    // Allows 20 s after SIGTERM. The result follows waitForExit.
    return waitForExit(20000);
}

int RunningProgram::waitForExit(int milliseconds)
{
    if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(milliseconds))
        return -1;
    // -1 means the child was still running after the wait and -2 means it crashed; otherwise this
    // is the child's own exit code.
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -2;
}

QByteArray RunningProgram::pairingKey() const
{
    // Uses the code parsed by the last start.
    return derivePairingKey(m_pairingCode);
}

} // namespace vostrel::test
