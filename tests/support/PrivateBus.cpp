#include "support/PrivateBus.h"

#include <QDeadlineTimer>
#include <QFile>

namespace vostrel::test {

PrivateBus::PrivateBus(Kind kind)
{
    const QString config = m_dir.path() + QStringLiteral("/bus.conf");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write %1").arg(config);
        return;
    }
    file.write(
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
        "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig><type>" +
        QByteArray(kind == Kind::system ? "system" : "session") +
        "</type><listen>unix:dir=" + QFile::encodeName(m_dir.path()) +
        "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
        "<allow user=\"*\"/><allow own=\"*\"/>"
        "<allow send_type=\"method_call\"/><allow send_type=\"signal\"/>"
        "<allow send_type=\"method_return\"/><allow send_type=\"error\"/>"
        "<allow receive_type=\"method_call\"/><allow receive_type=\"signal\"/>"
        "<allow receive_type=\"method_return\"/><allow receive_type=\"error\"/>"
        "</policy></busconfig>\n");
    file.close();

    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                    QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted()) {
        m_error = QStringLiteral("dbus-daemon did not start (scripts/setup installs it)");
        return;
    }
    const QDeadlineTimer deadline(10000);
    while (!m_daemon.canReadLine() && !deadline.hasExpired())
        m_daemon.waitForReadyRead(100);
    m_address = m_daemon.readLine().trimmed();
    if (m_address.isEmpty())
        m_error = QStringLiteral("dbus-daemon printed no address: %1")
                      .arg(QString::fromLocal8Bit(m_daemon.readAllStandardError()));
}

PrivateBus::~PrivateBus()
{
    m_daemon.kill();
    m_daemon.waitForFinished();
}

} // namespace vostrel::test
