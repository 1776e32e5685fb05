#pragma once

// The desktop's view of installed apps and files: where an app is, its icon,
// the document types it edits, and the icon of a file.

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

namespace vostrel {

class Workspace
{
public:
    virtual ~Workspace() = default;

    // Where the app with this bundle identifier is installed, or nothing.
    virtual std::optional<QString> applicationPath(const QString& bundleID) const = 0;
    // The app's icon at `size`, or a null image when the app or its icon is unknown.
    virtual QImage applicationIcon(const QString& bundleID, const QSize& size) const = 0;
    // The icon of a file or folder at `size`; a generic document icon for a
    // path that does not exist. Null only when no icon theme can draw one.
    virtual QImage fileIcon(const QString& path, const QSize& size) const = 0;
    // The document types the app declares it edits, first occurrences in
    // declaration order; empty for an unknown app.
    virtual QStringList documentTypes(const QString& bundleID) const = 0;
};

} // namespace vostrel
