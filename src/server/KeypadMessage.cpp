/*
 * Converts KeypadMessage to and from its JSON form. fromJson lets readTagged map the single
 * member's name to a KeypadMessageKind and hand over that member's value as an object reader; the
 * switch then builds the matching payload. toJson visits the payload variant, builds the inner
 * object and wraps it under rawValue(kind()). Payloads that are one value sit under the member
 * named by unlabelled, and the paired id/png cases use named members. decode and encode move
 * between that JSON and UTF-8 bytes.
 */
#include "server/KeypadMessage.h"

#include "model/TaggedJson.h"

using namespace Qt::StringLiterals;

namespace vostrel {

namespace {

// The member name under which a one-value payload is stored; fromJson and toJson both use it, so
// the two directions stay in step.
const QLatin1StringView unlabelled("_0");

template <typename T>
QJsonArray writeArray(const QList<T>& values)
{
    QJsonArray out;
    for (const T& v : values)
        out.append(v.toJson());
    return out;
}

// Turns a per-element reader into a reader for a whole JSON array, so p.required can take it like
// any fromJson. For example, arrayOf(string) reads a list of strings.
template <typename F>
auto arrayOf(F read)
{
    return [read](const JsonReader& r) { return readArray(r, read); };
}

QJsonObject single(const QJsonValue& value)
{
    return {{QString(unlabelled), value}};
}

QJsonObject picture(const QString& id, const QByteArray& png)
{
    return {{u"id"_s, id}, {u"png"_s, json::base64(png)}};
}

} // namespace

bool isSentByDevice(KeypadMessageKind kind)
{
    // Rests on declaration order: every device case is declared up to and including ping, and
    // every desktop case after it. A new case declared on the wrong side gets the wrong answer.
    return kind <= KeypadMessageKind::ping;
}

KeypadMessage KeypadMessage::fromJson(const JsonReader& reader)
{
    return readTagged<KeypadMessageKind>(
        reader, [](KeypadMessageKind kind, const JsonObjectReader& p) -> KeypadMessage {
            const auto string = [](const JsonReader& r) { return r.string(); };
            switch (kind) {
            case KeypadMessageKind::hello:
                return Hello{p.required(unlabelled, DeviceHello::fromJson)};
            case KeypadMessageKind::trigger:
                return Trigger{p.uuid("buttonID"_L1)};
            case KeypadMessageKind::triggerLongPress:
                return TriggerLongPress{p.uuid("buttonID"_L1)};
            case KeypadMessageKind::requestIcons:
                return RequestIcons{p.required(unlabelled, arrayOf(string))};
            case KeypadMessageKind::requestApps:
                return RequestApps{};
            case KeypadMessageKind::updateProfile:
                return UpdateProfile{p.required(unlabelled, KeypadProfile::fromJson)};
            case KeypadMessageKind::storeImage:
                // The picture travels as base64 text under "png" and is turned back into bytes
                // here; picture() writes the same id/png pair for StoreImage and Icon.
                return StoreImage{p.string("id"_L1), p.base64("png"_L1)};
            case KeypadMessageKind::setEditing:
                return SetEditing{p.boolean(unlabelled)};
            case KeypadMessageKind::selectProfile:
                return SelectProfile{p.required(unlabelled, ProfileChoice::fromJson)};
            case KeypadMessageKind::ping:
                return Ping{};
            case KeypadMessageKind::welcome:
                return Welcome{p.required(unlabelled, MacWelcome::fromJson)};
            case KeypadMessageKind::pairingGranted:
                return PairingGranted{p.required(unlabelled, PairingGrant::fromJson)};
            case KeypadMessageKind::profile:
                return Profile{p.required(unlabelled, KeypadProfile::fromJson)};
            case KeypadMessageKind::icon:
                return Icon{p.string("id"_L1), p.base64("png"_L1)};
            case KeypadMessageKind::buttonStates:
                return ButtonStates{p.required(unlabelled, arrayOf(ButtonState::fromJson))};
            case KeypadMessageKind::actionResult:
                return Result{p.required(unlabelled, ActionResult::fromJson)};
            case KeypadMessageKind::apps:
                return Apps{p.required(unlabelled, arrayOf(AppInfo::fromJson))};
            case KeypadMessageKind::live:
                return Live{p.required(unlabelled, LiveState::fromJson)};
            case KeypadMessageKind::profileList:
                return Profiles{p.required(unlabelled, ProfileList::fromJson)};
            case KeypadMessageKind::pong:
                return Pong{};
            }
            // Every enumerator returns above, so control reaching this point is marked impossible.
            Q_UNREACHABLE();
        });
}

QJsonObject KeypadMessage::toJson() const
{
    const QJsonObject payload = std::visit(
        [](const auto& m) -> QJsonObject {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, Hello>) {
                return single(m.hello.toJson());
            } else if constexpr (std::is_same_v<M, Trigger> ||
                                 std::is_same_v<M, TriggerLongPress>) {
                // Trigger and TriggerLongPress write the same shape, so only the outer member name
                // tells them apart.
                return {{u"buttonID"_s, json::uuid(m.buttonID)}};
            } else if constexpr (std::is_same_v<M, RequestIcons>) {
                return single(QJsonArray::fromStringList(m.iconIDs));
            } else if constexpr (std::is_same_v<M, UpdateProfile> || std::is_same_v<M, Profile>) {
                return single(m.profile.toJson());
            } else if constexpr (std::is_same_v<M, StoreImage> || std::is_same_v<M, Icon>) {
                return picture(m.id, m.png);
            } else if constexpr (std::is_same_v<M, SetEditing>) {
                return single(m.isEditing);
            } else if constexpr (std::is_same_v<M, SelectProfile>) {
                return single(m.choice.toJson());
            } else if constexpr (std::is_same_v<M, Welcome>) {
                return single(m.welcome.toJson());
            } else if constexpr (std::is_same_v<M, PairingGranted>) {
                return single(m.grant.toJson());
            } else if constexpr (std::is_same_v<M, ButtonStates>) {
                return single(writeArray(m.states));
            } else if constexpr (std::is_same_v<M, Result>) {
                return single(m.result.toJson());
            } else if constexpr (std::is_same_v<M, Apps>) {
                return single(writeArray(m.apps));
            } else if constexpr (std::is_same_v<M, Live>) {
                return single(m.state.toJson());
            } else if constexpr (std::is_same_v<M, Profiles>) {
                return single(m.list.toJson());
            } else {
                // Checks at compile time that only the three empty cases fall through to here. A
                // new payload type without its own branch stops the build.
                static_assert(std::is_same_v<M, RequestApps> || std::is_same_v<M, Ping> ||
                              std::is_same_v<M, Pong>);
                return {};
            }
        },
        m_payload);
    // The outer name comes from the variant index, so it always matches the payload actually held.
    // For example, a Ping is written as {"ping": {}}.
    return {{rawValue(kind()), payload}};
}

KeypadMessage KeypadMessage::decode(const QByteArray& document)
{
    return decodeDocument<KeypadMessage>(document);
}

QByteArray KeypadMessage::encode() const
{
    return encodeDocument(*this, JsonFormat::compact);
}

} // namespace vostrel
