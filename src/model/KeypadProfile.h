#pragma once

// The key layout: a profile is a grid size and a list of pages, a page holds
// keys, a key has a face, a tap action and optional extras. Plain values with
// memberwise equality and hashing, and a strict JSON form.

#include "model/KeypadAction.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace vostrel {

enum class LiveContent
{
    nowPlaying,
    volume,
    clock
};

template <>
struct RawEnumTraits<LiveContent>
{
    static constexpr std::array<std::string_view, 3> rawValues = {"nowPlaying", "volume", "clock"};
};

QString title(LiveContent content);

// An sRGB colour without alpha; components from 0 to 1 (not checked on reading).
struct KeypadColor
{
    double red = 0;
    double green = 0;
    double blue = 0;

    bool operator==(const KeypadColor&) const = default;

    static KeypadColor fromJson(const JsonReader& reader);
    QJsonObject toJson() const;
};

// The second face of a toggle key, shown while the key is on.
struct KeyFace
{
    QString title;
    std::optional<QString> symbolName;
    std::optional<KeypadColor> tint;
    KeypadAction action;

    bool operator==(const KeyFace&) const = default;

    static KeyFace fromJson(const JsonReader& reader);
    QJsonObject toJson() const;
};

struct KeypadButton
{
    QUuid id;
    // Slot on the page, row by row from the top left: row * columns + column.
    qint64 position = 0;
    QString title;
    std::optional<QString> iconID;
    std::optional<QString> symbolName;
    std::optional<KeypadColor> tint;
    KeypadAction action;
    std::optional<KeypadAction> longPressAction;
    std::optional<KeyFace> toggledFace;
    std::optional<LiveContent> live;
    std::optional<bool> fillsKey;

    bool operator==(const KeypadButton&) const = default;

    static KeypadButton fromJson(const JsonReader& reader);
    QJsonObject toJson() const;
};

struct KeypadPage
{
    QUuid id;
    QString name;
    QList<KeypadButton> buttons;
    // Folder pages keep slot 0 free for the back key the device draws there.
    bool isFolder = false;

    bool operator==(const KeypadPage&) const = default;

    static KeypadPage fromJson(const JsonReader& reader);
    QJsonObject toJson() const;
};

struct KeypadProfile
{
    static constexpr qint64 minColumns = 2;
    static constexpr qint64 maxColumns = 8;
    static constexpr qint64 minRows = 1;
    static constexpr qint64 maxRows = 6;

    QUuid id;
    QString name;
    qint64 columns = 0;
    qint64 rows = 0;
    QList<KeypadPage> pages;
    // The app this profile belongs to; absent for the default profile.
    std::optional<QString> appBundleID;

    bool operator==(const KeypadProfile&) const = default;

    QList<KeypadPage> regularPages() const;
    QList<KeypadPage> folderPages() const;
    // The first key with this id, pages in order, keys in array order.
    std::optional<KeypadButton> buttonByID(const QUuid& id) const;

    static KeypadProfile fromJson(const JsonReader& reader);
    QJsonObject toJson() const;
};

size_t qHash(const KeypadColor& value, size_t seed = 0) noexcept;
size_t qHash(const KeyFace& value, size_t seed = 0) noexcept;
size_t qHash(const KeypadButton& value, size_t seed = 0) noexcept;
size_t qHash(const KeypadPage& value, size_t seed = 0) noexcept;
size_t qHash(const KeypadProfile& value, size_t seed = 0) noexcept;

} // namespace vostrel
