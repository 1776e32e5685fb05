/*
 * Gives keypad actions their translated titles, default symbol names, required capabilities and a
 * flattened list of macro steps. It also reads and writes actions as JSON and hashes them. Each
 * action is written as an object with one member, keyed by the raw value of its kind, whose value
 * holds that kind's payload. Single-value payloads sit under "_0", and the others use named
 * members. Reading goes through readTagged and readPayload, and macro depth is counted so nesting
 * beyond maxMacroNesting is rejected. The hashes cover the variant index and every payload field,
 * so they line up with operator==, which compares whole payloads.
 */
#include "model/KeypadAction.h"

#include "model/Hasher.h"
#include "model/TaggedJson.h"

#include <QCoreApplication>

namespace vostrel {

namespace {

QString translated(const char* text)
{
    // The context "Vostrel" must match the one in the QT_TRANSLATE_NOOP marks below. Otherwise the
    // marked strings would not be found at run time.
    return QCoreApplication::translate("Vostrel", text);
}

// This table is indexed by the KeypadActionKind value, so its entries must stay in the
// enumeration's order.
const char* const kindTitles[] = {
    QT_TRANSLATE_NOOP("Vostrel", "Open App"),
    QT_TRANSLATE_NOOP("Vostrel", "Open Website"),
    QT_TRANSLATE_NOOP("Vostrel", "Open File"),
    QT_TRANSLATE_NOOP("Vostrel", "Run Shortcut"),
    QT_TRANSLATE_NOOP("Vostrel", "Keyboard Shortcut"),
    QT_TRANSLATE_NOOP("Vostrel", "Type Text"),
    QT_TRANSLATE_NOOP("Vostrel", "Media"),
    QT_TRANSLATE_NOOP("Vostrel", "System"),
    QT_TRANSLATE_NOOP("Vostrel", "Macro"),
    QT_TRANSLATE_NOOP("Vostrel", "Go to Page"),
    QT_TRANSLATE_NOOP("Vostrel", "Folder"),
    QT_TRANSLATE_NOOP("Vostrel", "AppleScript"),
    QT_TRANSLATE_NOOP("Vostrel", "Shell Command"),
    QT_TRANSLATE_NOOP("Vostrel", "Web Request"),
    QT_TRANSLATE_NOOP("Vostrel", "Recent Folder"),
};

// Indexed by MediaCommand, like mediaSymbols. Both must follow that enumeration's order.
const char* const mediaTitles[] = {
    QT_TRANSLATE_NOOP("Vostrel", "Play/Pause"),     QT_TRANSLATE_NOOP("Vostrel", "Next Track"),
    QT_TRANSLATE_NOOP("Vostrel", "Previous Track"), QT_TRANSLATE_NOOP("Vostrel", "Volume Up"),
    QT_TRANSLATE_NOOP("Vostrel", "Volume Down"),    QT_TRANSLATE_NOOP("Vostrel", "Mute Output"),
};

// Indexed by SystemCommand, like systemSymbols. Both must follow that enumeration's order.
const char* const systemTitles[] = {
    QT_TRANSLATE_NOOP("Vostrel", "Mute Microphone"), QT_TRANSLATE_NOOP("Vostrel", "Lock Screen"),
    QT_TRANSLATE_NOOP("Vostrel", "Display Sleep"),   QT_TRANSLATE_NOOP("Vostrel", "Screenshot"),
    QT_TRANSLATE_NOOP("Vostrel", "Mission Control"), QT_TRANSLATE_NOOP("Vostrel", "Show Desktop"),
};

const char* const mediaSymbols[] = {
    "playpause.fill",    "forward.fill",       "backward.fill",
    "speaker.plus.fill", "speaker.minus.fill", "speaker.slash.fill",
};

const char* const systemSymbols[] = {
    "mic.slash.fill",    "lock.fill",         "moon.fill",
    "camera.viewfinder", "rectangle.3.group", "menubar.dock.rectangle",
};

// Cases whose symbol does not depend on the payload, in case order; media and
// system are looked up by command.
const char* const kindSymbols[] = {
    "app.dashed",
    "globe",
    "doc",
    "square.2.layers.3d",
    "command",
    "text.cursor",
    nullptr,
    nullptr,
    "list.bullet.rectangle",
    "rectangle.stack",
    "folder.fill",
    "applescript",
    "apple.terminal",
    "network",
    "folder.fill",
};

// Hotkey and TypeText need postEvents, as do the lockScreen and showDesktop system commands.
// sleepDisplay needs shell, and other system commands need nothing. AppleScript and ShellCommand
// need shell, and the remaining kinds add nothing. Macros contribute the capabilities of all their
// steps, at any depth.
void collectCapabilities(const KeypadAction& action, KeypadCapabilities& out)
{
    std::visit(
        [&out](const auto& p) {
            using P = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<P, KeypadAction::Hotkey> ||
                          std::is_same_v<P, KeypadAction::TypeText>) {
                out.insert(KeypadCapability::postEvents);
            } else if constexpr (std::is_same_v<P, KeypadAction::System>) {
                if (p.command == SystemCommand::lockScreen ||
                    p.command == SystemCommand::showDesktop)
                    out.insert(KeypadCapability::postEvents);
                else if (p.command == SystemCommand::sleepDisplay)
                    out.insert(KeypadCapability::shell);
            } else if constexpr (std::is_same_v<P, KeypadAction::AppleScript> ||
                                 std::is_same_v<P, KeypadAction::ShellCommand>) {
                out.insert(KeypadCapability::shell);
            } else if constexpr (std::is_same_v<P, KeypadAction::Macro>) {
                for (const MacroStep& step : p.steps)
                    collectCapabilities(step.action, out);
            }
        },
        action.payload());
}

// Pre-order flattening: each macro is listed before its steps. For example, Macro[A, Macro[B]]
// gives outer, A, inner, B.
void collectExpansion(const KeypadAction& action, QList<KeypadAction>& out)
{
    out.append(action);
    if (const auto* macro = action.get<KeypadAction::Macro>()) {
        for (const MacroStep& step : macro->steps)
            collectExpansion(step.action, out);
    }
}

} // namespace

