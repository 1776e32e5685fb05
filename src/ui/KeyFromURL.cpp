/*
 * Builds a new key from a dropped or chosen URL. A local path is cleaned and looked up in the
 * workspace, so an app's entry opens the app and any other path opens the file or folder. Every
 * other URL opens as an address.
 */
#include "ui/KeyFromURL.h"

#include <QDir>
#include <QFileInfo>

namespace vostrel {

namespace {

QString displayName(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    // A path with no file-name part, such as "/", titles the key with the whole path.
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
        const std::optional<Workspace::ApplicationEntry> app = workspace.applicationForFile(path);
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

    // Addresses set no icon identifier here, unlike the two local branches.
    const QString address = QString::fromUtf8(url.toEncoded());
    const QString host = url.host(QUrl::FullyEncoded);
    key.action = KeypadAction::OpenURL{address};
    key.title = host.isEmpty() ? address : host;
    return key;
}

} // namespace vostrel
