/*
 * Builds and owns the profile store, the device server and the scenes, and keeps the tray image in
 * step with the server's sessions. The constructor makes the store, then the server over it, and
 * starts the server. For any shell but headless it then builds the panel around a MenuBarContent,
 * plus a tray icon in the tray shell. Tray clicks reach the panel through togglePanel and
 * showPanel, while openEditor makes the single editor window on first use and reuses it after.
 */
#include "ui/VostrelMacApp.h"

#include "services/RecentFolderTracker.h"
#include "ui/EditorWindow.h"
#include "ui/FolderAccess.h"
#include "ui/MenuBarContent.h"
#include "ui/PanelWindow.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSystemTrayIcon>

namespace vostrel {

VostrelMacApp::VostrelMacApp(Platform platform, Shell shell, QObject* parent)
    : QObject(parent), m_platform(std::move(platform)), m_shell(shell)
{
    // Only "Quit" ends the program: closing a window never does.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // In this order: the store loads the profiles before anything reads
    // them; the server installs itself as the store's listener; only a
    // started server serves. Failures show later in the listener's state.
    m_store = std::make_unique<ProfileStore>(*m_platform.server.preferences,
                                             *m_platform.server.workspace, m_platform.presets);
    m_server = std::make_unique<KeypadServer>(*m_store, m_platform.server);
    m_server->start();
    // The cached name lets updateIcon ignore session changes that keep the same image, and it must
    // be set before buildScenes, which makes the tray icon from it.
    m_iconName = currentIconName();
    if (m_shell != Shell::headless)
        buildScenes();
    // Each sessionsChanged calls updateIcon, but the image only flips between empty and non-empty
    // sessions: a second device joining keeps connectedIconName, and no iconChanged is emitted.
    connect(m_server.get(), &KeypadServer::sessionsChanged, this, &VostrelMacApp::updateIcon);
}

VostrelMacApp::~VostrelMacApp()
{
    // The views go before the server and the store they show.
    m_editor.reset();
    m_tray.reset();
    m_panel.reset();
}

// A plugin with no display gives headless whatever the tray says; otherwise ("xcb", true) gives
// tray and ("xcb", false) gives window.
VostrelMacApp::Shell VostrelMacApp::chooseShell(const QString& platformName, bool trayAvailable)
{
    if (platformName == u"offscreen" || platformName == u"minimal")
        return Shell::headless;
    return trayAvailable ? Shell::tray : Shell::window;
}

QIcon VostrelMacApp::menuBarIcon(const QString& name)
{
    // For example, "MenuBarIcon" becomes the resource ":/vostrel/tray/MenuBarIcon.svg".
    return QIcon(QStringLiteral(":/vostrel/tray/") + name + QStringLiteral(".svg"));
}

QIcon VostrelMacApp::applicationIcon()
{
    // The theme icon named by the bundle identifier wins, and the bundled SVG of the same name is
    // the fallback.
    return QIcon::fromTheme(bundleIdentifier, QIcon(QStringLiteral(":/vostrel/") +
                                                    bundleIdentifier + QStringLiteral(".svg")));
}

QString VostrelMacApp::currentIconName() const
{
    return m_server->sessions().isEmpty() ? menuBarIconName : connectedIconName;
}

QWidget* VostrelMacApp::panelWindow() const
{
    return m_panel.get();
}

void VostrelMacApp::buildScenes()
{
    MenuBarContent::Services services;
    services.input = m_platform.server.input;
    // Folder access is offered only when both preferences and dialogs exist; otherwise the field
    // keeps its default value.
    if (m_platform.server.preferences && m_platform.dialogs)
        services.folderAccess = FolderAccess::of(m_server->recent(), *m_platform.server.preferences,
                                                 *m_platform.dialogs);
    services.openEditor = [this] { openEditor(); };
    services.quit = m_platform.quit;
    m_content = new MenuBarContent(*m_server, *m_store, std::move(services));
    m_panel = std::make_unique<PanelWindow>(
        m_content, m_shell == Shell::tray ? PanelWindow::Style::popup : PanelWindow::Style::window);
    m_panel->setWindowIcon(applicationIcon());

    if (m_shell == Shell::tray) {
        m_tray = std::make_unique<QSystemTrayIcon>(menuBarIcon(m_iconName));
        m_tray->setToolTip(tr("Vostrel"));
        // The activation reason is ignored, so any activation toggles the panel.
        connect(m_tray.get(), &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason) { togglePanel(); });
        m_tray->show();
    } else {
        // Without a tray the panel window is shown at once, so the program is within reach from
        // the start.
        m_panel->show();
    }
}

void VostrelMacApp::updateIcon()
{
    const QString name = currentIconName();
    if (name == m_iconName)
        return;
    m_iconName = name;
    if (m_tray)
        m_tray->setIcon(menuBarIcon(name));
    Q_EMIT iconChanged();
}

void VostrelMacApp::showPanel()
{
    if (!m_panel)
        return;
    if (m_panel->style() == PanelWindow::Style::popup) {
        // The popup is placed against the tray icon's geometry, or given an empty QRect when there
        // is no tray.
        m_panel->popUp(m_tray ? m_tray->geometry() : QRect());
        return;
    }
    // A minimized window must be restored with showNormal; raise and activateWindow then bring it
    // to the front.
    if (m_panel->isMinimized())
        m_panel->showNormal();
    else
        m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
}

void VostrelMacApp::togglePanel()
{
    // A popup that closed moments ago counts as open, so this click hides it instead of showing it
    // again.
    if (m_panel && m_panel->style() == PanelWindow::Style::popup &&
        (m_panel->isVisible() || m_panel->closedMomentsAgo())) {
        m_panel->hide();
        return;
    }
    showPanel();
}

void VostrelMacApp::openEditor()
{
    // The editor is made only once; its services point at the server's executor and recent
    // tracker, which m_server owns.
    if (!m_editor) {
        EditorServices services;
        services.executor = &m_server->executor();
        services.input = m_platform.server.input;
        services.recent = &m_server->recent();
        services.preferences = m_platform.server.preferences;
        services.dialogs = m_platform.dialogs;
        services.workspace = m_platform.server.workspace;
        services.shortcutsProgram = m_platform.shortcutsProgram;
        m_editor = std::make_unique<EditorWindow>(*m_store, *m_platform.server.workspace,
                                                  std::move(services));
        m_editor->setWindowIcon(applicationIcon());
    }
    // The popup makes way for the window it opened.
    if (m_panel && m_panel->style() == PanelWindow::Style::popup)
        m_panel->hide();
    m_editor->present();
}

} // namespace vostrel
