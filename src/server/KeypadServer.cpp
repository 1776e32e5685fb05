/*
 * Runs the desktop side of the keypad protocol. The constructor builds the services from the
 * platform, loads or creates the desktop identifier and the shared secret, and subscribes to the
 * profile store. start() then opens the main TLS listener, watches the workspace and the live
 * state, and starts the USB link. Each accepted socket becomes a KeypadConnection tracked in
 * m_links. A hello turns it into a Session, or, on the pairing listener, into a pairing grant.
 * Store, workspace, timer and live-state changes are pushed to every session, and numbered pairing
 * windows keep late connections from pairing.
 */
#include "server/KeypadServer.h"

#include "model/ProfileStore.h"
#include "platform/Preferences.h"
#include "platform/SecretStore.h"
#include "platform/Workspace.h"
#include "server/InstalledApps.h"
#include "server/LinkSecurity.h"
#include "server/Logging.h"
#include "server/ProtocolConstants.h"
#include "server/TlsListener.h"
#include "server/UsbDeviceLink.h"
#include "services/ActionExecutor.h"
#include "services/AudioControl.h"
#include "services/LiveMonitor.h"
#include "services/RecentFolderTracker.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSslSocket>
#include <QTcpSocket>

namespace vostrel {

namespace {

// Direction marks and isolates can make a name read as something else.
bool isDirectionControl(char32_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E ||
           c == 0x200F || c == 0x061C;
}

} // namespace

KeypadServer::KeypadServer(ProfileStore& store, Platform platform, QObject* parent)
    : QObject(parent), m_store(store), m_platform(std::move(platform)),
      m_pictures(*m_platform.workspace)
{
    // Every pointer listed here is dereferenced by this class without a null check; hostName and
    // shell are not in the list and are not required.
    Q_ASSERT(m_platform.preferences && m_platform.secrets && m_platform.workspace &&
             m_platform.advertiser && m_platform.input && m_platform.keyboard && m_platform.audio &&
             m_platform.desktop && m_platform.players && m_platform.recentDocuments &&
             m_platform.fileViewer && m_platform.focusedDocument);

    m_audio = std::make_unique<AudioControl>(*m_platform.audio, *m_platform.preferences);
    m_executor = std::make_unique<ActionExecutor>(
        ActionExecutor::Platform{*m_platform.workspace, *m_platform.input, *m_platform.keyboard,
                                 *m_audio, *m_platform.desktop, m_platform.shell});
    m_live = std::make_unique<LiveMonitor>(*m_platform.players, *m_audio);
    // The lambda captures the Workspace pointer rather than this, so the tracker's query does not
    // depend on the server.
    const Workspace* workspace = m_platform.workspace;
    m_recent = std::make_unique<RecentFolderTracker>(RecentFolderTracker::Services{
        *m_platform.workspace, *m_platform.preferences, *m_platform.recentDocuments,
        *m_platform.fileViewer, *m_platform.focusedDocument,
        [workspace]() -> std::optional<QString> {
            const std::optional<FrontmostApplication> front = workspace->frontmostApplication();
            // A frontmost app without a bundle identifier gives nullopt, the same as having no
            // frontmost app.
            return front ? front->bundleID : std::nullopt;
        }});

    // An unset hostName or an empty result falls back to "Mac", so advertisements and the welcome
    // always carry a name.
    m_macName = m_platform.hostName ? m_platform.hostName() : QString();
    if (m_macName.isEmpty())
        m_macName = QStringLiteral("Mac");

    m_restartTimer.setSingleShot(true);
    // Marks the attempt as a restart, so a listen failure inside startListener schedules another
    // try instead of staying failed.
    connect(&m_restartTimer, &QTimer::timeout, this, [this] {
        m_restarting = true;
        startListener();
    });
    m_pairingTimeout.setSingleShot(true);
    connect(&m_pairingTimeout, &QTimer::timeout, this, &KeypadServer::cancelPairing);
    m_followTimer.setSingleShot(true);
    connect(&m_followTimer, &QTimer::timeout, this, &KeypadServer::followFrontmostApp);
    connect(&m_stateTimer, &QTimer::timeout, this, &KeypadServer::tick);

    // The identifier persists across runs. A stored value that is not a non-empty string is
    // replaced by a new upper-case UUID without braces, which is then written back.
    const std::optional<QVariant> storedID = m_platform.preferences->value(macIDKey);
    if (storedID && storedID->typeId() == QMetaType::QString && !storedID->toString().isEmpty()) {
        m_macID = storedID->toString();
    } else {
        m_macID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        m_platform.preferences->setValue(macIDKey, m_macID);
    }

    // A failed load leaves m_secret empty and keeps the error text; startListener retries the load
    // and startPairing refuses to open.
    SharedSecret secret = loadOrCreateSharedSecret(*m_platform.secrets);
    m_secret = std::move(secret.secret);
    m_secretError = std::move(secret.error);

    const QPointer<KeypadServer> self(this);
    // Weak pointers keep the store from reaching a deleted server; the destructor also clears both
    // callbacks.
    m_store.onChange = [self] {
        if (self)
            self->profileChanged();
    };
    m_store.onListChange = [self] {
        if (self)
            self->profileListChanged();
    };
}

KeypadServer::~KeypadServer()
{
    // Every callback handed out that captures this server is cleared first, so nothing fires into
    // it while its members are torn down.
    m_store.onChange = nullptr;
    m_store.onListChange = nullptr;
    m_live->onChange = nullptr;
    m_live->onArtwork = nullptr;
    m_recent->onChange = nullptr;
    m_executor->openRecentFolder = nullptr;
    // Connections are children; they must not call back into a half-gone server.
    for (auto& [connection, link] : m_links)
        connection->onEvent = nullptr;
}

// ---- observed state

void KeypadServer::setListenerState(const ListenerState& state)
{
    // Each setter emits only on a real change, so observers see every distinct state once.
    if (m_listenerState == state)
        return;
    m_listenerState = state;
    Q_EMIT listenerStateChanged();
}

void KeypadServer::setPairingCode(const std::optional<QString>& code)
{
    if (m_pairingCode == code)
        return;
    m_pairingCode = code;
    Q_EMIT pairingCodeChanged();
}

void KeypadServer::setPairingSucceededDevice(const std::optional<QString>& device)
{
    if (m_pairingSucceededDevice == device)
        return;
    m_pairingSucceededDevice = device;
    Q_EMIT pairingSucceededDeviceChanged();
}

std::optional<quint16> KeypadServer::port() const
{
    // nullopt while there is no listener or it is not listening, for example after a failure and
    // before the restart timer fires.
    if (!m_listener || !m_listener->isListening())
        return std::nullopt;
    return m_listener->serverPort();
}

std::optional<quint16> KeypadServer::pairingPort() const
{
    if (!m_pairingListener || !m_pairingListener->isListening())
        return std::nullopt;
    return m_pairingListener->serverPort();
}

// ---- start-up and the main listener

void KeypadServer::start()
{
    if (m_started)
        return;
    m_started = true;
    startListener();
    observeWorkspace();

    const QPointer<KeypadServer> weak(this);
    m_live->onChange = [weak](const LiveState& state) {
        if (weak)
            weak->broadcastLive(state);
    };
    m_live->onArtwork = [weak](const QString& id, const QByteArray& png) {
        if (weak)
            weak->broadcastArtwork(id, png);
    };
    m_live->start();
    m_recent->onChange = [weak](const QList<RecentFolder>& folders) {
        if (weak)
            weak->recentFoldersChanged(folders);
    };
    m_executor->openRecentFolder = [weak](qint64 index,
                                          bool revealFile) -> std::optional<ActionError> {
        if (!weak)
            return ExecutionError::fileUnavailable();
        if (const std::optional<ExecutionError> error =
                weak->m_recent->openFolder(index, revealFile))
            return *error;
        return std::nullopt;
    };
    applyProfileLiveSettings();

    // Devices on a cable reach the main listener through usbmuxd.
    const QPointer<KeypadServer> self(this);
    // The port is asked for through the callback each time, so after a listener restart the USB
    // link gets the new port. It gets nullopt once the server is gone or not listening.
    m_usbLink = std::make_unique<UsbDeviceLink>(
        m_macID, [self]() -> std::optional<quint16> { return self ? self->port() : std::nullopt; });
    m_usbLink->startMonitor();
}

void KeypadServer::startListener()
{
    m_restartTimer.stop();
    m_advertisement.reset();
    // Sockets already taken from the old listener were reparented by KeypadConnection, so deleting
    // the listener later does not take them along.
    if (m_listener) {
        m_listener->close();
        m_listener.release()->deleteLater();
    }
    setListenerState(ListenerState::starting());

    // A secret that could not be read is never replaced: that would unpair
    // every device. Ask the store again on the restart timer instead.
    if (!m_secret) {
        // Only an empty secret is loaded again; a secret already held is never regenerated here.
        SharedSecret secret = loadOrCreateSharedSecret(*m_platform.secrets);
        m_secret = std::move(secret.secret);
        m_secretError = std::move(secret.error);
        if (!m_secret) {
            setListenerState(ListenerState::failed(
                tr("The secret store is unavailable: %1").arg(m_secretError)));
            m_restartTimer.start(m_platform.timings.listenerRestart);
            return;
        }
    }

    auto listener = std::make_unique<TlsListener>(makeTLSParameters(*m_secret));
    // Port 0 lets the system choose a free port; that port is then advertised and reported by
    // port().
    if (!listener->listen(QHostAddress::Any, 0)) {
        // A listener that cannot be made at start stays failed; one that
        // failed while running keeps being tried.
        setListenerState(ListenerState::failed(listener->errorString()));
        // m_restarting is set only by the restart timer, so a failure on the first start() leaves
        // the failed state with no retry.
        if (m_restarting)
            m_restartTimer.start(m_platform.timings.listenerRestart);
        return;
    }
    // A successful listen ends the series of restarts.
    m_restarting = false;
    TlsListener* raw = listener.get();
    // raw stays valid in these lambdas because the connections end with the listener object
    // itself.
    connect(raw, &QTcpServer::newConnection, this, [this, raw] { accept(*raw, false); });
    connect(raw, &QTcpServer::acceptError, this,
            [this, raw] { listenerFailed(raw->errorString()); });
    m_listener = std::move(listener);

    // The "mid" record carries the desktop identifier, the same one given to the USB link and sent
    // in the welcome.
    m_advertisement = m_platform.advertiser->advertise(
        {m_macName, mainServiceType, m_listener->serverPort(), {{"mid", m_macID.toUtf8()}}});
    setListenerState(ListenerState::running());
}

void KeypadServer::listenerFailed(const QString& description)
{
    setListenerState(ListenerState::failed(description));
    qCCritical(lcServer, "Listener failed: %s", qUtf8Printable(description));
    m_restartTimer.start(m_platform.timings.listenerRestart);
}

// ---- pairing

void KeypadServer::startPairing()
{
    cancelPairing();
    // A uniform number below 1,000,000, padded with zeros to six digits: 42 becomes "000042".
    const QString code =
        QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QChar(u'0'));
    // A new window starts with no counted failures and no reported success.
    m_pairingFailures = 0;
    setPairingSucceededDevice(std::nullopt);

