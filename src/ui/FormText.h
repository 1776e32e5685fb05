#pragma once

// Small text helpers the editor's forms share.

#include <QString>

class QLabel;
class QLineEdit;
class QWidget;

namespace vostrel {

class FormText final
{
public:
    // A wrapped note in the small, secondary style under a control.
    static QLabel* caption(const QString& text, QWidget* parent);
    // Sets the field's text only when it differs, so the caret stays.
    static void setText(QLineEdit* field, const QString& text);
};

} // namespace vostrel
