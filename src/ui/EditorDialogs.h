#pragma once

// The modal panels the editor opens: open panels for an app, a file or
// folder, a picture and a folder to grant access to, and a plain alert. The
// program uses the desktop's dialogs (system()); tests put their own answers
// in, so nothing blocks.

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QWidget;

namespace vostrel {

struct EditorDialogs
{
    // Each runs modally over `parent` and gives nothing when cancelled.
    using ChooseURL = std::function<std::optional<QUrl>(QWidget* parent)>;

    // One app: a desktop entry, starting in the system's application folder.
    ChooseURL chooseApplication;
    // One file or one folder.
    ChooseURL chooseFileOrFolder;
    // One picture file.
    ChooseURL choosePicture;
    // One folder the user grants access to (recent folders).
    std::function<std::optional<QString>(QWidget* parent)> chooseAccessFolder;
    // An alert with a message and one button.
    std::function<void(QWidget* parent, const QString& message)> alert;

    // The desktop's own dialogs.
    static EditorDialogs system();
};

} // namespace vostrel
