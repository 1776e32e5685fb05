#pragma once

// A confirmation the user answers before a change: a modal alert whose first
// button confirms; any other answer cancels.

#include <QString>

class QWidget;

namespace vostrel {

struct Confirmation
{
    enum class Style
    {
        plain,
        // For a change that can do harm: the alert shows the critical icon.
        critical,
    };

    QString message;
    QString informativeText;
    QString confirmTitle;
    QString cancelTitle;
    Style style = Style::plain;
    // Return answers with the cancel button rather than the confirming one,
    // so that a hasty key press cannot confirm.
    bool cancelIsDefault = false;

    bool operator==(const Confirmation&) const = default;

    // Runs the alert modally over `parent`; true when the first button was chosen.
    bool ask(QWidget* parent) const;
};

} // namespace vostrel
