/*
 * Two static form helpers: a smaller secondary caption label and a field setter.
 */
#include "ui/FormText.h"

#include <QLabel>
#include <QLineEdit>

namespace vostrel {

QLabel* FormText::caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    QFont small = label->font();
    // The caption is 85% of the inherited size, e.g. 13 pt becomes 11.05 pt.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    label->setFont(small);
    return label;
}

void FormText::setText(QLineEdit* field, const QString& text)
{
    if (field->text() != text)
        field->setText(text);
}

} // namespace vostrel
