#pragma once

// Property lists as usbmuxd speaks them, written and read with libplist.
// Values map to QVariant: text QString, integers qint64, Booleans bool, reals
// double, data QByteArray, arrays QVariantList, dictionaries QVariantMap.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>
#include <utility>

namespace vostrel {

// A dictionary to write, in the order its keys are to appear.
using PropertyListEntries = QList<std::pair<QString, QVariant>>;

// Deeper nesting than this is refused when reading: nothing usbmuxd sends
// comes close, and the conversion must not recurse without end.
inline constexpr int maxPropertyListDepth = 32;

// The XML form (version 1.0) of a dictionary; nothing when a value has no
// property-list form (a negative integer, text holding a NUL character, an
// unsupported type).
std::optional<QByteArray> encodeXmlPropertyList(const PropertyListEntries& entries);

// Reads an XML or binary property list whose root is a dictionary; nothing
// when the bytes are no property list, the root is something else, a key
// holds a NUL character, or the nesting is deeper than maxPropertyListDepth.
// Dates and UIDs read as an invalid QVariant; text keeps any NUL characters
// it holds.
std::optional<QVariantMap> decodePropertyListDictionary(const QByteArray& bytes);

} // namespace vostrel
