#include "platform/linux/LinuxWorkspace.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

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

std::optional<QString> LinuxWorkspace::applicationPath(const QString& bundleID) const
{
    if (!isPlainIdentifier(bundleID))
        return std::nullopt;
    for (const QString& folder : applicationFolders()) {
        const QString path = folder + QLatin1Char('/') + bundleID + desktopSuffix;
        if (QFileInfo(path).isFile())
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

const Workspace& Workspace::system()
{
    static const LinuxWorkspace workspace;
    return workspace;
}

} // namespace vostrel
