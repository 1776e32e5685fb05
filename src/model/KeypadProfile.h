#pragma once

// The key layout: a profile is a grid size and a list of pages, a page holds
// keys, a key has a face, a tap action and optional extras. Plain values with
// memberwise equality and hashing, and a strict JSON form.

#include "model/KeypadAction.h"

#include <QList>
#include <QMap>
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

    // A key at `position` that opens the app, titled with its name and showing
    // its icon.
    static KeypadButton makeAppKey(qint64 position, const QString& bundleID,
                                   const QString& appName);

    // The actions of this key that run scripts, by slot: "tap" (action),
    // "long" (longPressAction), "toggled" (the toggled face's action).
    QMap<QString, KeypadAction> scriptSlots() const;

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
    // A profile reaches a device in one message of at most 16 MiB; its
    // compact JSON must leave room for the message around it. A larger
    // profile is refused where it enters the library (import, device edits).
    static constexpr qsizetype maxEncodedSize = 16'777'216 - 1024;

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

    // The built-in default profile: 4 x 3, a page "Main" and a folder page
    // "Media"; every call gives fresh identifiers.
    static KeypadProfile makeDefault();

    // Edits. Each one leaves the profile unchanged when its guards refuse: an
    // unknown page or key, slot 0 of a folder page, a negative position or one
    // past the grid, or a grid whose columns x rows is below 1 or beyond 64 bits.

    // Places the key on the page, replacing the key in its slot and any older
    // copy of it on that page; the key goes to the end of the page's keys.
    void putKey(const KeypadButton& key, const QUuid& pageID);
    // Deletes every key at `position` of the page.
    void removeKeysAtPosition(qint64 position, const QUuid& pageID);
    // Moves the key to another slot of its page, swapping with the key there.
    void moveKey(const QUuid& keyID, qint64 targetPosition, const QUuid& pageID);
    // After the grid shrank: moves the keys that no longer fit onto new
    // regular pages ("Main 2", "Main 3", ...) and returns how many moved.
    qint64 repaginate();
    // Appends an empty folder page; without a name it is called "Folder N".
    QUuid appendFolderPage(const QUuid& pageID, const std::optional<QString>& name = std::nullopt);
    // Adds a "Recent Folders" folder page and a key on a regular page that
    // opens it, unless the profile already uses recent folders. When every
    // regular slot is taken, the key replaces the last slot of the first
    // regular page (`replaceLastIfFull`) or gets a regular page of its own.
    void addRecentFolders(bool replaceLastIfFull);

    // Queries.

    // How many keys, on all pages, a grid of this size would push out.
    qint64 countKeysOutsideGrid(qint64 columns, qint64 rows) const;
    // Every action of every key (tap, long press, toggled face), macros
    // expanded, pages and keys in order.
    QList<KeypadAction> allActions() const;
    bool usesWebOrRecentActions() const;
    bool usesRecentFolders() const;
    // Called on a profile sent by a device, with the stored one: true when it
    // carries a script that `current` does not hold in the same slot of a key
    // with the same id.
    bool addsOrChangesScripts(const KeypadProfile& current) const;

    // Whether the compact JSON of the profile stays within maxEncodedSize;
    // false also for a profile that cannot be written as JSON at all.
    bool fitsInOneMessage() const;

    // The copy sent to devices that speak protocol version 1.
    KeypadProfile downgradedForProtocolV1() const;

    static KeypadProfile fromJson(const JsonReader& reader);
    QJsonObject toJson() const;
};

size_t qHash(const KeypadColor& value, size_t seed = 0) noexcept;
size_t qHash(const KeyFace& value, size_t seed = 0) noexcept;
size_t qHash(const KeypadButton& value, size_t seed = 0) noexcept;
size_t qHash(const KeypadPage& value, size_t seed = 0) noexcept;
size_t qHash(const KeypadProfile& value, size_t seed = 0) noexcept;

} // namespace vostrel
