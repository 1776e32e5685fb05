#pragma once

// Desktop commands for tests: each records its name and reports the outcome
// the test set for it.

#include "platform/DeliverLater.h"
#include "platform/DesktopCommands.h"

#include <QHash>
#include <QStringList>

namespace vostrel::test {

class FakeDesktopCommands final : public DesktopCommands
{
public:
    // Command name ("lockScreen", ...) -> outcome; done when not set.
    QHash<QString, Outcome> outcomes;
    QStringList calls;

    void lockScreen(QObject* context, Callback done) override
    {
        answer(QStringLiteral("lockScreen"), context, std::move(done));
    }
    void showDesktop(QObject* context, Callback done) override
    {
        answer(QStringLiteral("showDesktop"), context, std::move(done));
    }
    void sleepDisplay(QObject* context, Callback done) override
    {
        answer(QStringLiteral("sleepDisplay"), context, std::move(done));
    }
    void screenshot(QObject* context, Callback done) override
    {
        answer(QStringLiteral("screenshot"), context, std::move(done));
    }

private:
    void answer(const QString& name, QObject* context, Callback done)
    {
        calls << name;
        const Outcome outcome = outcomes.value(name);
        deliverLater(context, [done, outcome] { done(outcome); });
    }
};

} // namespace vostrel::test
