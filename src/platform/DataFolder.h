#pragma once

// The program's own data folder: $XDG_DATA_HOME/Vostrel, that is
// ~/.local/share/Vostrel unless XDG_DATA_HOME says otherwise.

#include <QString>

namespace vostrel {

QString dataFolderPath();

// Creates `path` (and missing parents) when it does not exist; a folder this
// creates is readable only by its owner (0700). An existing folder keeps its
// permissions. Returns false and sets `error` when the folder cannot be made.
bool makePrivateFolder(const QString& path, QString* error = nullptr);

} // namespace vostrel
