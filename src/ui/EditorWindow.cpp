#include "ui/EditorWindow.h"

#include "ui/EditorView.h"
#include "ui/PageSidebar.h"
#include "ui/ProfileBar.h"

namespace vostrel {

EditorWindow::EditorWindow(ProfileStore& store, const Workspace& workspace, EditorServices services,
                           QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("editor"));
    setWindowTitle(tr("Vostrel Editor"));
    m_view = new EditorView(store, workspace, std::move(services), std::nullopt, std::nullopt,
                            false, this);
    setCentralWidget(m_view);
    m_profileBar = new ProfileBar(store, workspace);
    m_view->sidebar()->setProfileBar(m_profileBar);
    setMinimumSize(minimumWidth, minimumHeight);
}

void EditorWindow::present()
{
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

} // namespace vostrel
