#pragma once

// Commands the desktop carries out for the user: lock the screen, show the
// desktop, turn the display off, take a screenshot. Each reports once, from
// the event loop, through `done`, unless `context` is gone by then.

#include <QObject>
#include <QString>

#include <functional>

namespace vostrel {

class DesktopCommands
{
public:
    struct Outcome
    {
        enum class Status
        {
            done,
            unavailable, // this desktop has no way to do it
            failed,      // it tried and failed: the description says why
        };
        Status status = Status::done;
        QString description;

        bool operator==(const Outcome&) const = default;
    };
    using Callback = std::function<void(const Outcome&)>;

    virtual ~DesktopCommands() = default;

    virtual void lockScreen(QObject* context, Callback done) = 0;
    // Toggles between the windows and the bare desktop.
    virtual void showDesktop(QObject* context, Callback done) = 0;
    virtual void sleepDisplay(QObject* context, Callback done) = 0;
    // Starts an interactive screenshot; done once the desktop took the request.
    virtual void screenshot(QObject* context, Callback done) = 0;

    // The commands of the user's session, shared by the whole program.
    static DesktopCommands& system();
};

} // namespace vostrel
