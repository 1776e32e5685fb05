#pragma once

// The modal panels and alerts the editor runs inside an action: open and save
// panels, confirmations and error alerts. The program uses SystemDialogs;
// tests answer them without a window.

#include "ui/Confirmation.h"

#include <QString>

#include <optional>

namespace vostrel {

// What an open or save panel asks for.
struct FilePanel
{
    enum class Mode
    {
        open,
        save,
    };
    // The kind of file the panel offers.
    enum class Content
    {
        json,
        // Apps: their desktop entries.
        applications,
    };

    Mode mode = Mode::open;
    Content content = Content::json;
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

    // Runs the panel; the chosen file's path, or nothing when it was cancelled.
    virtual std::optional<QString> chooseFile(const FilePanel& panel) = 0;
    // Runs the alert; true when its first button ended it.
    virtual bool confirm(const Confirmation& confirmation) = 0;
    // The standard alert for an error, `message` saying what went wrong.
    virtual void showError(const QString& message) = 0;
    // An alert that tells the user something after an operation.
    virtual void showNotice(const QString& message, const QString& informativeText) = 0;
};

} // namespace vostrel
