#pragma once

// The modal panels and alerts the user interface runs inside an action: open
// and save panels, confirmations, error alerts and notices. The program uses
// the desktop's own (system()); tests answer them without a window, so
// nothing blocks.

#include "ui/Confirmation.h"

#include <QString>

#include <optional>

class QWidget;

namespace vostrel {

// What an open or save panel asks for.
struct FilePanel
{
    enum class Mode
    {
        open,
        save,
    };
    // The kind of item the panel offers.
    enum class Content
    {
        // Profile export files.
        json,
        // Apps: their desktop entries.
        applications,
        // One file or one folder.
        fileOrFolder,
        // A picture file.
        picture,
        // A folder.
        folder,
    };

    Mode mode = Mode::open;
    Content content = Content::json;
    // The panel's title; empty for the panel's own.
    QString title;
    // The confirm button's title; empty for the panel's own.
    QString prompt;
    // The folder shown first; empty for the panel's choice.
    QString directory;
    // Save panels: the file name offered in the name field.
    QString suggestedName;

    bool operator==(const FilePanel&) const = default;
};

class Dialogs
{
public:
    virtual ~Dialogs() = default;

    // Each runs modally over the window of `parent` (or over no window when
    // it is null).

    // Runs the panel; the chosen item's path, or nothing when it was cancelled.
    virtual std::optional<QString> chooseFile(QWidget* parent, const FilePanel& panel) = 0;
    // Runs the alert; true when its first button ended it.
    virtual bool confirm(QWidget* parent, const Confirmation& confirmation) = 0;
    // The standard alert for an error, `message` saying what went wrong.
    virtual void showError(QWidget* parent, const QString& message) = 0;
    // An alert that tells the user something after an operation.
    virtual void showNotice(QWidget* parent, const QString& message,
                            const QString& informativeText) = 0;

    // The desktop's dialogs, shared by the whole program.
    static Dialogs& system();
};

} // namespace vostrel