    // Without the shared secret there is nothing to hand to a device.
    if (!m_secret) {
        qCCritical(lcServer, "Pairing listener failed: %s",
                   qUtf8Printable(tr("The secret store is unavailable: %1").arg(m_secretError)));
        return;
    }

    // The pairing listener's TLS parameters come from a key derived from the code, not from the
    // shared secret. The secret itself is only sent inside PairingGranted.
    auto listener = std::make_unique<TlsListener>(makeTLSParameters(derivePairingKey(code)));
    if (!listener->listen(QHostAddress::Any, 0)) {
        qCCritical(lcServer, "Pairing listener failed: %s",
                   qUtf8Printable(listener->errorString()));
        return;
    }
    TlsListener* raw = listener.get();
    connect(raw, &QTcpServer::newConnection, this, [this, raw] { accept(*raw, true); });
    m_pairingListener = std::move(listener);
    m_pairingAdvertisement = m_platform.advertiser->advertise({m_macName,
                                                               pairingServiceType,
                                                               m_pairingListener->serverPort(),
                                                               {{"mid", m_macID.toUtf8()}}});
    // Bumped only once the listener is up. Links accepted from it record this number, and hello
    // and failure handling compare against it.
    ++m_pairingWindow;
    setPairingCode(code);
    m_pairingTimeout.start(m_platform.timings.pairingWindow);
}

