#pragma once

// A ServiceAdvertiser that announces nothing and keeps the list of services
// announced at this moment (withdrawn ones leave it) and of every announcement.

#include "platform/ServiceAdvertiser.h"

#include <QList>

#include <memory>

namespace vostrel::test {

class FakeServiceAdvertiser final : public ServiceAdvertiser
{
public:
    std::unique_ptr<Advertisement> advertise(const Service& service) override
    {
        announced.append(service);
        current->append(service);
        return std::make_unique<Handle>(current, service);
    }

    // Services announced now, in order.
    QList<Service> active() const { return *current; }

    QList<Service> announced;

private:
    class Handle final : public Advertisement
    {
    public:
        Handle(std::shared_ptr<QList<Service>> list, Service service)
            : m_list(std::move(list)), m_service(std::move(service))
        {}
        ~Handle() override { m_list->removeOne(m_service); }

    private:
        std::shared_ptr<QList<Service>> m_list;
        Service m_service;
    };

    std::shared_ptr<QList<Service>> current = std::make_shared<QList<Service>>();
};

} // namespace vostrel::test
