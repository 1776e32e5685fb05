/*
 * Builds the editor window around an EditorView and puts a profile bar into that view's sidebar.
 * Folder access and its banner are wired only when the recent-folder tracker, preferences and
 * dialogs are all given. present() shows, restores or raises the window.
 */
#include "ui/EditorWindow.h"

#include "services/RecentFolderTracker.h"
#include "ui/EditorView.h"
#include "ui/FolderAccessBanner.h"
#include "ui/PageSidebar.h"
#include "ui/ProfileBar.h"

#include <QGuiApplication>
#include <QScreen>

namespace vostrel {

EditorWindow::EditorWindow(ProfileStore& store, const Workspace& workspace, EditorServices services,
                           QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("editor"));
    setWindowTitle(tr("Vostrel Editor"));
    // Copied out here because services is moved into the view below.
    Dialogs* dialogs = services.dialogs;
    RecentFolderTracker* recent = services.recent;
    Preferences* preferences = services.preferences;
    m_view = new EditorView(store, workspace, std::move(services), std::nullopt, std::nullopt,
                            false, this);
    setCentralWidget(m_view);

    m_profileBar = new ProfileBar(store, workspace);
    if (dialogs)
        m_profileBar->setDialogs(*dialogs);
    m_profileBar->setRunningApplicationsSource(runningApplicationsOf(workspace));
    if (recent && preferences && dialogs) {
        const FolderAccess access = FolderAccess::of(*recent, *preferences, *dialogs);
        m_profileBar->setFolderAccess(access);
        m_profileBar->setFolderAccessBanner(new FolderAccessBanner(access));
        connect(recent, &RecentFolderTracker::needsAccessChanged, m_profileBar,
                &ProfileBar::updateFolderAccessBanner);
    }
    m_view->sidebar()->setProfileBar(m_profileBar);
    m_view->fitSidebar();
    setMinimumSize(minimumWidth, minimumHeight);
    // Room for a grid of full-size keys where the screen has it.
    QSize size(defaultWidth, defaultHeight);
    // E.g. a 1280 x 800 work area gives 1152 x 720 at 90%, which is below 1180 x 740, so the
    // window opens at 1152 x 720; at 1000 x 600 the bounded 900 x 540 has its height raised to the
    // 560 minimum.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 0.9);
    resize(size.expandedTo(minimumSize()));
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
