#pragma once

// A running app as the editor's app lists show it, and where those lists come
// from.

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace vostrel {

struct RunningApplication
{
    enum class ActivationPolicy
    {
        // An app with windows of its own that the user switches to.
        regular,
        // An app that shows only panels or a tray icon.
        accessory,
        // A background process without any window.
        prohibited,
    };

    // Its desktop-entry id; nothing when no installed app matches its windows.
    std::optional<QString> bundleID;
    // The app's name in the user's language, when known.
    std::optional<QString> localizedName;
    ActivationPolicy activationPolicy = ActivationPolicy::regular;

    bool operator==(const RunningApplication&) const = default;
};

// The running apps in the order the desktop lists them.
using RunningApplicationsSource = std::function<QList<RunningApplication>()>;

class Workspace;

// The apps with windows of their own that `workspace` finds running, each
// named as its desktop entry names it. `workspace` must outlive the source.
RunningApplicationsSource runningApplicationsOf(const Workspace& workspace);

} // namespace vostrel