void KeypadServer::cancelPairing()
{
    m_pairingTimeout.stop();
    m_pairingAdvertisement.reset();
    if (m_pairingListener) {
        m_pairingListener->close();
        m_pairingListener.release()->deleteLater();
    }
    // Clearing the code also shuts out connections accepted earlier: their hello finds no code and
    // they are closed.
    setPairingCode(std::nullopt);
}

// ---- connections

void KeypadServer::accept(TlsListener& listener, bool pairing)
{
    // Drains every pending socket, since one newConnection signal may stand for several.
    while (QTcpSocket* socket = listener.nextPendingConnection()) {
        auto* connection = new KeypadConnection(socket, m_platform.timings.readiness, this);
        // Main-listener links carry window 0; pairing links remember the window that was open when
        // they arrived.
        m_links.emplace(connection, Link{pairing, false, pairing ? m_pairingWindow : 0});
        const QPointer<KeypadServer> self(this);
        const QPointer<KeypadConnection> weak(connection);
        // Both pointers are weak, so an event does nothing once either the server or the
        // connection is gone.
        connection->onEvent = [self, weak](const KeypadConnection::Event& event) {
            if (self && weak)
                self->handleConnectionEvent(event, weak);
        };
        // onEvent is set before start(), so no early event is dropped.
        connection->start();
    }
}

