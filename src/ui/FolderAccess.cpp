/*
 * Bundles the folder-access check and request into two callbacks that hold references to the
 * tracker, preferences and dialogs. Holders of a FolderAccess can then ask and check without those
 * objects; allow() is the request itself, which the callback runs and callers may run directly.
 */
#include "ui/FolderAccess.h"

#include "services/RecentFolderTracker.h"
#include "ui/Dialogs.h"

#include <QDir>

namespace vostrel {

FolderAccess FolderAccess::of(RecentFolderTracker& tracker, Preferences& preferences,
                              Dialogs& dialogs)
{
    return FolderAccess{[&tracker] { return tracker.needsAccess(); },
                        [&tracker, &preferences, &dialogs](QWidget* parent) {
                            allow(tracker, preferences, dialogs, parent);
                        }};
}

bool FolderAccess::allow(RecentFolderTracker& tracker, Preferences& preferences, Dialogs& dialogs,
                         QWidget* parent)
{
    const bool granted =
        RecentFolderTracker::requestFolderAccess(preferences, [&]() -> std::optional<QString> {
            FilePanel panel;
            panel.mode = FilePanel::Mode::open;
            panel.content = FilePanel::Content::folder;
            panel.title = RecentFolderTracker::accessPanelMessage();
            panel.prompt = RecentFolderTracker::accessPanelPrompt();
            panel.directory = QDir::homePath();
            return dialogs.chooseFile(parent, panel);
        });
    if (!granted)
        return false;
    tracker.folderAccessGranted();
    tracker.publish(tracker.entries());
    return true;
}

} // namespace vostrel
