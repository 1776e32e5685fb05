#include "ui/SystemDialogs.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace vostrel {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("vostrel::SystemDialogs", text);
}

} // namespace

QWidget* SystemDialogs::window() const
{
    return m_parent ? m_parent->window() : nullptr;
}

std::optional<QString> SystemDialogs::chooseFile(const FilePanel& panel)
{
    QFileDialog dialog(window());
    const bool saving = panel.mode == FilePanel::Mode::save;
    dialog.setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    switch (panel.content) {
    case FilePanel::Content::json:
        dialog.setNameFilter(tr("JSON files (*.json)"));
        dialog.setDefaultSuffix(QStringLiteral("json"));
        break;
    case FilePanel::Content::applications:
        dialog.setNameFilter(tr("Applications (*.desktop)"));
        break;
    }
    if (!panel.directory.isEmpty())
        dialog.setDirectory(panel.directory);
    if (!panel.prompt.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, panel.prompt);
    if (saving && !panel.suggestedName.isEmpty())
        dialog.selectFile(panel.suggestedName);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return std::nullopt;
    return chosen.first();
}

bool SystemDialogs::confirm(const Confirmation& confirmation)
{
    return confirmation.ask(window());
}

void SystemDialogs::showError(const QString& message)
{
    QMessageBox box(window());
    box.setIcon(QMessageBox::Warning);
    box.setText(message);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

void SystemDialogs::showNotice(const QString& message, const QString& informativeText)
{
    QMessageBox box(window());
    box.setIcon(QMessageBox::Information);
    box.setText(message);
    box.setInformativeText(informativeText);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

} // namespace vostrel
