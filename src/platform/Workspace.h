#pragma once

// The installed applications, named by bundle identifier. On Linux a bundle
// identifier is a desktop-entry id: "org.gnome.TextEditor" stands for
// "org.gnome.TextEditor.desktop" in one of the application folders.

#include <QString>
#include <QStringList>

#include <optional>

namespace vostrel {

class Workspace
{
public:
    virtual ~Workspace() = default;

    // Where the app with this bundle identifier is installed, or nothing when
    // it is not.
    virtual std::optional<QString> applicationPath(const QString& bundleID) const = 0;

    // The bundle identifiers of every installed app, in the order they were
    // found; the same identifier may appear more than once.
    virtual QStringList applicationBundleIDs() const = 0;

    // The workspace of the user's session, shared by the whole program.
    static const Workspace& system();
};

} // namespace vostrel
