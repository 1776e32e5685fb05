/*
 * Supplies the desktop implementations of the editor's panels as lambdas filled into an
 * EditorDialogs value. The app and picture panels come from QFileDialog's static helpers, with an
 * empty answer turned into nothing. The file-or-folder panel is a QFileDialog subclass that can
 * also return a folder. The access-folder panel and the alert are built and run locally, each
 * lambda returning only after the modal panel closes.
 */
#include "ui/EditorDialogs.h"

#include "services/RecentFolderTracker.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QMessageBox>
#include <QStandardPaths>

namespace vostrel {

namespace {

// An open panel in which "Open" takes a selected folder as the answer, while
// a double click still enters it: one panel for a file or a folder.
class FileOrFolderDialog final : public QFileDialog
{
public:
    explicit FileOrFolderDialog(QWidget* parent) : QFileDialog(parent)
    {
        // Qt's own widget panel is used so that the accept() override below takes part when the
        // user confirms.
        setOption(QFileDialog::DontUseNativeDialog);
        setFileMode(QFileDialog::ExistingFile);
    }

    void accept() override
    {
        const QStringList files = selectedFiles();
        // In ExistingFile mode "Open" on a folder would normally enter it; one selected folder is
        // instead kept and ends the panel as accepted.
        if (files.size() == 1 && QFileInfo(files.first()).isDir()) {
            m_folder = files.first();
            done(QDialog::Accepted);
            return;
        }
        QFileDialog::accept();
    }

    std::optional<QUrl> chosen() const
    {
        // A folder kept by accept() wins over the panel's selection.
        if (!m_folder.isEmpty())
            return QUrl::fromLocalFile(m_folder);
        const QList<QUrl> urls = selectedUrls();
        if (urls.isEmpty())
            return std::nullopt;
        return urls.first();
    }

private:
    QString m_folder;
};

std::optional<QUrl> nonEmpty(const QUrl& url)
{
    // The static panels give an empty URL when cancelled; that becomes nothing.
    if (url.isEmpty())
        return std::nullopt;
    return url;
}

QString imageFilter()
{
    QStringList patterns;
    // One pattern per format the installed image plugins can read, e.g. "Images (*.bmp *.png …)".
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    return QFileDialog::tr("Images (%1)").arg(patterns.join(u' '));
}

} // namespace

EditorDialogs EditorDialogs::system()
{
    EditorDialogs dialogs;
    dialogs.chooseApplication = [](QWidget* parent) {
        QString folder = QStringLiteral("/usr/share/applications");
        // Falls back to the user's own applications folder when the system one does not exist.
        if (!QFileInfo(folder).isDir())
            folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
        return nonEmpty(QFileDialog::getOpenFileUrl(parent, QFileDialog::tr("Choose App"),
                                                    QUrl::fromLocalFile(folder),
                                                    QFileDialog::tr("Applications (*.desktop)")));
    };
    dialogs.chooseFileOrFolder = [](QWidget* parent) -> std::optional<QUrl> {
        FileOrFolderDialog dialog(parent);
        dialog.setWindowTitle(QFileDialog::tr("Choose File or Folder"));
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.chosen();
    };
    dialogs.choosePicture = [](QWidget* parent) {
        return nonEmpty(QFileDialog::getOpenFileUrl(parent, QFileDialog::tr("Choose Picture"),
                                                    QUrl(), imageFilter()));
    };
    dialogs.chooseAccessFolder = [](QWidget* parent) -> std::optional<QString> {
        QFileDialog dialog(parent, RecentFolderTracker::accessPanelMessage(),
                           QStandardPaths::writableLocation(QStandardPaths::HomeLocation));
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setLabelText(QFileDialog::Accept, RecentFolderTracker::accessPanelPrompt());
        // A cancelled panel or an empty selection gives nothing; otherwise the folder comes back
        // as a path, not a URL.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().first();
    };
    dialogs.alert = [](QWidget* parent, const QString& message) {
        QMessageBox box(parent);
        box.setIcon(QMessageBox::Warning);
        box.setText(message);
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
    };
    return dialogs;
}

} // namespace vostrel