void KeypadServer::handleConnectionEvent(const KeypadConnection::Event& event,
                                         KeypadConnection* connection)
{
    const auto found = m_links.find(connection);
    if (found == m_links.end())
        return;
    Link& link = found->second;

    // Failed is raised at most once per connection, so its link and session are removed here
    // exactly once.
    if (std::holds_alternative<KeypadConnection::Failed>(event)) {
        connectionFailed(connection);
        return;
    }
    const auto* received = std::get_if<KeypadConnection::Message>(&event);
    // Ready needs no action. Of the messages, only those from a greeted, non-pairing link that
    // still has a session reach handleMessage; anything sent before hello is dropped.
    if (!received)
        return;
    const KeypadMessage& message = received->message;

    if (const auto* hello = message.get<KeypadMessage::Hello>()) {
        // One hello per connection: a repeated one changes nothing.
        if (link.greeted)
            return;
        // Set before any branch below, so a pairing link that is closed here still counts as
        // greeted and adds no pairing failure.
        link.greeted = true;
        const QString name = cleanDeviceName(hello->hello.deviceName);
        // A pairing hello is granted only while a code is shown and the link's window is the
        // current one; a hello after cancelPairing or a newer startPairing closes the connection.
        if (link.pairing) {
            // Only while the window it arrived in is still open.
            if (m_pairingCode && link.window == m_pairingWindow)
                grantPairing(connection, name);
            else
                connection->close();
            return;
        }
        const QTcpSocket* socket = connection->socket();
        // A loopback peer is taken to be a device on the cable, which reaches the main listener
        // through usbmuxd on this machine.
        const bool usb = socket && isLoopbackEndpoint(socket->peerAddress());
        addSession(connection, hello->hello.protocolVersion, name, usb);
        return;
    }
    // Only sessions are listened to; anything else before hello is dropped.
    if (!link.pairing && link.greeted && sessionOf(connection))
        handleMessage(message, connection);
}

void KeypadServer::connectionFailed(KeypadConnection* connection)
{
    const auto found = m_links.find(connection);
    // This runs only from handleConnectionEvent, which has just found the link. The link is copied
    // because it is still read after the entry is erased.
    const Link link = found->second;
    m_links.erase(found);

    m_sessions.removeIf([connection](const Session& s) { return s.connection == connection; });
    Q_EMIT sessionsChanged();

    // A device that ends while editing no longer holds back following the frontmost app.
    if (m_editingDevices.remove(connection))
        followFrontmostApp();

    // Failures count only against the window the connection came to.
    if (link.pairing && !link.greeted && m_pairingCode && link.window == m_pairingWindow) {
        // Only pairing links that failed before their hello count, and only against the window
        // still open; reaching pairingFailureLimit closes that window.
        if (++m_pairingFailures >= pairingFailureLimit)
            cancelPairing();
    }
    // Cleared before deleteLater, so no further event from this connection reaches the server.
    connection->onEvent = nullptr;
    connection->deleteLater();
}

void KeypadServer::grantPairing(KeypadConnection* connection, const QString& deviceName)
{
    // Sent before cancelPairing closes the listener. The connection itself stays open for
    // grantedClose, so the grant can leave before it closes.
    connection->send(KeypadMessage::PairingGranted{{m_macID, m_macName, *m_secret}});
    setPairingSucceededDevice(deviceName);
    cancelPairing();
    const QPointer<KeypadConnection> weak(connection);
    QTimer::singleShot(m_platform.timings.grantedClose, this, [weak] {
        if (weak)
            weak->close();
    });
}

void KeypadServer::addSession(KeypadConnection* connection, qint64 protocolVersion,
                              const QString& deviceName, bool isUSB)
{
    // Records the capabilities that the welcome below advertises, so tick() resends a welcome only
    // when they differ.
    m_lastCapabilities = capabilities();
    const Session session{QUuid::createUuid(), deviceName, connection, isUSB, protocolVersion};
    m_sessions.append(session);
    Q_EMIT sessionsChanged();

    // The greeting order is the welcome, then the profile (downgraded for protocol 1), then the
    // profile list for protocol 2 and up. Key states follow, then the current artwork if there is
    // one, and the live state that names it last.
    connection->send(KeypadMessage::Welcome{welcome()});
    connection->send(KeypadMessage::Profile{profileFor(session)});
    if (protocolVersion >= 2)
        connection->send(KeypadMessage::Profiles{m_store.profileList()});
    connection->send(KeypadMessage::ButtonStates{stateList(currentButtonStates())});
    const LiveState& live = m_live->state();
    if (live.nowPlaying && live.nowPlaying->artworkID) {
        if (const std::optional<QByteArray> png = m_live->artwork(*live.nowPlaying->artworkID))
            connection->send(KeypadMessage::Icon{*live.nowPlaying->artworkID, *png});
    }
    connection->send(KeypadMessage::Live{live});
}

const KeypadServer::Session* KeypadServer::sessionOf(const KeypadConnection* connection) const
{
    for (const Session& session : m_sessions) {
        if (session.connection == connection)
            return &session;
    }
    return nullptr;
}

// ---- helpers

