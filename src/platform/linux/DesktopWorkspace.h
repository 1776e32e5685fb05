#pragma once

#include "platform/Workspace.h"

namespace vostrel {

// Apps are desktop entries: the bundle identifier "org.gnome.TextEditor" is
// the entry "org.gnome.TextEditor.desktop" in the XDG application folders
// ($XDG_DATA_HOME/applications, then each of $XDG_DATA_DIRS). Icons come from
// the icon theme.
class DesktopWorkspace final : public Workspace
{
public:
    std::optional<QString> applicationPath(const QString& bundleID) const override;
    QImage applicationIcon(const QString& bundleID, const QSize& size) const override;
    QImage fileIcon(const QString& path, const QSize& size) const override;
    QStringList documentTypes(const QString& bundleID) const override;

    // True for a name that can only ever denote a file directly inside an
    // application folder: no path separators, no leading dot.
    static bool isValidBundleID(const QString& bundleID);
};

} // namespace vostrel
