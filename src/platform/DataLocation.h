#pragma once

// Where Vostrel keeps its files, and how it writes them.

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <optional>

namespace vostrel::DataLocation {

// Read and write for the owner, nothing for anyone else.
inline constexpr QFileDevice::Permissions privateFile =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// $XDG_DATA_HOME/Vostrel (~/.local/share/Vostrel), without touching the disk.
QString path();

// `path()`, created with mode 0700 on every call. A failure to create it is
// left to the write that follows.
QString directory();

// `directory()` joined with a sub-folder, created 0700 as well.
QString subdirectory(const QString& name);

// Creates `path` and its missing parents; every folder this creates is the
// owner's alone (0700), as the XDG rules ask for folders under XDG_DATA_HOME.
// Existing folders keep their permissions. Returns false and sets `error` when
// the folder cannot be made.
bool makePrivateFolder(const QString& path, QString* error = nullptr);

// The whole file, or nothing when it cannot be opened.
std::optional<QByteArray> readFile(const QString& path);

// Writes `bytes` to `path` through a temporary file that then replaces it, so
// a reader sees either the old or the new content. The file gets `permissions`
// (owner read/write only by default). Returns false and sets `error` when
// anything fails; the old file is then untouched.
bool writeFileAtomically(const QString& path, const QByteArray& bytes,
                         QFileDevice::Permissions permissions = privateFile,
                         QString* error = nullptr);

} // namespace vostrel::DataLocation
