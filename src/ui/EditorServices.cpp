/*
 * Runs an open panel through the dialogs; no dialogs, a cancel or an empty path gives no URL. The
 * panel for apps opens in the applications folder.
 */
#include "ui/EditorServices.h"

#include "ui/SystemDialogs.h"

namespace vostrel {

std::optional<QUrl> EditorServices::chooseURL(QWidget* parent, FilePanel::Content content) const
{
    if (!dialogs)
        return std::nullopt;
    FilePanel panel;
    panel.mode = FilePanel::Mode::open;
    panel.content = content;
    if (content == FilePanel::Content::applications)
        panel.directory = SystemDialogs::applicationsFolder();
    const std::optional<QString> path = dialogs->chooseFile(parent, panel);
    if (!path || path->isEmpty())
        return std::nullopt;
    return QUrl::fromLocalFile(*path);
}

} // namespace vostrel
