#include "ui/KeyFromURL.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <gio/gdesktopappinfo.h>

namespace vostrel {

namespace {

const QString desktopSuffix = QStringLiteral("desktop");

// The desktop-file id of an entry: its path below an application folder with
// "-" for "/", or its file name when it lies elsewhere; without ".desktop".
QString desktopFileID(const QString& path)
{
    QString id = QFileInfo(path).fileName();
    const QStringList folders =
        QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    for (const QString& folder : folders) {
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

struct AppEntry
{
    QString bundleID;
    QString name;
};

// The installed app a desktop entry stands for: an entry of type Application
// whose id the workspace finds.
std::optional<AppEntry> appForEntry(const QString& path, const Workspace& workspace)
{
    // Only a regular file can be an entry: reading a pipe or a device named
    // like one would wait for ever or never end.
    const QFileInfo info(path);
    if (info.suffix() != desktopSuffix || !info.isFile())
        return std::nullopt;
    // GIO reads the entry by the desktop-entry rules; it gives nothing for an
    // entry that is not an application.
    GDesktopAppInfo* app =
        g_desktop_app_info_new_from_filename(QFile::encodeName(path).constData());
    if (!app)
        return std::nullopt;
    QString name = QString::fromUtf8(g_app_info_get_name(G_APP_INFO(app)));
    g_object_unref(app);
    const QString id = desktopFileID(path);
    if (id.isEmpty() || !workspace.applicationPath(id))
        return std::nullopt;
    if (name.isEmpty())
        name = QFileInfo(path).completeBaseName();
    return AppEntry{id, name};
}

QString displayName(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

} // namespace

KeypadButton makeKeyFromURL(const QUrl& url, qint64 position, const Workspace& workspace)
{
    KeypadButton key;
    key.id = QUuid::createUuid();
    key.position = position;

    if (url.isLocalFile()) {
        const QString path = QDir::cleanPath(url.toLocalFile());
        const std::optional<AppEntry> app = appForEntry(path, workspace);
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
