#pragma once

// The desktop end of the link to the key-panel devices: announces itself on
// the local network, accepts TLS connections keyed by the shared secret,
// pairs new devices with a 6-digit code through a second, short-lived
// listener, turns each greeted connection into a session, answers the
// sessions' messages and keeps every device in step with the profiles and the
// desktop's state.

#include "model/KeyPictureStore.h"
#include "platform/ServiceAdvertiser.h"
#include "server/KeypadConnection.h"
#include "server/KeypadMessage.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTcpSocket>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

namespace vostrel {

class ActionExecutor;
class AudioBackend;
class AudioControl;
class DesktopCommands;
class FileViewer;
class FocusedDocumentProbe;
class InputEvents;
class KeyboardLayout;
class LiveMonitor;
class PlayerSource;
class Preferences;
class ProfileStore;
class RecentDocumentIndex;
class RecentFolderTracker;
class SecretStore;
class TlsListener;
class UsbDeviceLink;
class Workspace;

class KeypadServer final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(vostrel::KeypadServer::ListenerState listenerState READ listenerState NOTIFY
                   listenerStateChanged)
    Q_PROPERTY(QList<vostrel::KeypadServer::Session> sessions READ sessions NOTIFY sessionsChanged)
    Q_PROPERTY(std::optional<QString> pairingCode READ pairingCode NOTIFY pairingCodeChanged)
    Q_PROPERTY(std::optional<QString> pairingSucceededDevice READ pairingSucceededDevice NOTIFY
                   pairingSucceededDeviceChanged)

public:
    // The main listener's state.
    struct ListenerState
    {
        enum class Phase
        {
            starting,
            running,
            failed
        };
        Phase phase = Phase::starting;
        // For `failed`: what stopped the listener, for people to read.
        QString failure;

        bool operator==(const ListenerState&) const = default;
        static ListenerState starting() { return {Phase::starting, {}}; }
        static ListenerState running() { return {Phase::running, {}}; }
        static ListenerState failed(QString failure) { return {Phase::failed, std::move(failure)}; }
    };

    // A device that greeted the main listener.
    struct Session
    {
        // Made when the session starts; not the device's own identifier.
        QUuid id;
        // As the device named itself, cleaned for showing.
        QString deviceName;
        // For identity and sending only; valid while the session is listed.
        KeypadConnection* connection = nullptr;
        // Arrived over the loopback interface, which is how the USB link
        // delivers its tunnels.
        bool isUSB = false;
        qint64 protocolVersion = 0;

        bool operator==(const Session&) const = default;
    };

    // How long things take. Tests shorten them; the program uses these.
    struct Timings
    {
        std::chrono::milliseconds listenerRestart{3000};
        std::chrono::milliseconds pairingWindow{180000};
        std::chrono::milliseconds grantedClose{1000};
        std::chrono::milliseconds followDelay{300};
        std::chrono::milliseconds tick{2000};
        std::chrono::milliseconds readiness = KeypadConnection::defaultReadinessTimeout;
    };

    // What the server and the services it owns use of the desktop. All must
    // outlive the server.
    struct Platform
    {
        Preferences* preferences = nullptr;
        SecretStore* secrets = nullptr;
        const Workspace* workspace = nullptr;
        ServiceAdvertiser* advertiser = nullptr;
        InputEvents* input = nullptr;
        const KeyboardLayout* keyboard = nullptr;
        AudioBackend* audio = nullptr;
        DesktopCommands* desktop = nullptr;
        PlayerSource* players = nullptr;
        RecentDocumentIndex* recentDocuments = nullptr;
        FileViewer* fileViewer = nullptr;
        const FocusedDocumentProbe* focusedDocument = nullptr;
        // The login shell that runs shell-command keys.
        QString shell;
        // The computer's name as people know it; empty when unknown.
        std::function<QString()> hostName;
        Timings timings;
    };

    static constexpr int pairingFailureLimit = 5;
    // Longest device name kept, in characters.
    static constexpr qsizetype maxDeviceNameLength = 64;
    // Most pictures one requestIcons is answered with.
    static constexpr qsizetype maxIconsPerRequest = 256;
    static inline const QString macIDKey = QStringLiteral("macID");
    static inline const QString mainServiceType = QStringLiteral("_vostrel._tcp");
    static inline const QString pairingServiceType = QStringLiteral("_vostrelpair._tcp");

    // Reads or makes the computer's identifier, reads or makes the shared
    // secret, and installs itself as the store's change listener.
    KeypadServer(ProfileStore& store, Platform platform, QObject* parent = nullptr);
    ~KeypadServer() override;

    // Brings up the main listener, the desktop observers and the timers,
    // and the USB link. Call once.
    void start();

    // Opens (or reopens) the pairing window with a new code.
    void startPairing();
    // Closes the pairing window; harmless when none is open.
    void cancelPairing();

    const ListenerState& listenerState() const { return m_listenerState; }
    const QList<Session>& sessions() const { return m_sessions; }
    const std::optional<QString>& pairingCode() const { return m_pairingCode; }
    const std::optional<QString>& pairingSucceededDevice() const
    {
        return m_pairingSucceededDevice;
    }

    // The services the server owns, for the user interface: the editor's
    // trial runs use the same executor as key presses from devices.
    ActionExecutor& executor() const { return *m_executor; }
    RecentFolderTracker& recent() const { return *m_recent; }
    LiveMonitor& live() const { return *m_live; }
    AudioControl& audio() const { return *m_audio; }

