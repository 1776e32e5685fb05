#pragma once

// The one factory for keys made from an app, a file, a folder or a web
// address: a drop on the key grid, and the editor's choosers.

#include "model/KeypadProfile.h"
#include "platform/Workspace.h"

#include <QUrl>

namespace vostrel {

// A new key at `position` for `url`; every URL yields a key.
// - An app's desktop entry ("….desktop" of an installed app) opens the app,
//   titled with the app's name and showing its icon.
// - Any other file or folder opens it, titled with its name and showing its icon.
// - Any other address opens it, titled with its host, or the whole address
//   when it has none (a "mailto:" link).
// Every ".app" in a file's name is left out of the title.
KeypadButton makeKeyFromURL(const QUrl& url, qint64 position,
                            const Workspace& workspace = Workspace::system());

} // namespace vostrel
