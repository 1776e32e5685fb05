#include "platform/DataLocation.h"

#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>

namespace vostrel::DataLocation {

namespace {

constexpr QFileDevice::Permissions ownerOnly =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

QString ensureDirectory(const QString& path)
{
    QDir().mkpath(path);
    // mkpath follows the umask; the folder holds scripts and request headers.
    QFile::setPermissions(path, ownerOnly);
    return path;
}

} // namespace

QString directory()
{
    // GenericDataLocation honours XDG_DATA_HOME and falls back to ~/.local/share.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return ensureDirectory(base + QStringLiteral("/Vostrel"));
}

QString subdirectory(const QString& name)
{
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
                         QFileDevice::Permissions permissions)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!file.setPermissions(permissions) || file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace vostrel::DataLocation
