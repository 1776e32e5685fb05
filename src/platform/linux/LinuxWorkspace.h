#pragma once

// Installed apps as desktop entries in the XDG application folders:
// $XDG_DATA_HOME/applications, then the "applications" folder of each entry
// of $XDG_DATA_DIRS, with the defaults of the XDG base-directory rules.
// Icons come from the freedesktop icon theme (Adwaita when the session names
// none).

#include "platform/Workspace.h"
#include "platform/linux/DesktopEntry.h"

namespace vostrel {

class LinuxWorkspace final : public Workspace
{
public:
    // The application folders as the environment names them now, in order of
    // precedence.
    static QStringList applicationFolders();

    // The desktop entry whose desktop-file id is `bundleID`, found first in
    // the application folders: "<bundleID>.desktop", or an entry in a
    // subfolder, whose id has the subfolder's path in front with "-" for "/".
    // An identifier that could name anything else (empty, with a slash,
    // starting with a dot) finds nothing.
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

private:
    std::optional<DesktopEntry> desktopEntry(const QString& bundleID) const;
};

} // namespace vostrel
