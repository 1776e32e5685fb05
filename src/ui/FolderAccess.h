#pragma once

// The permission recent-folder keys need to read the folders they show, and
// the steps that ask the user for it. The editor's access notice, the
// folder-access banners and the profile bar's request after an add all run
// the same steps.

#include <functional>

class QWidget;

namespace vostrel {

class Dialogs;
class Preferences;
class RecentFolderTracker;

struct FolderAccess
{
    // True while the permission is missing.
    std::function<bool()> needsAccess;
    // Asks the user for it, with its panel over the window of `parent`.
    std::function<void(QWidget* parent)> allowAccess;

    // The permission of `tracker`, asked for in a folder panel of `dialogs`;
    // grants are kept in `preferences`. All three must outlive the result.
    static FolderAccess of(RecentFolderTracker& tracker, Preferences& preferences,
                           Dialogs& dialogs);

    // The allow-access steps: asks for a folder and keeps the grant; once one
    // was granted, the tracker searches again and sends its folders to the
    // devices, also when they did not change. False when the user cancelled.
    static bool allow(RecentFolderTracker& tracker, Preferences& preferences, Dialogs& dialogs,
                      QWidget* parent);
};

} // namespace vostrel