QString KeypadServer::cleanDeviceName(const QString& name)
{
    // Works on code points, so a surrogate pair is kept or dropped whole. Any whitespace becomes a
    // space, and controls and direction marks are dropped. simplified() then collapses runs of
    // spaces and trims the ends: "My\tPhone\n" becomes "My Phone".
    QString out;
    out.reserve(qMin(name.size(), maxDeviceNameLength));
    for (const char32_t c : name.toUcs4()) {
        const QChar::Category category = QChar::category(c);
        // Line breaks and tabs part words; other controls go.
        if (QChar::isSpace(c))
            out += u' ';
        else if (category != QChar::Other_Control && !isDirectionControl(c))
            out += QString::fromUcs4(&c, 1);
    }
    out = out.simplified();
    // Truncation counts UTF-16 units. When the cut splits a surrogate pair, the lone high
    // surrogate is removed, and trimmed() drops a space left at the end.
    if (out.size() > maxDeviceNameLength) {
        out.truncate(maxDeviceNameLength);
        if (out.back().isHighSurrogate())
            out.chop(1);
        out = out.trimmed();
    }
    return out;
}

bool KeypadServer::isLoopbackEndpoint(const QHostAddress& address)
{
    if (address.isLoopback())
        return true;
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    // Also accepts any 127.x.y.z that toIPv4Address yields, including one given in IPv4-mapped
    // IPv6 form.
    return isV4 && (v4 >> 24) == 127;
}

// Returns the first problem as short text, or nullopt for a usable layout. It checks the grid size
// and that at least one regular page exists. Then, on each page, every key's slot must lie inside
// columns*rows, must not be slot 0 on a folder page, and must not be taken twice. For example, 3
// columns by 2 rows give slots 0 to 5, so a key at slot 6 fails.
std::optional<QString> KeypadServer::layoutProblem(const KeypadProfile& profile)
{
    if (profile.columns < KeypadProfile::minColumns || profile.columns > KeypadProfile::maxColumns)
        return QStringLiteral("%1 columns").arg(profile.columns);
    if (profile.rows < KeypadProfile::minRows || profile.rows > KeypadProfile::maxRows)
        return QStringLiteral("%1 rows").arg(profile.rows);
    if (profile.regularPages().isEmpty())
        return QStringLiteral("no regular page");
    const qint64 slots = profile.columns * profile.rows;
    for (const KeypadPage& page : profile.pages) {
        QSet<qint64> taken;
        for (const KeypadButton& key : page.buttons) {
            if (key.position < 0 || key.position >= slots)
                return QStringLiteral("a key at slot %1 of a %2-slot grid")
                    .arg(key.position)
                    .arg(slots);
            if (page.isFolder && key.position == 0)
                return QStringLiteral("a key on the back slot of a folder page");
            if (taken.contains(key.position))
                return QStringLiteral("two keys at slot %1 of one page").arg(key.position);
            taken.insert(key.position);
        }
    }
    return std::nullopt;
}

KeypadProfile KeypadServer::profileFor(const Session& session) const
{
    // Protocol 1 devices get the store's profile downgraded; version 2 and up get it unchanged.
    return session.protocolVersion < 2 ? m_store.profile().downgradedForProtocolV1()
                                       : m_store.profile();
}

KeypadCapabilities KeypadServer::capabilities() const
{
    // shell is always offered, and postEvents only while input can post; tick() rechecks this.
    KeypadCapabilities available = {KeypadCapability::shell};
    if (m_platform.input->canPost())
        available.insert(KeypadCapability::postEvents);
    return available;
}

MacWelcome KeypadServer::welcome() const
{
    return MacWelcome{macProtocolVersion, m_macID, m_macName, MacEdition::pro, capabilities()};
}

QList<ButtonState> KeypadServer::stateList(const QHash<QUuid, bool>& states)
{
    QList<ButtonState> list;
    list.reserve(states.size());
    // The order follows the hash and carries no meaning.
    for (auto it = states.cbegin(); it != states.cend(); ++it)
        list.append({it.key(), it.value()});
    return list;
}

void KeypadServer::sendToSessions(const KeypadMessage& message)
{
    // A send may end a connection and with it a session: walk a copy.
    const QList<Session> sessions = m_sessions;
    for (const Session& session : sessions)
        session.connection->send(message);
}

// ---- dispatch

void KeypadServer::handleMessage(const KeypadMessage& message, KeypadConnection* sender)
{
    // Only device messages get a branch. selectProfile takes no sender because its sendProfileList
    // goes to every protocol 2 session.
    std::visit(
        [&](const auto& payload) {
            using P = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<P, KeypadMessage::Trigger>) {
                trigger(payload.buttonID, false, sender);
            } else if constexpr (std::is_same_v<P, KeypadMessage::TriggerLongPress>) {
                trigger(payload.buttonID, true, sender);
            } else if constexpr (std::is_same_v<P, KeypadMessage::RequestIcons>) {
                requestIcons(payload.iconIDs, sender);
            } else if constexpr (std::is_same_v<P, KeypadMessage::UpdateProfile>) {
                updateProfile(payload.profile, sender);
            } else if constexpr (std::is_same_v<P, KeypadMessage::StoreImage>) {
                // The picture is stored whichever session sent it; a refusal is only logged, and
                // nothing goes back to the device.
                if (!KeyPictureStore::storeDevicePicture(payload.id, payload.png))
                    qCCritical(lcServer, "Rejected a picture from a device");
            } else if constexpr (std::is_same_v<P, KeypadMessage::SetEditing>) {
                setEditing(payload.isEditing, sender);
            } else if constexpr (std::is_same_v<P, KeypadMessage::SelectProfile>) {
                selectProfile(payload.choice);
            } else if constexpr (std::is_same_v<P, KeypadMessage::RequestApps>) {
                requestApps(sender);
            } else if constexpr (std::is_same_v<P, KeypadMessage::Ping>) {
                sender->send(KeypadMessage::Pong{});
            }
            // The desktop's own messages and a stray hello are ignored.
        },
        message.payload());
}

