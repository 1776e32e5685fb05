#include "platform/DataFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace vostrel {

QString dataFolderPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Vostrel");
}

bool makePrivateFolder(const QString& path, QString* error)
{
    const QFileInfo info(path);
    if (info.isDir())
        return true;
    const auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (info.exists())
        return fail(QStringLiteral("%1 exists and is not a folder").arg(path));
    const QString parent = info.absolutePath();
    if (!QDir().mkpath(parent))
        return fail(QStringLiteral("cannot create the folder %1").arg(parent));
    const QString absolute = info.absoluteFilePath();
    if (!QDir().mkdir(absolute, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) &&
        !QFileInfo(absolute).isDir())
        return fail(QStringLiteral("cannot create the folder %1").arg(path));
    return true;
}

} // namespace vostrel
