#pragma once

// Installed apps as desktop entries in the XDG application folders:
// $XDG_DATA_HOME/applications, then the "applications" folder of each entry
// of $XDG_DATA_DIRS, with the defaults of the XDG base-directory rules.
// Icons come from the freedesktop icon theme (Adwaita when the session names
// none).

#include "platform/Workspace.h"
#include "platform/linux/DesktopEntry.h"

#include <QPointer>

namespace vostrel {

class X11ApplicationWatcher;

class LinuxWorkspace final : public Workspace
{
public:
    LinuxWorkspace() = default;
    ~LinuxWorkspace() override;

    // The application folders as the environment names them now, in order of
    // precedence.
    static QStringList applicationFolders();

    // The desktop entry "<bundleID>.desktop" found first in the application
    // folders. An identifier that could name anything else (empty, with a
    // slash, starting with a dot) finds nothing.
    std::optional<QString> applicationPath(const QString& bundleID) const override;

    // The desktop-entry ids of every entry in the application folders, folder
    // by folder: an entry in a subfolder has the subfolder's path, with "-"
    // for "/", in front of its file name ("kde-org.kde.Foo").
    QStringList applicationBundleIDs() const override;

    // The entry's Icon=, an absolute file or a theme icon name.
    QImage applicationIcon(const QString& bundleID, const QSize& size) const override;
    // The theme's icon for the file's MIME type.
    QImage fileIcon(const QString& path, const QSize& size) const override;
    // The entry's MimeType= list, without folders and URL schemes, which an
    // app opens but does not edit.
    QStringList documentTypes(const QString& bundleID) const override;

    // Running apps and the app in front from the X server DISPLAY names
    // (X11ApplicationWatcher), watched from the first call on; nothing
    // without an X server.
    std::optional<FrontmostApplication> frontmostApplication() const override;
    QStringList runningApplications() const override;
    WorkspaceEvents& events() const override;
    // The entries app lists show, through GIO.
    QList<InstalledApplication> installedApplications() const override;

private:
    std::optional<DesktopEntry> desktopEntry(const QString& bundleID) const;
    X11ApplicationWatcher* watcher() const;

    mutable WorkspaceEvents m_events;
    mutable QPointer<X11ApplicationWatcher> m_watcher;
    mutable bool m_watching = false;
};

} // namespace vostrel