void KeypadServer::trigger(const QUuid& keyID, bool longPress, KeypadConnection* sender)
{
    // An unknown key identifier is ignored, and no result is sent.
    const std::optional<KeypadButton> key = m_store.profile().buttonByID(keyID);
    if (!key)
        return;
    const bool toggle = key->toggledFace.has_value();
    // Only keys with a toggledFace can be on; the state comes from the same computation that is
    // pushed to devices.
    const bool isOn = toggle && currentButtonStates().value(keyID, false);

    KeypadAction action = key->action;
    if (longPress) {
        // A long press on a key without a long-press action does nothing and sends no result.
        if (!key->longPressAction)
            return;
        action = *key->longPressAction;
    } else {
        // A key that is on runs its toggled face's action, not its own.
        if (isOn)
            action = key->toggledFace->action;
        // A key whose state nothing else knows flips before its action runs,
        // whatever the outcome.
        if (toggle && !hasDerivedState(key->action)) {
            // Derived keys (open app, mute, microphone) are not flipped here; their state is read
            // back from the system by pushButtonStates after the action.
            if (isOn)
                m_toggledOn.remove(keyID);
            else
                m_toggledOn.insert(keyID);
        }
    }

    const QPointer<KeypadConnection> weakSender(sender);
    // If the sender is gone by the time the callback runs, the result is dropped, but states and
    // audio are still refreshed for everyone.
    m_executor->execute(action, this, [this, keyID, weakSender](const Result<void>& result) {
        if (weakSender) {
            // Success answers with the key's identifier and true; failure also carries the error's
            // user text.
            weakSender->send(KeypadMessage::Result{
                result ? ActionResult{keyID, true, std::nullopt}
                       : ActionResult{keyID, false, result.error().userText()}});
            // The device waits for this answer: it leaves now, not after the
            // states and the volume below have been read.
            flush(*weakSender);
        }
        pushButtonStates(false);
        m_live->refreshAudio();
    });
}

void KeypadServer::flush(KeypadConnection& connection)
{
    // QSslSocket's own flush is needed to push its encrypted output, so the cast comes first. A
    // connection whose socket is gone flushes nothing.
    if (auto* tls = qobject_cast<QSslSocket*>(connection.socket()))
        tls->flush();
    else if (QTcpSocket* plain = connection.socket())
        plain->flush();
}

bool KeypadServer::hasDerivedState(const KeypadAction& action)
{
    // Marks the keys whose on state is read from the system rather than kept in m_toggledOn.
    // Open-app keys show whether the app runs, and mute and microphone keys show the audio state.
    if (action.get<KeypadAction::OpenApp>())
        return true;
    if (const auto* media = action.get<KeypadAction::Media>())
        return media->command == MediaCommand::toggleMute;
    if (const auto* system = action.get<KeypadAction::System>())
        return system->command == SystemCommand::toggleMicrophone;
    return false;
}

void KeypadServer::requestIcons(const QList<QString>& iconIDs, KeypadConnection* sender)
{
    // At most maxIconsPerRequest identifiers are served; the rest get no reply.
    const QList<QString> wanted = iconIDs.mid(0, maxIconsPerRequest);
    for (const QString& id : wanted) {
        // Live artwork is looked up first, then key pictures; an identifier that neither knows
        // gets no reply.
        std::optional<QByteArray> png = m_live->artwork(id);
        if (!png)
            png = m_pictures.iconPNGForID(id);
        if (png)
            sender->send(KeypadMessage::Icon{id, *png});
    }
}

