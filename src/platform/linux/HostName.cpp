/*
 * Returns a human-readable name for the machine: the PrettyHostname property from the hostname
 * service on the system bus. It falls back to the plain host name when the bus, the service or the
 * property is missing or blank.
 */
#include "platform/HostName.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSysInfo>

namespace vostrel {

QString hostDisplayName(int timeoutMs)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected()) {
        QDBusMessage get = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.hostname1"),
            QStringLiteral("/org/freedesktop/hostname1"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get.setArguments(
            {QStringLiteral("org.freedesktop.hostname1"), QStringLiteral("PrettyHostname")});
        // Blocks the calling thread for up to timeoutMs.
        const QDBusMessage reply = bus.call(get, QDBus::Block, timeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            // Properties.Get wraps its value in a D-Bus variant, which has to be unwrapped before
            // it can be read as a string.
            const QString pretty =
                qdbus_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toString();
            if (!pretty.trimmed().isEmpty())
                return pretty.trimmed();
        }
    }
    return QSysInfo::machineHostName();
}

} // namespace vostrel
