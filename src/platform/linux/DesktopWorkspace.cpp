/*
 * Maps a bundle identifier to a desktop file in the standard application folders and answers icon
 * and document-type queries from it. applicationIcon and documentTypes both find the file through
 * applicationPath, load it with DesktopEntry, and read its Icon or MimeType key. Before any theme
 * lookup, the icon methods run ensureIconTheme, which prepares Qt's process-wide icon settings
 * once. render then turns a QIcon into a QImage, and an empty image means there is no icon.
 */
#include "platform/linux/DesktopWorkspace.h"

#include "platform/linux/DesktopEntry.h"

#include <QFileInfo>
#include <QIcon>
#include <QMimeDatabase>
#include <QStandardPaths>

namespace vostrel {

namespace {

void ensureIconTheme()
{
    // Without a desktop session (headless, or a bare X server) Qt neither
    // searches the XDG icon folders nor knows a theme; Adwaita comes with us.
    static const bool done = [] {
        QStringList paths = QIcon::themeSearchPaths();
        const QStringList xdg =
            QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                      QStandardPaths::LocateDirectory);
        for (const QString& dir : xdg) {
            if (!paths.contains(dir))
                paths.append(dir);
        }
        QIcon::setThemeSearchPaths(paths);
        // Only an empty or "hicolor" theme is replaced; a theme the session chose is left as it
        // is.
        if (QIcon::themeName().isEmpty() || QIcon::themeName() == u"hicolor")
            QIcon::setThemeName(QStringLiteral("Adwaita"));
        return true;
    }();
    Q_UNUSED(done);
}

QImage render(const QIcon& icon, const QSize& size)
{
    if (icon.isNull())
        return {};
    // A null pixmap, for example when no size of the icon can be loaded, also yields an empty
    // image.
    const QPixmap pixmap = icon.pixmap(size);
    if (pixmap.isNull())
        return {};
    return pixmap.toImage();
}

} // namespace

bool DesktopWorkspace::isValidBundleID(const QString& bundleID)
{
    // The leading-dot rule rejects "." and ".." as well as hidden names. Characters below 0x20 are
    // control characters and are refused.
    if (bundleID.isEmpty() || bundleID.size() > 255 || bundleID.startsWith(u'.'))
        return false;
    for (const QChar c : bundleID) {
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20)
            return false;
    }
    return true;
}

std::optional<QString> DesktopWorkspace::applicationPath(const QString& bundleID) const
{
    if (!isValidBundleID(bundleID))
        return std::nullopt;
    const QString name = bundleID + QStringLiteral(".desktop");
    // The first folder that holds the file wins, so the order of the standard locations (the
    // user's folder first) decides which copy is used.
    for (const QString& dir :
         QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        const QFileInfo info(dir + u'/' + name);
        if (info.isFile())
            return info.absoluteFilePath();
    }
    return std::nullopt;
}

QImage DesktopWorkspace::applicationIcon(const QString& bundleID, const QSize& size) const
{
    const std::optional<QString> path = applicationPath(bundleID);
    if (!path)
        return {};
    const std::optional<DesktopEntry> entry = DesktopEntry::load(*path);
    if (!entry)
        return {};
    const QString icon = entry->value(QStringLiteral("Icon"));
    if (icon.isEmpty())
        return {};
    ensureIconTheme();
    // An Icon value may be an absolute file path, which is loaded directly; anything else is
    // looked up as a theme icon name.
    if (QFileInfo(icon).isAbsolute())
        return render(QIcon(icon), size);
    return render(QIcon::fromTheme(icon), size);
}

QImage DesktopWorkspace::fileIcon(const QString& path, const QSize& size) const
{
    ensureIconTheme();
    const QMimeDatabase mimes;
    const QMimeType type = mimes.mimeTypeForFile(path);
    // Tries the type's own icon first, then its generic family icon, then a plain text icon, so a
    // known MIME type usually still gets some image.
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(QStringLiteral("text-x-generic"));
    return render(icon, size);
}

QStringList DesktopWorkspace::documentTypes(const QString& bundleID) const
{
    const std::optional<QString> path = applicationPath(bundleID);
    if (!path)
        return {};
    const std::optional<DesktopEntry> entry = DesktopEntry::load(*path);
    if (!entry)
        return {};
    QStringList out;
    for (const QString& type : entry->list(QStringLiteral("MimeType"))) {
        // Folders and URL schemes are what an app opens, not documents it edits.
        if (type.startsWith(u"inode/") || type.startsWith(u"x-scheme-handler/"))
            continue;
        // Duplicates are dropped and the order of first appearance is kept.
        if (!out.contains(type))
            out.append(type);
    }
    return out;
}

} // namespace vostrel
