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
    const auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    // Every folder this creates, parents included, is the owner's alone, as
    // the XDG base directory rules ask for the folders under XDG_DATA_HOME.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList missing;
    for (QString at = absolute; !QFileInfo(at).isDir(); at = QFileInfo(at).absolutePath()) {
        if (QFileInfo(at).exists() || QFileInfo(at).isSymLink())
            return fail(QStringLiteral("%1 exists and is not a folder").arg(at));
        missing.prepend(at);
    }
    for (const QString& folder : std::as_const(missing)) {
        if (!QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) &&
            !QFileInfo(folder).isDir())
            return fail(QStringLiteral("cannot create the folder %1").arg(folder));
    }
    return true;
}

} // namespace vostrel
