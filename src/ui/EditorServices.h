#pragma once

// What the editor's inspector works with beyond the profile store: the
// executor of the trial runs, the permission to send key presses, the
// recent-folder tracker and where access grants are kept, the dialogs, and
// the program that lists the user's shortcuts. The program's shell fills it
// from the server; a part left empty turns off what needs it (no "Run Now"
// without an executor, no folder list without a tracker).

#include "platform/Workspace.h"
#include "ui/Dialogs.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace vostrel {

class ActionExecutor;
class InputEvents;
class Preferences;
class RecentFolderTracker;

struct EditorServices
{
    // Runs the scripts of "Run Now": the executor that runs key presses.
    ActionExecutor* executor = nullptr;
    // Tells whether key presses may be sent, and asks for the permission.
    // Without it the permission counts as missing.
    InputEvents* input = nullptr;
    // The recent folders of the app of the shown profile.
    RecentFolderTracker* recent = nullptr;
    // Where folder-access grants are kept.
    Preferences* preferences = nullptr;
    // Runs the panels and alerts.
    Dialogs* dialogs = &Dialogs::system();
    // Finds the apps chosen in "Choose App…" and draws icons; the editor's
    // own workspace when left empty.
    const Workspace* workspace = nullptr;
    // Lists the user's shortcuts, one name a line, when run with "list".
    QString shortcutsProgram = QStringLiteral("/usr/bin/shortcuts");

    // Runs the open panel for `content` (an app, a file or folder, a picture)
    // over the window of `parent`; the chosen item, or nothing when cancelled.
    std::optional<QUrl> chooseURL(QWidget* parent, FilePanel::Content content) const;
};

} // namespace vostrel
