/*
 * Runs a pulseaudio daemon in the foreground with its home, config and runtime folders inside a
 * temporary folder. It has a null sink and an anonymous native-protocol socket there. start()
 * counts the daemon ready only once that socket accepts a connection, and then points PULSE_SERVER
 * at it. The constructor saves the earlier PULSE_SERVER, and the destructor stops the daemon and
 * then restores that value or unsets it.
 */
#include "support/PulseServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace vostrel::test {

PulseServer::PulseServer() : m_savedServer(qgetenv("PULSE_SERVER")) {}

PulseServer::~PulseServer()
{
    stop();
    // qgetenv gives a null array for an unset variable and an empty one for a set but empty
    // variable, so either state is restored as it was.
    if (m_savedServer.isNull())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", m_savedServer);
}

QString PulseServer::socketPath() const
{
    return m_dir.filePath(QStringLiteral("native"));
}

bool PulseServer::start()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (program.isEmpty()) {
        m_error = QStringLiteral("pulseaudio is needed (scripts/setup installs it)");
        return false;
    }
    // Its state and runtime files stay in the test's folder.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString root = m_dir.path();
    QDir(root).mkpath(QStringLiteral("home"));
    QDir(root).mkpath(QStringLiteral("runtime"));
    env.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/home"));
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), root + QStringLiteral("/runtime"));
    // The address is removed so the daemon is given no session bus.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    // -n skips the default script, so only the two modules loaded here exist. --exit-idle-time=-1
    // keeps the daemon running while no client is connected.
    m_process.start(program,
                    {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                     QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disallow-exit"),
                     QStringLiteral("--use-pid-file=no"), QStringLiteral("--log-level=error"),
                     QStringLiteral("--disable-shm"),
                     QStringLiteral("--load=module-null-sink sink_name=null"),
                     QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") +
                         socketPath()});
    if (!m_process.waitForStarted()) {
        m_error = m_process.errorString();
        return false;
    }
    // Ready once the socket accepts a connection.
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        // A daemon that has already exited ends the wait at once.
        if (m_process.state() != QProcess::Running) {
            m_error = QStringLiteral("pulseaudio ended early");
            return false;
        }
        QLocalSocket probe;
        probe.connectToServer(socketPath());
        // Each try waits up to 100 ms to connect and then sleeps 20 ms, within 20 seconds in
        // total.
        if (probe.waitForConnected(100)) {
            qputenv("PULSE_SERVER", QFile::encodeName(QStringLiteral("unix:") + socketPath()));
            return true;
        }
        QThread::msleep(20);
    }
    m_error = QStringLiteral("pulseaudio did not open its socket");
    return false;
}

void PulseServer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Sends SIGTERM first and allows 5 seconds to exit, then SIGKILL.
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

} // namespace vostrel::test
