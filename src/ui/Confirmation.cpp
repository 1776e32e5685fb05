#include "ui/Confirmation.h"

#include <QMessageBox>
#include <QPushButton>

namespace vostrel {

bool Confirmation::ask(QWidget* parent) const
{
    QMessageBox box(parent);
    box.setIcon(QMessageBox::NoIcon);
    box.setText(message);
    box.setInformativeText(informativeText);
    QPushButton* confirm = box.addButton(confirmTitle, QMessageBox::AcceptRole);
    box.addButton(cancelTitle, QMessageBox::RejectRole);
    box.setDefaultButton(confirm);
    box.exec();
    return box.clickedButton() == confirm;
}

} // namespace vostrel