    // Pairing connections that ended without hello in the open window.
    qint64 pairingFailures() const { return m_pairingFailures; }

    const QString& macID() const { return m_macID; }
    const QString& macName() const { return m_macName; }
    // The main listener's port while it listens.
    std::optional<quint16> port() const;
    // The pairing listener's port while a pairing window is open.
    std::optional<quint16> pairingPort() const;

    // A device name as it may be shown and logged: control and direction
    // characters removed, white space trimmed, at most maxDeviceNameLength
    // characters.
    static QString cleanDeviceName(const QString& name);
    // True for the loopback addresses (127.0.0.0/8, ::1, and IPv4 loopback
    // written as IPv6).
    static bool isLoopbackEndpoint(const QHostAddress& address);
    // What makes a profile from a device unfit to keep, or nothing: a grid
    // outside the limits, no regular page, a key outside the grid, a key on
    // the back slot of a folder page, two keys in one slot.
    static std::optional<QString> layoutProblem(const KeypadProfile& profile);

Q_SIGNALS:
    void listenerStateChanged();
    // On every session added and every removal pass.
    void sessionsChanged();
    void pairingCodeChanged();
    void pairingSucceededDeviceChanged();

private:
    struct Link
    {
        bool pairing = false;
        bool greeted = false;
        // The pairing window the connection arrived in.
        quint64 window = 0;
    };

    void setListenerState(const ListenerState& state);
    void setPairingCode(const std::optional<QString>& code);
    void setPairingSucceededDevice(const std::optional<QString>& device);

    void startListener();
    void listenerFailed(const QString& description);
    void accept(TlsListener& listener, bool pairing);
    void handleConnectionEvent(const KeypadConnection::Event& event, KeypadConnection* connection);
    void connectionFailed(KeypadConnection* connection);
    void grantPairing(KeypadConnection* connection, const QString& deviceName);
    void addSession(KeypadConnection* connection, qint64 protocolVersion, const QString& deviceName,
                    bool isUSB);
    const Session* sessionOf(const KeypadConnection* connection) const;

    // Dispatch and pushes.
    void handleMessage(const KeypadMessage& message, KeypadConnection* sender);
    void updateProfile(const KeypadProfile& profile, KeypadConnection* sender);
    void requestIcons(const QList<QString>& iconIDs, KeypadConnection* sender);
    void selectProfile(const ProfileChoice& choice);
    void setEditing(bool editing, KeypadConnection* sender);
    void requestApps(KeypadConnection* sender);
    void trigger(const QUuid& keyID, bool longPress, KeypadConnection* sender);
    // Hands what waits in the connection's buffers to the system at once.
    static void flush(KeypadConnection& connection);

    KeypadProfile profileFor(const Session& session) const;
    KeypadCapabilities capabilities() const;
    MacWelcome welcome() const;
    QHash<QUuid, bool> currentButtonStates() const;
    void pushButtonStates(bool force);
    void profileChanged();
    void profileListChanged();
    void sendProfileList();
    void sendToSessions(const KeypadMessage& message);
    void broadcastLive(const LiveState& state);
    void broadcastArtwork(const QString& id, const QByteArray& png);
    void recentFoldersChanged(const QList<RecentFolder>& folders);
    void applyProfileLiveSettings();
    // Keys whose state the desktop itself knows: app keys, mute and microphone keys.
    static bool hasDerivedState(const KeypadAction& action);
    static QList<ButtonState> stateList(const QHash<QUuid, bool>& states);

    void observeWorkspace();
    void scheduleFollow();
    void followFrontmostApp();
    void tick();
    void resendWelcome();

    ProfileStore& m_store;
    Platform m_platform;
    KeyPictureStore m_pictures;
    // In this order: each may use the ones before it.
    std::unique_ptr<AudioControl> m_audio;
    std::unique_ptr<ActionExecutor> m_executor;
    std::unique_ptr<LiveMonitor> m_live;
    std::unique_ptr<RecentFolderTracker> m_recent;

    ListenerState m_listenerState;
    QList<Session> m_sessions;
    std::optional<QString> m_pairingCode;
    std::optional<QString> m_pairingSucceededDevice;

    QString m_macID;
    QString m_macName;
    // Absent while the secret store could not be read.
    std::optional<QByteArray> m_secret;
    QString m_secretError;

    std::unique_ptr<TlsListener> m_listener;
    std::unique_ptr<ServiceAdvertiser::Advertisement> m_advertisement;
    QTimer m_restartTimer;
    // The listener is being started again after it failed.
    bool m_restarting = false;

    std::unique_ptr<TlsListener> m_pairingListener;
    std::unique_ptr<ServiceAdvertiser::Advertisement> m_pairingAdvertisement;
    QTimer m_pairingTimeout;
    // Counts pairing windows; 0 while none has been opened.
    quint64 m_pairingWindow = 0;
    qint64 m_pairingFailures = 0;

    // Every open connection: not yet greeted, a session, or a granted pairing.
    std::unordered_map<KeypadConnection*, Link> m_links;

    QHash<QUuid, bool> m_lastStates;
    QSet<QUuid> m_toggledOn;
    KeypadCapabilities m_lastCapabilities;
    QSet<KeypadConnection*> m_editingDevices;
    QTimer m_followTimer;
    QTimer m_stateTimer;
    std::unique_ptr<UsbDeviceLink> m_usbLink;
    bool m_started = false;
};

} // namespace vostrel

Q_DECLARE_METATYPE(vostrel::KeypadServer::ListenerState)
Q_DECLARE_METATYPE(vostrel::KeypadServer::Session)
