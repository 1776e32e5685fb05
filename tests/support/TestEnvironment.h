#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace vostrel::test {

// Points HOME and the XDG folders at a fresh temporary folder for as long as
// it lives, so a test never sees or touches the user's own files.
class TemporaryHome
{
public:
    TemporaryHome()
    {
        const QString root = m_dir.path();
        for (const char* sub : {"home", "data", "config", "cache", "state"})
            QDir(root).mkpath(QString::fromLatin1(sub));
        qputenv("HOME", QFile::encodeName(root + QStringLiteral("/home")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/data")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config")));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(root + QStringLiteral("/cache")));
        qputenv("XDG_STATE_HOME", QFile::encodeName(root + QStringLiteral("/state")));
    }

    QString path() const { return m_dir.path(); }
    QString dataHome() const { return m_dir.path() + QStringLiteral("/data"); }
    // The folder Vostrel keeps its files in.
    QString vostrelData() const { return dataHome() + QStringLiteral("/Vostrel"); }

private:
    QTemporaryDir m_dir;
};

// The permission bits of a file or folder (0700, 0600, ...); -1 when it is not there.
inline int fileMode(const QString& path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

} // namespace vostrel::test