QString title(KeypadActionKind kind)
{
    // The kind's numeric value indexes kindTitles directly, with no translation lookup by name.
    return translated(kindTitles[std::size_t(kind)]);
}

QString title(MediaCommand command)
{
    return translated(mediaTitles[std::size_t(command)]);
}

QString title(SystemCommand command)
{
    return translated(systemTitles[std::size_t(command)]);
}

QString KeypadHotkey::Modifiers::glyphs() const
{
    // The glyphs are emitted in a fixed order (control, option, shift, command), followed by the
    // letters fn. The order does not depend on how the bits are laid out.
    QString out;
    if (contains(control))
        out += QChar(0x2303);
    if (contains(option))
        out += QChar(0x2325);
    if (contains(shift))
        out += QChar(0x21E7);
    if (contains(command))
        out += QChar(0x2318);
    if (contains(function))
        out += QStringLiteral("fn");
    return out;
}

bool KeypadAction::operator==(const KeypadAction& other) const
{
    // Comparing the variants compares the kind and every field of the payload.
    return m_payload == other.m_payload;
}

QString KeypadAction::defaultSymbolName() const
{
    // Media and System are resolved by command before the kind table is consulted. The null
    // entries of kindSymbols are therefore never read.
    if (const auto* media = get<Media>())
        return QString::fromLatin1(mediaSymbols[std::size_t(media->command)]);
    if (const auto* system = get<System>())
        return QString::fromLatin1(systemSymbols[std::size_t(system->command)]);
    // The variant index is used as the case position in kindSymbols.
    return QString::fromLatin1(kindSymbols[m_payload.index()]);
}

KeypadCapabilities KeypadAction::requiredCapabilities() const
{
    KeypadCapabilities out;
    collectCapabilities(*this, out);
    return out;
}

QList<KeypadAction> KeypadAction::expanded() const
{
    QList<KeypadAction> out;
    collectExpansion(*this, out);
    return out;
}

// ---- JSON ------------------------------------------------------------------

struct KeypadActionCodec
{
    static KeypadHotkey readHotkey(const JsonReader& reader)
    {
        const JsonObjectReader o(reader.value(), reader.path());
        KeypadHotkey hotkey;
        // A key code outside the quint16 range fails the read through the range check in
        // integer<T>().
        hotkey.keyCode = o.integer<quint16>(QLatin1StringView("keyCode"));
        hotkey.modifiers =
            KeypadHotkey::Modifiers(o.integer<qint64>(QLatin1StringView("modifiers")));
        hotkey.display = o.string(QLatin1StringView("display"));
        return hotkey;
    }

