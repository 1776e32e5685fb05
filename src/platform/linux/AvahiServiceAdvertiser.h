#pragma once

// DNS-SD announcements through the Avahi daemon's D-Bus interface: one entry
// group per service, renamed on a name clash, announced again whenever the
// daemon (re)appears on the bus.

#include "platform/ServiceAdvertiser.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>

namespace vostrel {

class AvahiServiceAdvertiser final : public QObject, public ServiceAdvertiser
{
    Q_OBJECT

public:
    // The longest instance name DNS-SD allows, in bytes of UTF-8.
    static constexpr qsizetype maxNameBytes = 63;

    explicit AvahiServiceAdvertiser(const QDBusConnection& bus = QDBusConnection::systemBus(),
                                    QObject* parent = nullptr);

    std::unique_ptr<Advertisement> advertise(const Service& service) override;

    // `name` cut to maxNameBytes without splitting a character.
    static QString instanceName(const QString& name);

    QDBusConnection& bus() { return m_bus; }

    // Logs that no daemon answered: once, until a daemon appears.
    void reportUnavailable(const QString& error);

Q_SIGNALS:
    // An Avahi daemon took its name on the bus: announce everything again.
    void daemonAppeared();

private:
    QDBusConnection m_bus;
    QDBusServiceWatcher m_watcher;
    bool m_reportedUnavailable = false;
};

} // namespace vostrel
