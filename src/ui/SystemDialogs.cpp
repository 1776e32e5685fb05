/*
 * Provides `Dialogs` with Qt's file dialog and message boxes. `Dialogs::system` hands out one
 * static `SystemDialogs`. `chooseFile` sets up a `FileOrFolderDialog` from the panel's mode and
 * content, lets the panel's title, folder, prompt and suggested name override the defaults, and
 * returns the first chosen path, or `nullopt` on cancel. Every dialog is parented to the top-level
 * window of the given widget.
 */
#include "ui/SystemDialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QMessageBox>
#include <QStandardPaths>

namespace vostrel {

namespace {

// Translates under the context "vostrel::SystemDialogs", as if these were members of that class.
QString tr(const char* text)
{
    return QCoreApplication::translate("vostrel::SystemDialogs", text);
}

// An open panel in which "Open" takes a selected folder as the answer, while
// a double click still enters it: one panel for a file or a folder.
class FileOrFolderDialog final : public QFileDialog
{
public:
    explicit FileOrFolderDialog(QWidget* parent) : QFileDialog(parent)
    {
        // Only Qt's own dialog calls the `accept` override below; a native dialog would bypass it.
        setOption(QFileDialog::DontUseNativeDialog);
        setFileMode(QFileDialog::ExistingFile);
    }

    // With exactly one selected entry that is a folder, the folder is kept and the dialog closes
    // as accepted. `QFileDialog::accept` would otherwise enter the folder in file mode. Anything
    // else goes to the normal handling.
    void accept() override
    {
        const QStringList files = selectedFiles();
        if (files.size() == 1 && QFileInfo(files.first()).isDir()) {
            m_folder = files.first();
            done(QDialog::Accepted);
            return;
        }
        QFileDialog::accept();
    }

    // The kept folder if `accept` took one, else whatever the dialog selected.
    QStringList chosen() const
    {
        return m_folder.isEmpty() ? selectedFiles() : QStringList{m_folder};
    }

private:
    QString m_folder;
};

// Each format `QImageReader` supports becomes one "*.format" pattern, all joined by spaces inside
// "Images (...)".
QString imageFilter()
{
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    return tr("Images (%1)").arg(patterns.join(u' '));
}

QWidget* windowOf(QWidget* parent)
{
    // A null parent gives a dialog without a parent window.
    return parent ? parent->window() : nullptr;
}

} // namespace

Dialogs& Dialogs::system()
{
    // One instance for the whole program, made on first use.
    static SystemDialogs dialogs;
    return dialogs;
}

QString SystemDialogs::applicationsFolder()
{
    const QStringList folders =
        QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    // Walks the XDG list from its end, so a system folder is picked before the user's own. If none
    // exists, it falls back to the first listed folder, or to home when the list is empty.
    for (auto it = folders.crbegin(); it != folders.crend(); ++it) {
        if (QFileInfo(*it).isDir())
            return *it;
    }
    return folders.isEmpty() ? QDir::homePath() : folders.first();
}

std::optional<QString> SystemDialogs::chooseFile(QWidget* parent, const FilePanel& panel)
{
    FileOrFolderDialog dialog(windowOf(parent));
    const bool saving = panel.mode == FilePanel::Mode::save;
    dialog.setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving accepts a name that does not exist yet. The folder case below overrides this mode.
    dialog.setFileMode(saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    QString title;
    switch (panel.content) {
    case FilePanel::Content::json:
        dialog.setNameFilter(tr("JSON files (*.json)"));
        dialog.setDefaultSuffix(QStringLiteral("json"));
        break;
    case FilePanel::Content::applications:
        dialog.setNameFilter(tr("Applications (*.desktop)"));
        dialog.setDirectory(applicationsFolder());
        title = tr("Choose App");
        break;
    case FilePanel::Content::fileOrFolder:
        title = tr("Choose File or Folder");
        break;
    case FilePanel::Content::picture:
        dialog.setNameFilter(imageFilter());
        title = tr("Choose Picture");
        break;
    case FilePanel::Content::folder:
        // Replaces the file mode chosen above, in save mode too.
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        break;
    }
    // Only the file-or-folder panel needs Qt's own dialog, which can take a
    // folder as its answer; the others may be the desktop's.
    if (panel.content != FilePanel::Content::fileOrFolder)
        dialog.setOption(QFileDialog::DontUseNativeDialog, false);
    // The panel's own title replaces the content's default; JSON and folder panels have no default
    // title.
    if (!panel.title.isEmpty())
        title = panel.title;
    if (!title.isEmpty())
        dialog.setWindowTitle(title);
    if (!panel.directory.isEmpty())
        dialog.setDirectory(panel.directory);
    if (!panel.prompt.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, panel.prompt);
    // A suggested name is used only when saving.
    if (saving && !panel.suggestedName.isEmpty())
        dialog.selectFile(panel.suggestedName);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.chosen();
    // An accepted dialog can still return an empty list or an empty path; both count as no choice.
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return std::nullopt;
    return chosen.first();
}

bool SystemDialogs::confirm(QWidget* parent, const Confirmation& confirmation)
{
    // The confirmation itself asks, under the parent's window.
    return confirmation.ask(windowOf(parent));
}

void SystemDialogs::showError(QWidget* parent, const QString& message)
{
    // Modal; it returns after the user presses OK.
    QMessageBox box(windowOf(parent));
    box.setIcon(QMessageBox::Warning);
    box.setText(message);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

void SystemDialogs::showNotice(QWidget* parent, const QString& message,
                               const QString& informativeText)
{
    QMessageBox box(windowOf(parent));
    box.setIcon(QMessageBox::Information);
    box.setText(message);
    box.setInformativeText(informativeText);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

} // namespace vostrel