    static QJsonObject writeHotkey(const KeypadHotkey& hotkey)
    {
        return QJsonObject{
            {QStringLiteral("keyCode"), int(hotkey.keyCode)},
            {QStringLiteral("modifiers"), QJsonValue(hotkey.modifiers.rawValue())},
            {QStringLiteral("display"), hotkey.display},
        };
    }

    static WebRequest readWebRequest(const JsonReader& reader)
    {
        const JsonObjectReader o(reader.value(), reader.path());
        WebRequest request;
        request.url = o.string(QLatin1StringView("url"));
        // The method is stored by its raw value, read through readRawEnum.
        request.method = o.required(QLatin1StringView("method"), readRawEnum<WebRequest::Method>);
        // The headers array is required, but it may be empty. Every header in it must have an id,
        // a name and a value.
        request.headers = o.required(QLatin1StringView("headers"), [](const JsonReader& r) {
            return readArray(r, [](const JsonReader& e) {
                const JsonObjectReader h(e.value(), e.path());
                WebRequest::Header header;
                header.id = h.uuid(QLatin1StringView("id"));
                header.name = h.string(QLatin1StringView("name"));
                header.value = h.string(QLatin1StringView("value"));
                return header;
            });
        });
        // The body is a required string, so an empty body is still written and read as "".
        request.body = o.string(QLatin1StringView("body"));
        return request;
    }

    static QJsonObject writeWebRequest(const WebRequest& request)
    {
        QJsonArray headers;
        for (const WebRequest::Header& h : request.headers) {
            headers.append(QJsonObject{
                {QStringLiteral("id"), json::uuid(h.id)},
                {QStringLiteral("name"), h.name},
                {QStringLiteral("value"), h.value},
            });
        }
        return QJsonObject{
            {QStringLiteral("url"), request.url},
            {QStringLiteral("method"), writeRawEnum(request.method)},
            {QStringLiteral("headers"), headers},
            {QStringLiteral("body"), request.body},
        };
    }

    static KeypadAction read(const JsonReader& reader, int macroDepth)
    {
        // The kind and the payload object come from readTagged. macroDepth is threaded through
        // unchanged except by the macro case.
        return readTagged<KeypadActionKind>(
            reader, [&reader, macroDepth](KeypadActionKind kind, const JsonObjectReader& p) {
                return readPayload(reader, kind, p, macroDepth);
            });
    }

    static KeypadAction readPayload(const JsonReader& reader, KeypadActionKind kind,
                                    const JsonObjectReader& p, int macroDepth)
    {
        // Payloads holding a single value keep it under the member "_0", mirroring single() in
        // write.
        const QLatin1StringView unlabelled("_0");
        switch (kind) {
        case KeypadActionKind::openApp:
            return OpenAppFrom(p);
        case KeypadActionKind::openURL:
            return KeypadAction::OpenURL{p.string(unlabelled)};
        case KeypadActionKind::openFile:
            return KeypadAction::OpenFile{p.string(QLatin1StringView("path")),
                                          p.optionalBase64(QLatin1StringView("bookmark"))};
        case KeypadActionKind::runShortcut:
            return KeypadAction::RunShortcut{p.string(QLatin1StringView("name"))};
        case KeypadActionKind::hotkey:
            return KeypadAction::Hotkey{p.required(unlabelled, readHotkey)};
        case KeypadActionKind::typeText:
            return KeypadAction::TypeText{p.string(unlabelled)};
        case KeypadActionKind::media:
            return KeypadAction::Media{p.required(unlabelled, readRawEnum<MediaCommand>)};
        case KeypadActionKind::system:
            return KeypadAction::System{p.required(unlabelled, readRawEnum<SystemCommand>)};
        case KeypadActionKind::macro:
            // Only the macro case raises the depth. A top-level macro is read at depth 1, because
            // fromJson starts at 0.
            return readMacro(reader, p, macroDepth + 1);
        case KeypadActionKind::goToPage:
            return KeypadAction::GoToPage{p.uuid(unlabelled)};
        case KeypadActionKind::openFolder:
            return KeypadAction::OpenFolder{p.uuid(unlabelled)};
        case KeypadActionKind::appleScript:
            return KeypadAction::AppleScript{p.string(unlabelled)};
        case KeypadActionKind::shellCommand:
            return KeypadAction::ShellCommand{p.string(unlabelled)};
        case KeypadActionKind::webRequest:
            return KeypadAction::Request{p.required(unlabelled, readWebRequest)};
        case KeypadActionKind::recentFolder:
            return KeypadAction::RecentFolder{p.integer<qint64>(QLatin1StringView("index")),
                                              p.boolean(QLatin1StringView("revealFile"))};
        }
        // Every KeypadActionKind case returns above.
        Q_UNREACHABLE();
    }

