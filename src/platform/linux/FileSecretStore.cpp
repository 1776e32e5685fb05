/*
 * Keeps each account's secret as a file in one folder and checks the account name before building
 * any path from it. load tells a missing item apart from one that cannot be read, and refuses
 * values above maxValueSize. save creates the private folder, narrows its permissions and writes
 * through DataLocation's atomic write. remove ignores invalid names and failures without reporting
 * them.
 */
#include "platform/linux/FileSecretStore.h"

#include "platform/DataLocation.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace vostrel {

namespace {

// Equivalent of mode 0700 for the folder; both Owner and User flags are set.
constexpr QFile::Permissions ownerOnlyFolder = QFile::ReadOwner | QFile::WriteOwner |
                                               QFile::ExeOwner | QFile::ReadUser |
                                               QFile::WriteUser | QFile::ExeUser;
constexpr QFile::Permissions ownerOnlyFile =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;

QString invalidAccount(const QString& account)
{
    return QStringLiteral("\"%1\" cannot name a secret").arg(account);
}

} // namespace

FileSecretStore::FileSecretStore(QString folder) : m_folder(std::move(folder)) {}

QString FileSecretStore::filePath(const QString& account) const
{
    return m_folder + u'/' + account;
}

// Only a fixed ASCII set is allowed, so a name can never contain a separator or step outside the
// folder. The leading-dot rule also excludes "." and "..".
bool FileSecretStore::isValidAccount(const QString& account)
{
    if (account.isEmpty() || account.size() > 128 || account.startsWith(u'.'))
        return false;
    for (const QChar c : account) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                        (c >= u'0' && c <= u'9') || c == u'.' || c == u'_' || c == u'-';
        if (!ok)
            return false;
    }
    return true;
}

SecretStore::Loaded FileSecretStore::load(const QString& account)
{
    if (!isValidAccount(account))
        return Loaded::unavailable(invalidAccount(account));
    const QString path = filePath(account);
    // Only "no such file" means the item is missing; any other failure (a
    // file where the folder should be, no permission) leaves it unknown.
    struct stat info = {};
    // Uses stat rather than a plain existence check so that errno can tell ENOENT apart from other
    // failures.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        // errno is copied at once because later calls may overwrite it.
        const int error = errno;
        if (error == ENOENT)
            return Loaded::missing();
        return Loaded::unavailable(QStringLiteral("cannot read %1: %2")
                                       .arg(path, QString::fromLocal8Bit(strerror(error))));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Loaded::unavailable(
            QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    // Reads one byte past the limit: 65537 bytes means the file is too large, while exactly 65536
    // is accepted.
    QByteArray value = file.read(maxValueSize + 1);
    if (file.error() != QFile::NoError)
        return Loaded::unavailable(
            QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    if (value.size() > maxValueSize)
        return Loaded::unavailable(QStringLiteral("%1 is too large for a secret").arg(path));
    return Loaded::found(std::move(value));
}

SecretStore::Saved FileSecretStore::save(const QByteArray& value, const QString& account)
{
    if (!isValidAccount(account))
        return Saved::failure(invalidAccount(account));
    QString error;
    if (!DataLocation::makePrivateFolder(m_folder, &error))
        return Saved::failure(error);
    // The folder is ours alone; tighten it if something loosened it.
    QFile folder(m_folder);
    // Any bit outside the owner set, such as group read in 0750, triggers setPermissions; a folder
    // that is already 0700 is left alone.
    if ((folder.permissions() & ~ownerOnlyFolder).toInt() != 0 &&
        !folder.setPermissions(ownerOnlyFolder))
        return Saved::failure(
            QStringLiteral("cannot restrict %1: %2").arg(m_folder, folder.errorString()));

    // Written beside the old file and renamed over it: a failure at any point
    // leaves the earlier value untouched.
    if (!DataLocation::writeFileAtomically(filePath(account), value, ownerOnlyFile, &error))
        return Saved::failure(error);
    return Saved::success();
}

void FileSecretStore::remove(const QString& account)
{
    // The result of the removal is ignored, so a file that does not exist is not an error.
    if (isValidAccount(account))
        QFile::remove(filePath(account));
}

} // namespace vostrel