void KeypadServer::updateProfile(const KeypadProfile& profile, KeypadConnection* sender)
{
    // Not null: handleMessage is reached only for connections that sessionOf finds.
    const Session* session = sessionOf(sender);
    const KeypadProfile& current = m_store.profile();
    // A protocol 1 device gets the downgraded form of such a profile, so its edits are refused. It
    // receives that form back, along with a failed result under a new random identifier.
    if (session->protocolVersion < 2 && current.usesWebOrRecentActions()) {
        sender->send(KeypadMessage::Profile{current.downgradedForProtocolV1()});
        sender->send(
            KeypadMessage::Result{{QUuid::createUuid(), false,
                                   tr("Update Vostrel on this device to edit this profile.")}});
        return;
    }
    // Checks run in order: layout, then profile identity, then size, then scripts. Every refusal
    // after the layout check sends the device the current profile again.
    if (const std::optional<QString> problem = layoutProblem(profile)) {
        // The grid limits are dropped without a word, as devices expect; the
        // broken layouts a device should never send are noted.
        const bool gridLimits =
            profile.columns < KeypadProfile::minColumns ||
            profile.columns > KeypadProfile::maxColumns || profile.rows < KeypadProfile::minRows ||
            profile.rows > KeypadProfile::maxRows || profile.regularPages().isEmpty();
        // Grid and page-count limits are dropped silently; only slot problems are logged.
        if (!gridLimits)
            qCCritical(lcServer, "Rejected a profile update with an invalid layout: %s",
                       qUtf8Printable(*problem));
        return;
    }
    // An update for a profile other than the active one is answered with the active profile, which
    // brings the device back in step.
    if (profile.id != current.id) {
        sender->send(KeypadMessage::Profile{profileFor(*session)});
        return;
    }
    if (!profile.fitsInOneMessage()) {
        // It could never be sent back to any device.
        qCCritical(lcServer, "Rejected a profile update too large to send to devices");
        sender->send(KeypadMessage::Profile{profileFor(*session)});
        return;
    }
    if (profile.addsOrChangesScripts(current)) {
        qCCritical(lcServer, "Rejected a profile update that adds or changes a script action");
        sender->send(KeypadMessage::Profile{profileFor(*session)});
        return;
    }
    // The device's copy never changes the app binding: appBundleID is kept from the current
    // profile.
    KeypadProfile accepted = profile;
    accepted.appBundleID = current.appBundleID;
    m_store.applyProfile(accepted);
}

void KeypadServer::selectProfile(const ProfileChoice& choice)
{
    switch (choice.kind()) {
    case ProfileChoice::Kind::automatic:
        m_store.setFollowsFrontmostApp(true);
        break;
    case ProfileChoice::Kind::defaultProfile:
        m_store.setFollowsFrontmostApp(false);
        m_store.activateProfile(std::nullopt);
        break;
    case ProfileChoice::Kind::app:
        m_store.setFollowsFrontmostApp(false);
        m_store.activateProfile(choice.get<ProfileChoice::App>()->bundleID);
        break;
    }
    // Sent to every protocol 2 session, so all devices see the new choice.
    sendProfileList();
}

void KeypadServer::setEditing(bool editing, KeypadConnection* sender)
{
    // Duplicates collapse in the set. Following the frontmost app resumes only when the last
    // editing device stops or disconnects.
    if (editing) {
        m_editingDevices.insert(sender);
    } else if (m_editingDevices.remove(sender)) {
        followFrontmostApp();
    }
}

void KeypadServer::requestApps(KeypadConnection* sender)
{
    const QPointer<KeypadConnection> weak(sender);
    // The server is the context, so the answer is dropped if the server goes; the weak pointer
    // drops it if only the connection went.
    installedApps(*m_platform.workspace, this, [weak](const QList<AppInfo>& apps) {
        if (weak)
            weak->send(KeypadMessage::Apps{apps});
    });
}

// ---- pushes

QHash<QUuid, bool> KeypadServer::currentButtonStates() const
{
    // Built from scratch on each call. Open-app keys come from the running apps, mute keys from
    // output and microphone keys from input. Other toggle keys come from m_toggledOn, and keys of
    // none of these kinds are left out.
    const QStringList runningList = m_platform.workspace->runningApplications();
    const QSet<QString> running(runningList.cbegin(), runningList.cend());
    // A mute state that cannot be read counts as off.
    const bool inputMuted = m_audio->isMuted(true).value_or(false);
    const bool outputMuted = m_audio->isMuted(false).value_or(false);
    QHash<QUuid, bool> states;
    for (const KeypadPage& page : m_store.profile().pages) {
        for (const KeypadButton& key : page.buttons) {
            const KeypadAction& action = key.action;
            const auto* media = action.get<KeypadAction::Media>();
            const auto* system = action.get<KeypadAction::System>();
            if (const auto* app = action.get<KeypadAction::OpenApp>())
                states.insert(key.id, running.contains(app->bundleID));
            else if (media && media->command == MediaCommand::toggleMute)
                states.insert(key.id, outputMuted);
            else if (system && system->command == SystemCommand::toggleMicrophone)
                states.insert(key.id, inputMuted);
            else if (key.toggledFace)
                states.insert(key.id, m_toggledOn.contains(key.id));
        }
    }
    return states;
}

void KeypadServer::pushButtonStates(bool force)
{
    const QHash<QUuid, bool> states = currentButtonStates();
    // Unless forced, an unchanged map sends nothing.
    if (!force && states == m_lastStates)
        return;
    // Updated even with no sessions, so the next comparison is against what was last computed.
    m_lastStates = states;
    if (!m_sessions.isEmpty())
        sendToSessions(KeypadMessage::ButtonStates{stateList(states)});
}