    static KeypadAction OpenAppFrom(const JsonObjectReader& p)
    {
        return KeypadAction::OpenApp{p.string(QLatin1StringView("bundleID")),
                                     p.string(QLatin1StringView("name"))};
    }

    static KeypadAction readMacro(const JsonReader& reader, const JsonObjectReader& p, int depth)
    {
        // With maxMacroNesting = N, macros nested N deep are accepted and the next level fails.
        // The error carries the path of the offending macro action.
        if (depth > KeypadAction::maxMacroNesting)
            reader.fail(DecodingError::Kind::dataCorrupted,
                        QStringLiteral("macros are nested deeper than %1 levels")
                            .arg(KeypadAction::maxMacroNesting));
        KeypadAction::Macro macro;
        macro.steps = p.required(QLatin1StringView("_0"), [depth](const JsonReader& r) {
            return readArray(r, [depth](const JsonReader& e) {
                const JsonObjectReader s(e.value(), e.path());
                MacroStep step;
                step.id = s.uuid(QLatin1StringView("id"));
                step.action = s.required(QLatin1StringView("action"),
                                         [depth](const JsonReader& a) { return read(a, depth); });
                // The delay is required and read as any JSON number.
                step.delay = s.number(QLatin1StringView("delay"));
                return step;
            });
        });
        return macro;
    }

    static QJsonObject write(const KeypadAction& action)
    {
        // Wraps one value under "_0", the member readPayload reads for unlabelled payloads.
        const auto single = [](const QJsonValue& v) {
            return QJsonObject{{QStringLiteral("_0"), v}};
        };
        const QJsonObject payload = std::visit(
            [&single](const auto& p) -> QJsonObject {
                using P = std::decay_t<decltype(p)>;
                if constexpr (std::is_same_v<P, KeypadAction::OpenApp>) {
                    return {{QStringLiteral("bundleID"), p.bundleID},
                            {QStringLiteral("name"), p.name}};
                } else if constexpr (std::is_same_v<P, KeypadAction::OpenURL>) {
                    return single(p.url);
                } else if constexpr (std::is_same_v<P, KeypadAction::OpenFile>) {
                    QJsonObject o{{QStringLiteral("path"), p.path}};
                    // An absent bookmark is left out rather than written as null. optionalBase64
                    // reads both the same way.
                    if (p.bookmark)
                        o.insert(QStringLiteral("bookmark"), json::base64(*p.bookmark));
                    return o;
                } else if constexpr (std::is_same_v<P, KeypadAction::RunShortcut>) {
                    return {{QStringLiteral("name"), p.name}};
                } else if constexpr (std::is_same_v<P, KeypadAction::Hotkey>) {
                    return single(writeHotkey(p.hotkey));
                } else if constexpr (std::is_same_v<P, KeypadAction::TypeText>) {
                    return single(p.text);
                } else if constexpr (std::is_same_v<P, KeypadAction::Media> ||
                                     std::is_same_v<P, KeypadAction::System>) {
                    return single(writeRawEnum(p.command));
                } else if constexpr (std::is_same_v<P, KeypadAction::Macro>) {
                    QJsonArray steps;
                    for (const MacroStep& step : p.steps) {
                        steps.append(QJsonObject{
                            {QStringLiteral("id"), json::uuid(step.id)},
                            {QStringLiteral("action"), write(step.action)},
                            {QStringLiteral("delay"), json::number(step.delay)},
                        });
                    }
                    return single(steps);
                } else if constexpr (std::is_same_v<P, KeypadAction::GoToPage> ||
                                     std::is_same_v<P, KeypadAction::OpenFolder>) {
                    // GoToPage and OpenFolder share this branch because both keep their target in
                    // pageID.
                    return single(json::uuid(p.pageID));
                } else if constexpr (std::is_same_v<P, KeypadAction::AppleScript>) {
                    return single(p.source);
                } else if constexpr (std::is_same_v<P, KeypadAction::ShellCommand>) {
                    return single(p.command);
                } else if constexpr (std::is_same_v<P, KeypadAction::Request>) {
                    return single(writeWebRequest(p.request));
                } else {
                    // Any new payload alternative without its own branch stops compilation here.
                    static_assert(std::is_same_v<P, KeypadAction::RecentFolder>);
                    return {{QStringLiteral("index"), QJsonValue(p.index)},
                            {QStringLiteral("revealFile"), p.revealFile}};
                }
            },
            action.payload());
        // The outer object has a single member, named by the kind's raw value.
        return QJsonObject{{rawValue(action.kind()), payload}};
    }
};

