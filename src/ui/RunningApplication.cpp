/*
 * Builds a source that, on each call, asks the workspace for the running app ids and turns each
 * into a RunningApplication, named by the desktop entry at its application path when that entry
 * has a non-empty name.
 */
#include "ui/RunningApplication.h"

#include "platform/Workspace.h"

namespace vostrel {

RunningApplicationsSource runningApplicationsOf(const Workspace& workspace)
{
    // The workspace is captured by reference, so the returned function must not outlive it.
    return [&workspace] {
        QList<RunningApplication> apps;
        for (const QString& bundleID : workspace.runningApplications()) {
            RunningApplication app;
            app.bundleID = bundleID;
            // The desktop lists the apps of windows: every one has windows
            // of its own.
            app.activationPolicy = RunningApplication::ActivationPolicy::regular;
            if (const std::optional<QString> path = workspace.applicationPath(bundleID)) {
                if (const auto entry = workspace.applicationForFile(*path);
                    entry && !entry->name.isEmpty())
                    app.localizedName = entry->name;
            }
            apps << app;
        }
        return apps;
    };
}

} // namespace vostrel
