#pragma once

// The program's own data folder: $XDG_DATA_HOME/Vostrel, that is
// ~/.local/share/Vostrel unless XDG_DATA_HOME says otherwise.

#include <QString>

namespace vostrel {

QString dataFolderPath();

// Creates `path` and its missing parents; every folder this creates is the
// owner's alone (0700). Existing folders keep their permissions. Returns false
// and sets `error` when the folder cannot be made.
bool makePrivateFolder(const QString& path, QString* error = nullptr);

} // namespace vostrel
