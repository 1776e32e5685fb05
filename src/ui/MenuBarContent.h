#pragma once

// The tray panel: what the tray icon opens. From top to bottom: the product
// name with the state of the device server's listener, the app profile in
// use, the connected devices, a warning while profile changes cannot be
// saved; pairing (the code while a pairing window is open, else the last
// paired device and "Pair Device…"); "Open Editor…"; the folder-access
// banner while the shown profile needs it; the notice asking for permission
// to send key presses while it is missing; and "Vostrel Pro" with "Quit".
//
// It shows what the server and the store hold and follows their changes; its
// only state of its own is whether key presses may be sent, asked of the
// desktop when the panel is made, each time it is shown, and after
// "Grant Access…".

#include "ui/FolderAccess.h"

#include <QList>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vostrel {

class FolderAccessBanner;
class InputEvents;
class KeypadServer;
class ListenerStatus;
class MenuRowButton;
class ProfileStore;
class SymbolLabel;

class MenuBarContent final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int panelWidth = 300;
    static constexpr int inset = 16;
    static constexpr int spacing = 14;

    struct Services
    {
        // Whether key presses may be sent, and the request for it; missing
        // counts as no permission.
        InputEvents* input = nullptr;
        // The permission recent-folder keys need; the banner never shows
        // without it.
        FolderAccess folderAccess;
        // "Open Editor…": shows the editor window, or brings it forward.
        std::function<void()> openEditor;
        // "Quit": ends the program.
        std::function<void()> quit;
    };

    MenuBarContent(KeypadServer& server, ProfileStore& store, Services services,
                   QWidget* parent = nullptr);

    // The pairing code as shown: its first three characters, a space and the
    // last three ("012 345").
    static QString formattedCode(const QString& code);

    // Whether key presses may be sent, as last asked.
    bool hasEventAccess() const { return m_hasEventAccess; }

    // What the controls do.
    void pairDevice();
    void cancelPairing();
    void openEditor();
    void grantAccess();
    void quit();

    // Call when the folder permission was given or taken away.
    void updateFolderAccess();

    // The parts, as they are shown now.
    QLabel* titleLabel() const { return m_title; }
    ListenerStatus* listenerStatus() const { return m_status; }
    // The "Profile: …" line; hidden while the default profile is in use.
    SymbolLabel* profileLine() const { return m_profileLine; }
    // "No device connected"; hidden while devices are connected.
    QLabel* noDeviceLabel() const { return m_noDevice; }
    // One row per connected device, in connection order.
    QList<SymbolLabel*> deviceRows() const;
    SymbolLabel* savesWarning() const { return m_savesWarning; }
    QWidget* pairingPanel() const { return m_pairingPanel; }
    QLabel* pairingCodeLabel() const { return m_code; }
    QLabel* pairingHint() const { return m_pairingHint; }
    QPushButton* cancelButton() const { return m_cancel; }
    SymbolLabel* pairedLine() const { return m_paired; }
    MenuRowButton* pairButton() const { return m_pair; }
    MenuRowButton* editorButton() const { return m_editor; }
    QWidget* folderAccessBlock() const { return m_folderBlock; }
    FolderAccessBanner* folderAccessBanner() const { return m_banner; }
    QWidget* accessibilityBlock() const { return m_accessBlock; }
    QPushButton* grantButton() const { return m_grant; }
    QLabel* footerLabel() const { return m_footer; }
    QPushButton* quitButton() const { return m_quit; }

Q_SIGNALS:
    // What the panel shows changed; its height may have changed with it.
    void contentChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void syncListener();
    void syncProfileLine();
    void syncDevices();
    void syncSavesWarning();
    void syncPairing();
    void syncEventAccess();
    void refreshEventAccess();
    void changed();

    KeypadServer& m_server;
    ProfileStore& m_store;
    Services m_services;
    bool m_hasEventAccess = false;

    QLabel* m_title = nullptr;
    ListenerStatus* m_status = nullptr;
    SymbolLabel* m_profileLine = nullptr;
    QLabel* m_noDevice = nullptr;
    QWidget* m_devices = nullptr;
    QVBoxLayout* m_deviceLayout = nullptr;
    SymbolLabel* m_savesWarning = nullptr;
    QWidget* m_pairingPanel = nullptr;
    QLabel* m_code = nullptr;
    QLabel* m_pairingHint = nullptr;
    QPushButton* m_cancel = nullptr;
    SymbolLabel* m_paired = nullptr;
    MenuRowButton* m_pair = nullptr;
    MenuRowButton* m_editor = nullptr;
    QWidget* m_folderBlock = nullptr;
    FolderAccessBanner* m_banner = nullptr;
    QWidget* m_accessBlock = nullptr;
    QPushButton* m_grant = nullptr;
    QLabel* m_footer = nullptr;
    QPushButton* m_quit = nullptr;
};

} // namespace vostrel
