#pragma once

// What a key does: KeypadAction, its payload records and the catalogue facts
// about every action (kind, titles, default symbol, required capabilities).

#include "model/Json.h"
#include "model/RawEnum.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>
#include <type_traits>
#include <variant>

namespace vostrel {

enum class MediaCommand
{
    playPause,
    nextTrack,
    previousTrack,
    volumeUp,
    volumeDown,
    toggleMute
};

enum class SystemCommand
{
    toggleMicrophone,
    lockScreen,
    sleepDisplay,
    screenshot,
    missionControl,
    showDesktop,
};

// The payload-free list of action cases, in the order of KeypadAction's cases.
enum class KeypadActionKind
{
    openApp,
    openURL,
    openFile,
    runShortcut,
    hotkey,
    typeText,
    media,
    system,
    macro,
    goToPage,
    openFolder,
    appleScript,
    shellCommand,
    webRequest,
    recentFolder,
};

// What an action needs of this computer: permission to post input events, and
// permission to run external processes and scripts.
enum class KeypadCapability
{
    postEvents,
    shell
};
using KeypadCapabilities = QSet<KeypadCapability>;

enum class MacEdition
{
    lite,
    pro
};

template <>
struct RawEnumTraits<MediaCommand>
{
    static constexpr std::array<std::string_view, 6> rawValues = {
        "playPause", "nextTrack", "previousTrack", "volumeUp", "volumeDown", "toggleMute"};
};

template <>
struct RawEnumTraits<SystemCommand>
{
    static constexpr std::array<std::string_view, 6> rawValues = {
        "toggleMicrophone", "lockScreen",     "sleepDisplay",
        "screenshot",       "missionControl", "showDesktop"};
};

template <>
struct RawEnumTraits<KeypadActionKind>
{
    static constexpr std::array<std::string_view, 15> rawValues = {
        "openApp",    "openURL",     "openFile",     "runShortcut", "hotkey",
        "typeText",   "media",       "system",       "macro",       "goToPage",
        "openFolder", "appleScript", "shellCommand", "webRequest",  "recentFolder"};
};

template <>
struct RawEnumTraits<KeypadCapability>
{
    static constexpr std::array<std::string_view, 2> rawValues = {"postEvents", "shell"};
};

template <>
struct RawEnumTraits<MacEdition>
{
    static constexpr std::array<std::string_view, 2> rawValues = {"lite", "pro"};
};

QString title(KeypadActionKind kind);
QString title(MediaCommand command);
QString title(SystemCommand command);

// A keyboard shortcut: a macOS virtual key code, the modifiers held with it and
// the text shown for it (the modifier glyphs followed by the key's name).
struct KeypadHotkey
{
    // A bit set over a signed 64-bit raw value. Bits beyond the five named
    // ones are kept as they are and mean nothing.
    class Modifiers
    {
    public:
        static constexpr qint64 command = 1;
        static constexpr qint64 shift = 2;
        static constexpr qint64 option = 4;
        static constexpr qint64 control = 8;
        static constexpr qint64 function = 16;

        constexpr Modifiers() = default;
        constexpr explicit Modifiers(qint64 raw) : m_raw(raw) {}
        constexpr Modifiers(std::initializer_list<qint64> members)
        {
            for (qint64 m : members)
                m_raw |= m;
        }

        constexpr qint64 rawValue() const { return m_raw; }
        constexpr bool contains(qint64 member) const { return (m_raw & member) == member; }
        constexpr bool isEmpty() const { return m_raw == 0; }
        constexpr void insert(qint64 member) { m_raw |= member; }
        constexpr void remove(qint64 member) { m_raw &= ~member; }
        constexpr Modifiers united(Modifiers o) const { return Modifiers(m_raw | o.m_raw); }
        constexpr Modifiers intersected(Modifiers o) const { return Modifiers(m_raw & o.m_raw); }
        constexpr Modifiers symmetricDifference(Modifiers o) const
        {
            return Modifiers(m_raw ^ o.m_raw);
        }
        constexpr bool isSubset(Modifiers of) const { return (m_raw & of.m_raw) == m_raw; }

        // "⌃⌥⇧⌘fn", in that order, for the bits that are set.
        QString glyphs() const;

        constexpr bool operator==(const Modifiers&) const = default;

    private:
        qint64 m_raw = 0;
    };

    quint16 keyCode = 0;
    Modifiers modifiers;
    QString display;

    bool operator==(const KeypadHotkey&) const = default;
};

struct WebRequest
{
    enum class Method
    {
        get,
        post,
        put,
        patch,
        delete_
    };

    struct Header
    {
        QUuid id = QUuid::createUuid();
        QString name;
        QString value;

        bool operator==(const Header&) const = default;
    };

    QString url;
    Method method = Method::get;
    QList<Header> headers;
    QString body;

