#include "ui/KeyFromURL.h"

#include "platform/linux/DesktopEntry.h"
#include "platform/linux/LinuxWorkspace.h"

#include <QDir>
#include <QFileInfo>

namespace vostrel {

namespace {

const QString desktopSuffix = QStringLiteral("desktop");

// The desktop-file id of an entry: its path below an application folder with
// "-" for "/", or its file name when it lies elsewhere; without ".desktop".
QString desktopFileID(const QString& path)
{
    QString id = QFileInfo(path).fileName();
    for (const QString& folder : LinuxWorkspace::applicationFolders()) {
        const QString relative = QDir(folder).relativeFilePath(path);
        if (!relative.startsWith(QStringLiteral("../")) && !QDir::isAbsolutePath(relative)) {
            id = relative;
            id.replace(u'/', u'-');
            break;
        }
    }
    id.chop(desktopSuffix.size() + 1);
    return id;
}

QString displayName(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

} // namespace

std::optional<DesktopApplication> applicationForDesktopEntry(const QString& path,
                                                             const Workspace& workspace)
{
    // Only a regular file can be an entry: reading a pipe or a device named
    // like one would wait for ever or never end.
    const QFileInfo info(path);
    if (info.suffix() != desktopSuffix || !info.isFile())
        return std::nullopt;
    const std::optional<DesktopEntry> entry = DesktopEntry::load(path);
    if (!entry || entry->value(QStringLiteral("Type")) != u"Application")
        return std::nullopt;
    const QString id = desktopFileID(path);
    if (id.isEmpty() || !workspace.applicationPath(id))
        return std::nullopt;
    QString name = entry->value(QStringLiteral("Name"));
    if (name.isEmpty())
        name = QFileInfo(path).completeBaseName();
    return DesktopApplication{id, name};
}

KeypadButton makeKeyFromURL(const QUrl& url, qint64 position, const Workspace& workspace)
{
    KeypadButton key;
    key.id = QUuid::createUuid();
    key.position = position;

    if (url.isLocalFile()) {
        const QString path = QDir::cleanPath(url.toLocalFile());
        const std::optional<DesktopApplication> app = applicationForDesktopEntry(path, workspace);
        QString name = app ? app->name : displayName(path);
        name.remove(QStringLiteral(".app"));
        key.title = name;
        if (app) {
            key.action = KeypadAction::OpenApp{app->bundleID, name};
            key.iconID = QStringLiteral("app:") + app->bundleID;
        } else {
            // Linux has no security-scoped bookmarks: the path is all a key needs.
            key.action = KeypadAction::OpenFile{path, std::nullopt};
            key.iconID = QStringLiteral("file:") + path;
        }
        return key;
    }

    const QString address = QString::fromUtf8(url.toEncoded());
    const QString host = url.host(QUrl::FullyEncoded);
    key.action = KeypadAction::OpenURL{address};
    key.title = host.isEmpty() ? address : host;
    return key;
}

} // namespace vostrel
