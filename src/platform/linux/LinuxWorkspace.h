#pragma once

// Installed apps as desktop entries, found, listed and launched through GIO
// (GDesktopAppInfo), which applies the desktop-entry rules: the XDG
// application folders and their subfolders, Hidden and TryExec, Exec field
// codes and quoting, D-Bus activation and the user's default apps. Addresses
// and files open with the user's default app for their scheme or type.
// Icons come from the freedesktop icon theme (Adwaita when the session names
// none).
//
// GIO reports launches through the GLib main context, which Qt's event loop
// runs; where it does not, launching waits for the launch itself (never for
// the app).

#include "platform/Workspace.h"

namespace vostrel {

class LinuxWorkspace final : public Workspace
{
public:
    // The XDG application folders as the environment names them now, in
    // order of precedence: $XDG_DATA_HOME/applications, then the
    // "applications" folder of each entry of $XDG_DATA_DIRS (absolute ones
    // only), with the defaults of the base-directory rules.
    static QStringList applicationFolders();

    // Whether the identifier may name a desktop entry: letters, digits and
    // ".", "_", "-", "+", not starting with "." or "-", at most 255
    // characters. Nothing else is ever looked up.
    static bool isValidBundleID(const QString& bundleID);

    // The entry with exactly this id ("org.gnome.TextEditor" for
    // "org.gnome.TextEditor.desktop"; "kde-org.kde.Foo" for
    // "kde/org.kde.Foo.desktop").
    std::optional<QString> applicationPath(const QString& bundleID) const override;
    // The ids of every app GIO lists, each once.
    QStringList applicationBundleIDs() const override;

    // The icon of the app openApplication() would start: the entry's Icon=,
    // an absolute file or a theme icon name.
    QImage applicationIcon(const QString& bundleID, const QSize& size) const override;
    // The theme's icon for the file's MIME type.
    QImage fileIcon(const QString& path, const QSize& size) const override;
    // The entry's MimeType= list, without folders and URL schemes, which an
    // app opens but does not edit.
    QStringList documentTypes(const QString& bundleID) const override;
    // A regular file ending in ".desktop" that lies in an application folder
    // (or a subfolder of one) and is the entry GIO finds under its id.
    std::optional<ApplicationEntry> applicationForFile(const QString& path) const override;

    // The entry with the id; for the apps of the built-in default profile
    // that no entry has the id of, the user's default app for the same role
    // (web browser, file manager, mail, text editor, music player).
    void openApplication(const QString& bundleID, QObject* context,
                         LaunchCallback done) const override;
    void openURL(const QUrl& url, QObject* context, LaunchCallback done) const override;
    void openFile(const QString& path, QObject* context, LaunchCallback done) const override;

    // The role an app of the built-in default profile stands for: a URI
    // scheme ("https", "mailto") or a MIME type; empty for other ids.
    static QString defaultAppRole(const QString& bundleID);
};

} // namespace vostrel
