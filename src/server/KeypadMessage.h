#pragma once

// Everything the desktop and a device say to each other: one KeypadMessage per
// frame, written as a JSON object with exactly one member named after the case.

#include "model/KeypadProfile.h"
#include "model/ProfileList.h"
#include "server/ActionResult.h"
#include "server/AppInfo.h"
#include "server/ButtonState.h"
#include "server/DeviceHello.h"
#include "server/LiveState.h"
#include "server/MacWelcome.h"
#include "server/PairingGrant.h"
#include "server/ProfileChoice.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <type_traits>
#include <variant>

namespace vostrel {

// The cases of KeypadMessage, in declaration order: ten sent by devices, then
// ten sent by the desktop.
enum class KeypadMessageKind
{
    hello,
    trigger,
    triggerLongPress,
    requestIcons,
    requestApps,
    updateProfile,
    storeImage,
    setEditing,
    selectProfile,
    ping,
    welcome,
    pairingGranted,
    profile,
    icon,
    buttonStates,
    actionResult,
    apps,
    live,
    profileList,
    pong,
};

template <>
struct RawEnumTraits<KeypadMessageKind>
{
    static constexpr std::array<std::string_view, 20> rawValues = {
        "hello",         "trigger",       "triggerLongPress", "requestIcons",
        "requestApps",   "updateProfile", "storeImage",       "setEditing",
        "selectProfile", "ping",          "welcome",          "pairingGranted",
        "profile",       "icon",          "buttonStates",     "actionResult",
        "apps",          "live",          "profileList",      "pong"};
};

// True for the ten cases a device sends.
bool isSentByDevice(KeypadMessageKind kind);

// Messages have no equality of their own; compare their encodings.
class KeypadMessage
{
public:
    // ---- sent by a device
    struct Hello
    {
        DeviceHello hello;
    };
    struct Trigger
    {
        QUuid buttonID;
    };
    struct TriggerLongPress
    {
        QUuid buttonID;
    };
    // Icon identifiers whose pictures the device wants.
    struct RequestIcons
    {
        QList<QString> iconIDs;
    };
    struct RequestApps
    {};
    struct UpdateProfile
    {
        KeypadProfile profile;
    };
    struct StoreImage
    {
        QString id;
        QByteArray png;
    };
    struct SetEditing
    {
        bool isEditing = false;
    };
    struct SelectProfile
    {
        ProfileChoice choice;
    };
    struct Ping
    {};

    // ---- sent by the desktop
    struct Welcome
    {
        MacWelcome welcome;
    };
    struct PairingGranted
    {
        PairingGrant grant;
    };
    struct Profile
    {
        KeypadProfile profile;
    };
    struct Icon
    {
        QString id;
        QByteArray png;
    };
    struct ButtonStates
    {
        QList<ButtonState> states;
    };
    // The actionResult case.
    struct Result
    {
        ActionResult result;
    };
    struct Apps
    {
        QList<AppInfo> apps;
    };
    struct Live
    {
        LiveState state;
    };
    // The profileList case.
    struct Profiles
    {
        ProfileList list;
    };
    struct Pong
    {};

    // Alternatives in case order: the index of an alternative is its KeypadMessageKind.
    using Payload =
        std::variant<Hello, Trigger, TriggerLongPress, RequestIcons, RequestApps, UpdateProfile,
                     StoreImage, SetEditing, SelectProfile, Ping, Welcome, PairingGranted, Profile,
                     Icon, ButtonStates, Result, Apps, Live, Profiles, Pong>;

    template <typename P>
    requires(!std::is_same_v<std::remove_cvref_t<P>, KeypadMessage> &&
             std::is_constructible_v<Payload, P&&>) KeypadMessage(P&& payload)
        : m_payload(std::forward<P>(payload))
    {}

    KeypadMessageKind kind() const { return KeypadMessageKind(m_payload.index()); }
    const Payload& payload() const { return m_payload; }
    template <typename P>
    const P* get() const
    {
        return std::get_if<P>(&m_payload);
    }
    template <typename P>
    bool is() const
    {
        return std::holds_alternative<P>(m_payload);
    }

    static KeypadMessage fromJson(const JsonReader& reader);
    // Throws EncodingError for a floating-point value JSON cannot hold.
    QJsonObject toJson() const;

    // One JSON document in UTF-8; throws DecodingError.
    static KeypadMessage decode(const QByteArray& document);
    // Compact JSON in UTF-8; throws EncodingError.
    QByteArray encode() const;

private:
    Payload m_payload;
};

} // namespace vostrel
