#pragma once

// Announces network services on the local network (DNS-SD over multicast DNS),
// so devices can find this computer without typing an address.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>

namespace vostrel {

class ServiceAdvertiser
{
public:
    struct Service
    {
        // The instance name people see; cut to what DNS-SD allows.
        QString name;
        // "_name._tcp".
        QString type;
        quint16 port = 0;
        // TXT record entries, key and value, in order.
        QList<QPair<QByteArray, QByteArray>> txt;

        bool operator==(const Service&) const = default;
    };

    // One announced service; withdrawn when destroyed.
    class Advertisement
    {
    public:
        virtual ~Advertisement();
    };

    virtual ~ServiceAdvertiser();

    // Starts announcing `service` and keeps announcing it, as well as the
    // network allows, until the returned object is destroyed. Failures are
    // logged, never returned: a computer that cannot announce still serves
    // devices that know its address.
    virtual std::unique_ptr<Advertisement> advertise(const Service& service) = 0;

    // The advertiser of the user's session, shared by the whole program.
    static ServiceAdvertiser& system();
};

} // namespace vostrel
