/*
 * Keeps the program's data in a "Vostrel" folder under the XDG data location. Folders are created
 * owner-only and tightened again on every directory() and subdirectory() call. Files are written
 * through QSaveFile, so a reader sees either the old or the new contents.
 */
#include "platform/DataLocation.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace vostrel::DataLocation {

namespace {

constexpr QFileDevice::Permissions ownerOnly =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

QString ensureDirectory(const QString& path)
{
    makePrivateFolder(path);
    // Also when it already existed: the folder holds scripts and request headers.
    QFile::setPermissions(path, ownerOnly);
    return path;
}

} // namespace

QString path()
{
    // GenericDataLocation honours XDG_DATA_HOME and falls back to ~/.local/share.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Vostrel");
}

QString directory()
{
    return ensureDirectory(path());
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
    // Walks up from the target to the first existing folder, collecting the missing ones; prepend
    // puts parents first, e.g. /a/b/c with only /a present gives [/a/b, /a/b/c].
    for (QString at = absolute; !QFileInfo(at).isDir(); at = QFileInfo(at).absolutePath()) {
        // A file, or a symlink even when dangling, in the way stops the walk instead of being
        // followed.
        if (QFileInfo(at).exists() || QFileInfo(at).isSymLink())
            return fail(QStringLiteral("%1 exists and is not a folder").arg(at));
        missing.prepend(at);
    }
    for (const QString& folder : std::as_const(missing)) {
        // A mkdir that fails because another process made the folder first still counts as
        // success.
        if (!QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) &&
            !QFileInfo(folder).isDir())
            return fail(QStringLiteral("cannot create the folder %1").arg(folder));
    }
    return true;
}

QString subdirectory(const QString& name)
{
    // directory() runs first, so the parent is made private before the child.
    return ensureDirectory(directory() + u'/' + name);
}

std::optional<QByteArray> readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

bool writeFileAtomically(const QString& path, const QByteArray& bytes,
                         QFileDevice::Permissions permissions, QString* error)
{
    QSaveFile file(path);
    const auto fail = [&] {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return fail();
    // Permissions are set on the temporary file before writing, so the committed file carries
    // them; any failure discards the temporary.
    if (!file.setPermissions(permissions) || file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return fail();
    }
    // commit() renames the temporary over path; when it fails the earlier file stays.
    return file.commit() || fail();
}

} // namespace vostrel::DataLocation