void KeypadServer::broadcastLive(const LiveState& state)
{
    sendToSessions(KeypadMessage::Live{state});
}

void KeypadServer::broadcastArtwork(const QString& id, const QByteArray& png)
{
    sendToSessions(KeypadMessage::Icon{id, png});
}

void KeypadServer::recentFoldersChanged(const QList<RecentFolder>& folders)
{
    LiveState state = m_live->state();
    // Folders are present only while the tracker has an app; otherwise the field is absent.
    state.recentFolders = m_recent->bundleID() ? std::optional(folders) : std::nullopt;
    // Present only as true: devices never see false.
    state.recentFoldersNeedAccess =
        state.recentFolders && m_recent->needsAccess() ? std::optional(true) : std::nullopt;
    m_live->applyState(state);
}

void KeypadServer::applyProfileLiveSettings()
{
    const KeypadProfile& profile = m_store.profile();
    // True when any key on any page shows now-playing content.
    bool wantsNowPlaying = false;
    for (const KeypadPage& page : profile.pages) {
        for (const KeypadButton& key : page.buttons)
            wantsNowPlaying = wantsNowPlaying || key.live == LiveContent::nowPlaying;
    }
    const bool wanted = m_live->wantsNowPlaying();
    m_live->setWantsNowPlaying(wantsNowPlaying);
    // Primed only when now-playing goes from not wanted to wanted.
    if (wantsNowPlaying && !wanted)
        m_live->primeNowPlaying();
    // The tracker follows the profile's app only when the profile uses recent folders.
    m_recent->setBundleID(profile.usesRecentFolders() ? profile.appBundleID : std::nullopt);
}

void KeypadServer::profileChanged()
{
    applyProfileLiveSettings();
    // A copy, since a send may end a connection and remove its session.
    const QList<Session> sessions = m_sessions;
    for (const Session& session : sessions) {
        session.connection->send(KeypadMessage::Profile{profileFor(session)});
        // Devices show the new profile now, not after the states are read.
        flush(*session.connection);
    }
    // Forced, so devices get the states right after the new profile even when the map is
    // unchanged.
    pushButtonStates(true);
    sendProfileList();
}

void KeypadServer::profileListChanged()
{
    sendProfileList();
    // A changed list can change which profile the frontmost app maps to, so following is evaluated
    // again.
    followFrontmostApp();
}

void KeypadServer::sendProfileList()
{
    const ProfileList list = m_store.profileList();
    const QList<Session> sessions = m_sessions;
    for (const Session& session : sessions) {
        if (session.protocolVersion >= 2)
            session.connection->send(KeypadMessage::Profiles{list});
    }
}

// ---- the desktop's apps and the tick

void KeypadServer::observeWorkspace()
{
    WorkspaceEvents& events = m_platform.workspace->events();
    // Activations are debounced through scheduleFollow, while launches and terminations update
    // open-app key states at once.
    connect(&events, &WorkspaceEvents::applicationActivated, this, &KeypadServer::scheduleFollow);
    // Applies the current frontmost app once, before any activation arrives.
    followFrontmostApp();
    connect(&events, &WorkspaceEvents::applicationLaunched, this,
            [this] { pushButtonStates(false); });
    connect(&events, &WorkspaceEvents::applicationTerminated, this,
            [this] { pushButtonStates(false); });
    // The tick runs repeatedly from here on; the timer is not single-shot.
    m_stateTimer.start(m_platform.timings.tick);
}

void KeypadServer::scheduleFollow()
{
    // A burst of activations follows only the last one.
    m_followTimer.start(m_platform.timings.followDelay);
}

void KeypadServer::followFrontmostApp()
{
    m_followTimer.stop();
    // Nothing switches while the store does not follow the frontmost app, or while any device is
    // editing, so an edit is not swapped out beneath it.
    if (!m_store.followsFrontmostApp() || !m_editingDevices.isEmpty())
        return;
    const std::optional<FrontmostApplication> front = m_platform.workspace->frontmostApplication();
    if (!front || !front->bundleID)
        return;
    // This program's own windows leave the profile as it is.
    if (front->processID == QCoreApplication::applicationPid())
        return;
    // The frontmost app's bundle identifier goes to the store, which chooses the profile for it.
    m_store.activateProfile(*front->bundleID);
}

void KeypadServer::tick()
{
    // The frontmost document is recorded on every tick, even with no session; the rest runs only
    // while devices are connected.
    m_recent->recordFrontmostDocument();
    if (m_sessions.isEmpty())
        return;
    pushButtonStates(false);
    m_live->refreshAudio();
    const KeypadCapabilities now = capabilities();
    // A welcome is resent only when capabilities change, for example when posting events becomes
    // allowed.
    if (now != m_lastCapabilities) {
        m_lastCapabilities = now;
        resendWelcome();
    }
}

void KeypadServer::resendWelcome()
{
    sendToSessions(KeypadMessage::Welcome{welcome()});
}

} // namespace vostrel