KeypadAction KeypadAction::fromJson(const JsonReader& reader)
{
    // Depth 0 means no enclosing macro.
    return KeypadActionCodec::read(reader, 0);
}

QJsonObject KeypadAction::toJson() const
{
    return KeypadActionCodec::write(*this);
}

QJsonArray writeCapabilities(const KeypadCapabilities& capabilities)
{
    // Written in declaration order so the same set always encodes the same way.
    QJsonArray out;
    for (KeypadCapability c : allCases<KeypadCapability>()) {
        if (capabilities.contains(c))
            out.append(rawValue(c));
    }
    return out;
}

KeypadCapabilities readCapabilities(const JsonReader& reader)
{
    // Each element is read through readRawEnum, so one unreadable capability fails the whole
    // array.
    const QList<KeypadCapability> list = readArray(reader, readRawEnum<KeypadCapability>);
    return KeypadCapabilities(list.begin(), list.end());
}

// ---- hashing -----------------------------------------------------------------

size_t qHash(const KeypadHotkey::Modifiers& value, size_t seed) noexcept
{
    return Hasher(seed).add(value.rawValue()).result();
}

size_t qHash(const KeypadHotkey& value, size_t seed) noexcept
{
    return Hasher(seed).add(value.keyCode).add(value.modifiers).add(value.display).result();
}

size_t qHash(const WebRequest::Header& value, size_t seed) noexcept
{
    return Hasher(seed).add(value.id).add(value.name).add(value.value).result();
}

size_t qHash(const WebRequest& value, size_t seed) noexcept
{
    return Hasher(seed)
        .add(value.url)
        .add(value.method)
        .add(value.headers)
        .add(value.body)
        .result();
}

size_t qHash(const MacroStep& value, size_t seed) noexcept
{
    return Hasher(seed).add(value.id).add(value.action).add(value.delay).result();
}

size_t qHash(const KeypadAction& value, size_t seed) noexcept
{
    Hasher h(seed);
    // Mixing in the variant index first keeps kinds with equal fields apart. For example,
    // AppleScript and ShellCommand holding the same text hash differently, as do GoToPage and
    // OpenFolder with the same pageID.
    h.add(qint64(value.payload().index()));
    std::visit(
        [&h](const auto& p) {
            using P = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<P, KeypadAction::OpenApp>) {
                h.add(p.bundleID).add(p.name);
            } else if constexpr (std::is_same_v<P, KeypadAction::OpenURL>) {
                h.add(p.url);
            } else if constexpr (std::is_same_v<P, KeypadAction::OpenFile>) {
                h.add(p.path).add(p.bookmark);
            } else if constexpr (std::is_same_v<P, KeypadAction::RunShortcut>) {
                h.add(p.name);
            } else if constexpr (std::is_same_v<P, KeypadAction::Hotkey>) {
                h.add(p.hotkey);
            } else if constexpr (std::is_same_v<P, KeypadAction::TypeText>) {
                h.add(p.text);
            } else if constexpr (std::is_same_v<P, KeypadAction::Media> ||
                                 std::is_same_v<P, KeypadAction::System>) {
                h.add(p.command);
            } else if constexpr (std::is_same_v<P, KeypadAction::Macro>) {
                // Macro steps hash through the MacroStep overload, which hashes each step's action
                // again, so nested macros are covered to any depth.
                h.add(p.steps);
            } else if constexpr (std::is_same_v<P, KeypadAction::GoToPage> ||
                                 std::is_same_v<P, KeypadAction::OpenFolder>) {
                h.add(p.pageID);
            } else if constexpr (std::is_same_v<P, KeypadAction::AppleScript>) {
                h.add(p.source);
            } else if constexpr (std::is_same_v<P, KeypadAction::ShellCommand>) {
                h.add(p.command);
            } else if constexpr (std::is_same_v<P, KeypadAction::Request>) {
                h.add(p.request);
            } else {
                h.add(p.index).add(p.revealFile);
            }
        },
        value.payload());
    return h.result();
}

} // namespace vostrel
