#pragma once

// The application object: it makes the profile store and the device server,
// one of each for the life of the process, starts the server, and puts up
// the two scenes: the tray icon, whose click opens the tray panel under it,
// and the one editor window, which the panel's "Open Editor…" opens.
//
// Where the desktop has no tray, the panel is an ordinary window shown at
// start, so the program is never out of reach; without any display the
// program serves devices with no scene at all. Closing a window never ends
// the program: only the panel's "Quit" does (or a signal, see main.cpp).

#include "model/ProfileStore.h"
#include "server/KeypadServer.h"
#include "ui/Dialogs.h"

#include <QCoreApplication>
#include <QIcon>
#include <QObject>

#include <functional>
#include <memory>

class QSystemTrayIcon;

namespace vostrel {

class EditorWindow;
class MenuBarContent;
class PanelWindow;

class VostrelMacApp final : public QObject
{
    Q_OBJECT

public:
    // The program's bundle identifier: the id of its desktop entry.
    static inline const QString bundleIdentifier = QStringLiteral("org.vostrel.Vostrel");
    // The tray images.
    static inline const QString menuBarIconName = QStringLiteral("MenuBarIcon");
    static inline const QString connectedIconName = QStringLiteral("MenuBarIconConnected");

    // How the program meets the user.
    enum class Shell
    {
        // A tray icon that opens the panel as a popup under it.
        tray,
        // The panel as an ordinary window, shown at start: a desktop without
        // a tray.
        window,
        // No scene: no display to show one on.
        headless,
    };

    // What the application and its server use of the desktop. All must
    // outlive the application.
    struct Platform
    {
        // The server's; its preferences and workspace serve the store too.
        KeypadServer::Platform server;
        PresetCatalogue presets;
        Dialogs* dialogs = &Dialogs::system();
        // Lists the user's shortcuts, for the editor's shortcut field.
        QString shortcutsProgram = QStringLiteral("/usr/bin/shortcuts");
        // Ends the program: "Quit". It ends the event loop rather than asking
        // the windows to close: a window without a tray only minimizes.
        std::function<void()> quit = [] { QCoreApplication::exit(0); };
    };

    // Creates the store, then the server with it, starts the server, and
    // puts up the scenes of `shell`.
    VostrelMacApp(Platform platform, Shell shell, QObject* parent = nullptr);
    ~VostrelMacApp() override;

    // The shell for a Qt platform plugin named `platformName` on a desktop
    // that does or does not have a tray.
    static Shell chooseShell(const QString& platformName, bool trayAvailable);

    ProfileStore& store() const { return *m_store; }
    KeypadServer& server() const { return *m_server; }
    Shell shell() const { return m_shell; }

    // The tray panel's content; null without a display.
    MenuBarContent* menuBarContent() const { return m_content; }
    // The window the content is shown in: the popup under the tray icon or
    // the ordinary window; null without a display.
    QWidget* panelWindow() const;
    // The tray icon; null unless the shell is `tray`.
    QSystemTrayIcon* trayIcon() const { return m_tray.get(); }
    // The editor window; null until it was first opened.
    EditorWindow* editorWindow() const { return m_editor.get(); }

    // The image the tray shows now: MenuBarIconConnected while at least one
    // device is connected, else MenuBarIcon.
    QString currentIconName() const;
    // The tray image of that name.
    static QIcon menuBarIcon(const QString& name);
    // The program's own icon, from the icon theme where it is installed.
    static QIcon applicationIcon();

    // Shows the editor window, or brings the open one forward.
    void openEditor();
    // Opens the panel: under the tray icon, or the panel window.
    void showPanel();
    // Opens the popup panel, or closes it when it is open.
    void togglePanel();

Q_SIGNALS:
    // The image the tray shows changed.
    void iconChanged();

private:
    void buildScenes();
    void updateIcon();

    Platform m_platform;
    Shell m_shell;
    std::unique_ptr<ProfileStore> m_store;
    std::unique_ptr<KeypadServer> m_server;
    std::unique_ptr<PanelWindow> m_panel;
    MenuBarContent* m_content = nullptr;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    std::unique_ptr<EditorWindow> m_editor;
    QString m_iconName;
};

} // namespace vostrel
