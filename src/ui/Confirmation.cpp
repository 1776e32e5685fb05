/*
 * Runs a Confirmation as a modal message box and reports whether the confirming button ended it.
 */
#include "ui/Confirmation.h"

#include <QMessageBox>
#include <QPushButton>

namespace vostrel {

bool Confirmation::ask(QWidget* parent) const
{
    QMessageBox box(parent);
    box.setIcon(style == Style::critical ? QMessageBox::Critical : QMessageBox::NoIcon);
    box.setText(message);
    box.setInformativeText(informativeText);
    QPushButton* confirm = box.addButton(confirmTitle, QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(cancelTitle, QMessageBox::RejectRole);
    box.setDefaultButton(cancelIsDefault ? cancel : confirm);
    box.setEscapeButton(cancel);
    box.exec();
    // Escape, the cancel button or closing the box all leave clickedButton different from confirm,
    // so each of them counts as cancelling.
    return box.clickedButton() == confirm;
}

} // namespace vostrel
