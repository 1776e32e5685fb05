#include "platform/linux/LinuxWorkspace.h"

#include "platform/linux/DesktopEntry.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QIcon>
#include <QMimeDatabase>
#include <QStandardPaths>

namespace vostrel {

namespace {

const QString desktopSuffix = QStringLiteral(".desktop");

// Base-directory variables name absolute paths; anything else is ignored.
QString absoluteOrEmpty(const QString& path)
{
    return QDir::isAbsolutePath(path) ? QDir::cleanPath(path) : QString();
}

bool isPlainIdentifier(const QString& bundleID)
{
    return !bundleID.isEmpty() && !bundleID.startsWith(QLatin1Char('.')) &&
           !bundleID.contains(QLatin1Char('/')) && !bundleID.contains(QChar(0));
}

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
    const QPixmap pixmap = icon.pixmap(size);
    if (pixmap.isNull())
        return {};
    return pixmap.toImage();
}

} // namespace

QStringList LinuxWorkspace::applicationFolders()
{
    QStringList dataFolders;
    QString home = absoluteOrEmpty(qEnvironmentVariable("XDG_DATA_HOME"));
    if (home.isEmpty())
        home = QDir::homePath() + QStringLiteral("/.local/share");
    dataFolders << home;

    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share/:/usr/share/");
    for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString folder = absoluteOrEmpty(dir);
        if (!folder.isEmpty())
            dataFolders << folder;
    }

    QStringList folders;
    for (const QString& folder : std::as_const(dataFolders)) {
        const QString applications = folder + QStringLiteral("/applications");
        if (!folders.contains(applications))
            folders << applications;
    }
    return folders;
}

namespace {

// The entry whose desktop-file id is `id` below `folder`: "<id>.desktop"
// itself, or, where a "-" in the id stands for a subfolder, the entry in that
// subfolder ("vendor-org.example.App" may be vendor/org.example.App.desktop).
std::optional<QString> findEntry(const QString& folder, const QString& id)
{
    // Hidden files and folders are never listed, so they are never found.
    if (id.isEmpty() || id.startsWith(QLatin1Char('.')))
        return std::nullopt;
    const QString file = folder + QLatin1Char('/') + id + desktopSuffix;
    if (QFileInfo(file).isFile())
        return file;
    for (qsizetype dash = id.indexOf(QLatin1Char('-')); dash > 0;
         dash = id.indexOf(QLatin1Char('-'), dash + 1)) {
        const QString subfolder = id.left(dash);
        if (subfolder.startsWith(QLatin1Char('.')))
            continue;
        const QString path = folder + QLatin1Char('/') + subfolder;
        if (!QFileInfo(path).isDir())
            continue;
        if (std::optional<QString> found = findEntry(path, id.mid(dash + 1)))
            return found;
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> LinuxWorkspace::applicationPath(const QString& bundleID) const
{
    if (!isPlainIdentifier(bundleID))
        return std::nullopt;
    for (const QString& folder : applicationFolders()) {
        if (std::optional<QString> path = findEntry(folder, bundleID))
            return path;
    }
    return std::nullopt;
}

QStringList LinuxWorkspace::applicationBundleIDs() const
{
    QStringList ids;
    for (const QString& folder : applicationFolders()) {
        const QDir root(folder);
        QDirIterator it(folder, {QLatin1Char('*') + desktopSuffix}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QString id = root.relativeFilePath(it.next());
            id.chop(desktopSuffix.size());
            ids << id.replace(QLatin1Char('/'), QLatin1Char('-'));
        }
    }
    return ids;
}

std::optional<DesktopEntry> LinuxWorkspace::desktopEntry(const QString& bundleID) const
{
    const std::optional<QString> path = applicationPath(bundleID);
    if (!path)
        return std::nullopt;
    return DesktopEntry::load(*path);
}

QImage LinuxWorkspace::applicationIcon(const QString& bundleID, const QSize& size) const
{
    const std::optional<DesktopEntry> entry = desktopEntry(bundleID);
    if (!entry)
        return {};
    const QString icon = entry->value(QStringLiteral("Icon"));
    if (icon.isEmpty())
        return {};
    ensureIconTheme();
    if (QFileInfo(icon).isAbsolute())
        return render(QIcon(icon), size);
    return render(QIcon::fromTheme(icon), size);
}

QImage LinuxWorkspace::fileIcon(const QString& path, const QSize& size) const
{
    ensureIconTheme();
    const QMimeDatabase mimes;
    const QMimeType type = mimes.mimeTypeForFile(path);
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(QStringLiteral("text-x-generic"));
    return render(icon, size);
}

QStringList LinuxWorkspace::documentTypes(const QString& bundleID) const
{
    const std::optional<DesktopEntry> entry = desktopEntry(bundleID);
    if (!entry)
        return {};
    QStringList out;
    for (const QString& type : entry->list(QStringLiteral("MimeType"))) {
        // Folders and URL schemes are what an app opens, not documents it edits.
        if (type.startsWith(u"inode/") || type.startsWith(u"x-scheme-handler/"))
            continue;
        if (!out.contains(type))
            out.append(type);
    }
    return out;
}

const Workspace& Workspace::system()
{
    static const LinuxWorkspace workspace;
    return workspace;
}

} // namespace vostrel
