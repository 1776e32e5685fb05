/*
 * Reads and writes the profile model as JSON, answers simple lookups over its pages and keys, and
 * hashes every type. Each fromJson wraps the reader's value and path in a JsonObjectReader and
 * pulls members by key. Nested types are read by handing their own fromJson, or readAction, to the
 * parent's `required` or `optional` call. Each toJson always writes the required members and
 * inserts an optional member only when it holds a value, so absent members are left out rather
 * than written as null. Each qHash feeds every member of its type, in declaration order, through
 * one Hasher.
 */
#include "model/KeypadProfile.h"

#include "model/Hasher.h"

#include <QCoreApplication>

namespace vostrel {

namespace {

// Shared key spellings, so that reading and writing of several types use the same member names.
constexpr QLatin1StringView kId("id");
constexpr QLatin1StringView kName("name");
constexpr QLatin1StringView kTitle("title");
constexpr QLatin1StringView kSymbolName("symbolName");
constexpr QLatin1StringView kTint("tint");
constexpr QLatin1StringView kAction("action");

// Adapter passed to `required` and `optional` wherever a member holds a KeypadAction.
KeypadAction readAction(const JsonReader& r)
{
    return KeypadAction::fromJson(r);
}

// Only std::nullopt omits the key; an empty string is still written as "".
void insertOptional(QJsonObject& o, const QString& key, const std::optional<QString>& value)
{
    if (value)
        o.insert(key, *value);
}

} // namespace

QString title(LiveContent content)
{
    // Indexed by the LiveContent value, so the entries must stay in the enum's order: nowPlaying,
    // volume, clock. QT_TRANSLATE_NOOP only marks the strings, and the lookup below translates
    // them under the same "Vostrel" context.
    static const char* const titles[] = {
        QT_TRANSLATE_NOOP("Vostrel", "Now Playing"),
        QT_TRANSLATE_NOOP("Vostrel", "Volume"),
        QT_TRANSLATE_NOOP("Vostrel", "Clock"),
    };
    return QCoreApplication::translate("Vostrel", titles[std::size_t(content)]);
}

KeypadColor KeypadColor::fromJson(const JsonReader& reader)
{
    const JsonObjectReader o(reader.value(), reader.path());
    // Components are taken as read, with no range check: {"red": 2, "green": 0, "blue": 0} gives
    // red 2.0.
    return KeypadColor{o.number(QLatin1StringView("red")), o.number(QLatin1StringView("green")),
                       o.number(QLatin1StringView("blue"))};
}

QJsonObject KeypadColor::toJson() const
{
    return QJsonObject{
        {QStringLiteral("red"), json::number(red)},
        {QStringLiteral("green"), json::number(green)},
        {QStringLiteral("blue"), json::number(blue)},
    };
}

KeyFace KeyFace::fromJson(const JsonReader& reader)
{
    const JsonObjectReader o(reader.value(), reader.path());
    KeyFace face;
    face.title = o.string(kTitle);
    face.symbolName = o.optionalString(kSymbolName);
    face.tint = o.optional(kTint, KeypadColor::fromJson);
    face.action = o.required(kAction, readAction);
    return face;
}

QJsonObject KeyFace::toJson() const
{
    // Title and action are always written; symbol and tint only when set, matching what fromJson
    // requires.
    QJsonObject o{{kTitle, title}, {kAction, action.toJson()}};
    insertOptional(o, kSymbolName, symbolName);
    if (tint)
        o.insert(kTint, tint->toJson());
    return o;
}

KeypadButton KeypadButton::fromJson(const JsonReader& reader)
{
    const JsonObjectReader o(reader.value(), reader.path());
    KeypadButton b;
    b.id = o.uuid(kId);
    // The position is read as a plain 64-bit integer and is not checked against the grid here.
    b.position = o.integer<qint64>(QLatin1StringView("position"));
    b.title = o.string(kTitle);
    b.iconID = o.optionalString(QLatin1StringView("iconID"));
    b.symbolName = o.optionalString(kSymbolName);
    b.tint = o.optional(kTint, KeypadColor::fromJson);
    b.action = o.required(kAction, readAction);
    // Each optional extra stays std::nullopt when its key is missing, so a round trip keeps absent
    // apart from false or empty values, for example fillsKey.
    b.longPressAction = o.optional(QLatin1StringView("longPressAction"), readAction);
    b.toggledFace = o.optional(QLatin1StringView("toggledFace"), KeyFace::fromJson);
    b.live = o.optional(QLatin1StringView("live"), readRawEnum<LiveContent>);
    b.fillsKey = o.optionalBoolean(QLatin1StringView("fillsKey"));
    return b;
}

QJsonObject KeypadButton::toJson() const
{
    QJsonObject o{
        {kId, json::uuid(id)},
        {QStringLiteral("position"), QJsonValue(position)},
        {kTitle, title},
        {kAction, action.toJson()},
    };
    insertOptional(o, QStringLiteral("iconID"), iconID);
    insertOptional(o, kSymbolName, symbolName);
    if (tint)
        o.insert(kTint, tint->toJson());
    if (longPressAction)
        o.insert(QStringLiteral("longPressAction"), longPressAction->toJson());
    if (toggledFace)
        o.insert(QStringLiteral("toggledFace"), toggledFace->toJson());
    if (live)
        o.insert(QStringLiteral("live"), writeRawEnum(*live));
    if (fillsKey)
        o.insert(QStringLiteral("fillsKey"), *fillsKey);
    return o;
}

KeypadPage KeypadPage::fromJson(const JsonReader& reader)
{
    const JsonObjectReader o(reader.value(), reader.path());
    KeypadPage page;
    page.id = o.uuid(kId);
    page.name = o.string(kName);
    // Buttons are required, and each element of the array is read with KeypadButton::fromJson.
    page.buttons = o.required(QLatin1StringView("buttons"), [](const JsonReader& r) {
        return readArray(r, KeypadButton::fromJson);
    });
    // The one member with a default: missing or null reads as a regular page.
    page.isFolder = o.optionalBoolean(QLatin1StringView("isFolder")).value_or(false);
    return page;
}

QJsonObject KeypadPage::toJson() const
{
    QJsonArray keys;
    for (const KeypadButton& b : buttons)
        keys.append(b.toJson());
    // isFolder is always written, even when false, unlike the optional members of keys.
    return QJsonObject{
        {kId, json::uuid(id)},
        {kName, name},
        {QStringLiteral("buttons"), keys},
        {QStringLiteral("isFolder"), isFolder},
    };
}

// Returns copies in profile order; changing them does not change the profile.
QList<KeypadPage> KeypadProfile::regularPages() const
{
    QList<KeypadPage> out;
    for (const KeypadPage& p : pages) {
        if (!p.isFolder)
            out.append(p);
    }
    return out;
}

QList<KeypadPage> KeypadProfile::folderPages() const
{
    QList<KeypadPage> out;
    for (const KeypadPage& p : pages) {
        if (p.isFolder)
            out.append(p);
    }
    return out;
}

// Returns a copy of the key, not a reference into the profile.
std::optional<KeypadButton> KeypadProfile::buttonByID(const QUuid& buttonID) const
{
    for (const KeypadPage& p : pages) {
        for (const KeypadButton& b : p.buttons) {
            if (b.id == buttonID)
                return b;
        }
    }
    return std::nullopt;
}

bool KeypadProfile::fitsInOneMessage() const
{
    try {
        // Encodes the whole profile to measure it, so the cost grows with the profile. With
        // maxEncodedSize = 16,776,192, a document of exactly that many bytes fits and one byte
        // more does not.
        return encodeDocument(*this, JsonFormat::compact).size() <= maxEncodedSize;
    } catch (const EncodingError&) {
        return false;
    }
}

KeypadProfile KeypadProfile::fromJson(const JsonReader& reader)
{
    const JsonObjectReader o(reader.value(), reader.path());
    KeypadProfile profile;
    profile.id = o.uuid(kId);
    profile.name = o.string(kName);
    // Columns and rows are read without checking them against minColumns, maxColumns, minRows or
    // maxRows.
    profile.columns = o.integer<qint64>(QLatin1StringView("columns"));
    profile.rows = o.integer<qint64>(QLatin1StringView("rows"));
    profile.pages = o.required(QLatin1StringView("pages"), [](const JsonReader& r) {
        return readArray(r, KeypadPage::fromJson);
    });
    profile.appBundleID = o.optionalString(QLatin1StringView("appBundleID"));
    return profile;
}

QJsonObject KeypadProfile::toJson() const
{
    QJsonArray pageArray;
    for (const KeypadPage& p : pages)
        pageArray.append(p.toJson());
    QJsonObject o{
        {kId, json::uuid(id)},
        {kName, name},
        {QStringLiteral("columns"), QJsonValue(columns)},
        {QStringLiteral("rows"), QJsonValue(rows)},
        {QStringLiteral("pages"), pageArray},
    };
    insertOptional(o, QStringLiteral("appBundleID"), appBundleID);
    return o;
}

size_t qHash(const KeypadColor& value, size_t seed) noexcept
{
    return Hasher(seed).add(value.red).add(value.green).add(value.blue).result();
}

size_t qHash(const KeyFace& value, size_t seed) noexcept
{
    return Hasher(seed)
        .add(value.title)
        .add(value.symbolName)
        .add(value.tint)
        .add(value.action)
        .result();
}

size_t qHash(const KeypadButton& value, size_t seed) noexcept
{
    return Hasher(seed)
        .add(value.id)
        .add(value.position)
        .add(value.title)
        .add(value.iconID)
        .add(value.symbolName)
        .add(value.tint)
        .add(value.action)
        .add(value.longPressAction)
        .add(value.toggledFace)
        .add(value.live)
        .add(value.fillsKey)
        .result();
}

size_t qHash(const KeypadPage& value, size_t seed) noexcept
{
    return Hasher(seed)
        .add(value.id)
        .add(value.name)
        .add(value.buttons)
        .add(value.isFolder)
        .result();
}

size_t qHash(const KeypadProfile& value, size_t seed) noexcept
{
    return Hasher(seed)
        .add(value.id)
        .add(value.name)
        .add(value.columns)
        .add(value.rows)
        .add(value.pages)
        .add(value.appBundleID)
        .result();
}

} // namespace vostrel
