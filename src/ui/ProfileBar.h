#pragma once

// The strip at the top of the editor's sidebar: which profile the editor
// shows, adding a profile for an app (from a built-in template, a running app
// or any installed app), deleting the shown app profile, adding the Recent
// Folders keys, exporting and importing profiles, and whether the shown
// profile follows the app in front. It keeps no data of its own: it reads the
// profile store and changes it only through the store's operations, which
// save and tell the connected devices.

#include "model/ProfileStore.h"
#include "presets/ProfilePresets.h"
#include "ui/Dialogs.h"
#include "ui/FolderAccess.h"
#include "ui/RunningApplication.h"

#include <QIcon>
#include <QWidget>

#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QMenu;
class QToolButton;
class QVBoxLayout;

namespace vostrel {

class KeyPictureStore;
class Workspace;

class ProfileBar final : public QWidget
{
    Q_OBJECT

public:
    // Panels and alerts are the desktop's own until setDialogs() names others;
    // there are no running apps until setRunningApplicationsSource() names
    // where they come from.
    ProfileBar(ProfileStore& store, const Workspace& workspace, QWidget* parent = nullptr);
    ~ProfileBar() override;

    void setDialogs(Dialogs& dialogs);
    void setRunningApplicationsSource(RunningApplicationsSource source);
    void setFolderAccess(FolderAccess access);
    // Shows `banner` below the controls while the shown profile has recent-
    // folder keys and their permission is missing.
    void setFolderAccessBanner(QWidget* banner);
    // Call when the permission was given or taken away.
    void updateFolderAccessBanner();

    // The add menu's lists, computed afresh on each call.
    // Installed apps with a built-in template and no profile yet.
    QList<ProfilePresets::InstalledPreset> templates() const;
    // Running apps with windows of their own, other than this program, that
    // have neither a profile nor a template; sorted by name.
    QList<RunningApplication> runningApps() const;
    // Sorts by name as the file browser does (letter case ignored, numbers by
    // value); apps with equal names keep their order.
    static void sortRunningApps(QList<RunningApplication>& apps);
    // The shown profile is an app profile without recent-folder keys, for an
    // app that edits documents.
    bool canAddRecentFolders() const;

    // What the controls do.
    void selectProfile(const std::optional<QString>& bundleID);
    void addTemplateProfile(const ProfilePresets::InstalledPreset& item);
    void addRunningAppProfile(const RunningApplication& app);
    // Asks for an app's desktop entry and adds (or shows) its profile.
    void addOtherAppProfile();
    // Deletes the shown app profile, without asking.
    void deleteAppProfile();
    void addRecentFolderKeys();
    // Asks where to save and writes the shown profile, or every profile.
    void exportProfiles(bool all);
    // Asks for an export file and, once the user confirmed, imports it.
    void importProfiles();
    // Asks whether the decoded `profiles` may be imported; `leftOut` are the
    // file's profiles that cannot be. True when the user confirmed.
    bool confirmImport(const QList<KeypadProfile>& profiles,
                       const QList<ProfileStore::LeftOut>& leftOut = {});

    // The file name the save panel offers; never holds a path separator.
    static QString exportFileName(bool all, const QString& profileName);

    QComboBox* profilePicker() const { return m_picker; }
    QToolButton* addButton() const { return m_addButton; }
    QMenu* addMenu() const { return m_addMenu; }
    QToolButton* deleteButton() const { return m_deleteButton; }
    QToolButton* transferButton() const { return m_transferButton; }
    QMenu* transferMenu() const { return m_transferMenu; }
    QAction* addRecentFoldersAction() const { return m_addRecentFolders; }
    QCheckBox* followToggle() const { return m_followToggle; }
    QWidget* folderAccessBanner() const { return m_banner; }

private:
    void syncProfiles();
    void syncFollowToggle();
    void fillAddMenu();
    void promptFolderAccessIfNeeded();
    void reportImport(const ProfileStore::ImportResult& result);
    QIcon appIcon(const std::optional<QString>& bundleID) const;

    ProfileStore& m_store;
    const Workspace& m_workspace;
    std::unique_ptr<KeyPictureStore> m_pictures;
    Dialogs* m_dialogs = nullptr;
    RunningApplicationsSource m_runningApps;
    FolderAccess m_folderAccess;
    // The rows of the picker, to rebuild it only when they change.
    QList<std::pair<QString, QString>> m_pickerRows;

    QVBoxLayout* m_layout = nullptr;
    QComboBox* m_picker = nullptr;
    QToolButton* m_addButton = nullptr;
    QMenu* m_addMenu = nullptr;
    QToolButton* m_deleteButton = nullptr;
    QToolButton* m_transferButton = nullptr;
    QMenu* m_transferMenu = nullptr;
    QAction* m_addRecentFolders = nullptr;
    QCheckBox* m_followToggle = nullptr;
    QWidget* m_banner = nullptr;
};

} // namespace vostrel