    bool operator==(const WebRequest&) const = default;
};

template <>
struct RawEnumTraits<WebRequest::Method>
{
    static constexpr std::array<std::string_view, 5> rawValues = {"GET", "POST", "PUT", "PATCH",
                                                                  "DELETE"};
};

struct MacroStep;

class KeypadAction
{
public:
    struct OpenApp
    {
        QString bundleID;
        QString name;
        bool operator==(const OpenApp&) const = default;
    };
    struct OpenURL
    {
        QString url;
        bool operator==(const OpenURL&) const = default;
    };
    struct OpenFile
    {
        QString path;
        std::optional<QByteArray> bookmark;
        bool operator==(const OpenFile&) const = default;
    };
    struct RunShortcut
    {
        QString name;
        bool operator==(const RunShortcut&) const = default;
    };
    struct Hotkey
    {
        KeypadHotkey hotkey;
        bool operator==(const Hotkey&) const = default;
    };
    struct TypeText
    {
        QString text;
        bool operator==(const TypeText&) const = default;
    };
    struct Media
    {
        MediaCommand command = MediaCommand::playPause;
        bool operator==(const Media&) const = default;
    };
    struct System
    {
        SystemCommand command = SystemCommand::toggleMicrophone;
        bool operator==(const System&) const = default;
    };
    struct Macro
    {
        QList<MacroStep> steps;
        bool operator==(const Macro&) const;
    };
    struct GoToPage
    {
        QUuid pageID;
        bool operator==(const GoToPage&) const = default;
    };
    struct OpenFolder
    {
        QUuid pageID;
        bool operator==(const OpenFolder&) const = default;
    };
    struct AppleScript
    {
        QString source;
        bool operator==(const AppleScript&) const = default;
    };
    struct ShellCommand
    {
        QString command;
        bool operator==(const ShellCommand&) const = default;
    };
    struct Request
    {
        WebRequest request;
        bool operator==(const Request&) const = default;
    };
    struct RecentFolder
    {
        qint64 index = 0;
        bool revealFile = false;
        bool operator==(const RecentFolder&) const = default;
    };

    // Alternatives in case order: the index of an alternative is its KeypadActionKind.
    using Payload =
        std::variant<OpenApp, OpenURL, OpenFile, RunShortcut, Hotkey, TypeText, Media, System,
                     Macro, GoToPage, OpenFolder, AppleScript, ShellCommand, Request, RecentFolder>;

    // Macros may nest; documents nested deeper than this are refused when read.
    static constexpr int maxMacroNesting = 32;

    KeypadAction() = default;
    template <typename P>
    requires(!std::is_same_v<std::remove_cvref_t<P>, KeypadAction> &&
             std::is_constructible_v<Payload, P&&>) KeypadAction(P&& payload)
        : m_payload(std::forward<P>(payload))
    {}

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

    KeypadActionKind kind() const { return KeypadActionKind(m_payload.index()); }
    QString defaultSymbolName() const;
    KeypadCapabilities requiredCapabilities() const;
    // This action, then for a macro the expansion of each step's action in
    // order (a depth-first pre-order walk).
    QList<KeypadAction> expanded() const;

    // True for AppleScript and shell-command actions, and for a macro with such
    // an action among its steps at any depth.
    bool containsScript() const;
    // The form sent to devices that speak protocol version 1, which know
    // neither web requests nor recent folders: those become empty macros, also
    // inside macros; everything else is unchanged.
    KeypadAction downgradedForProtocolV1() const;

    bool isEqual(const KeypadAction& other) const { return *this == other; }
    bool operator==(const KeypadAction& other) const;

    static KeypadAction fromJson(const JsonReader& reader);
    QJsonObject toJson() const;

private:
    friend struct KeypadActionCodec;
    Payload m_payload;
};

struct MacroStep
{
    QUuid id = QUuid::createUuid();
    KeypadAction action;
    // Seconds to wait after the action when greater than zero.
    double delay = 0;

    bool operator==(const MacroStep&) const = default;
};

inline bool KeypadAction::Macro::operator==(const Macro& other) const
{
    return steps == other.steps;
}

size_t qHash(const KeypadHotkey::Modifiers& value, size_t seed = 0) noexcept;
size_t qHash(const KeypadHotkey& value, size_t seed = 0) noexcept;
size_t qHash(const WebRequest::Header& value, size_t seed = 0) noexcept;
size_t qHash(const WebRequest& value, size_t seed = 0) noexcept;
size_t qHash(const MacroStep& value, size_t seed = 0) noexcept;
size_t qHash(const KeypadAction& value, size_t seed = 0) noexcept;

// A set of capabilities is an array of raw strings in no particular order.
QJsonArray writeCapabilities(const KeypadCapabilities& capabilities);
KeypadCapabilities readCapabilities(const JsonReader& reader);

} // namespace vostrel
