#pragma once

// String enumerations: every case has a raw string that is its JSON form and
// its identifier. An enumeration opts in by specialising RawEnumTraits with
// the raw strings of its cases, in declaration order.

#include "model/Json.h"

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <string_view>

namespace vostrel {

template <typename E>
struct RawEnumTraits; // static constexpr std::array<std::string_view, N> rawValues;

template <typename E>
concept RawEnum = requires
{
    RawEnumTraits<E>::rawValues;
};

template <RawEnum E>
QString rawValue(E value)
{
    const std::string_view raw = RawEnumTraits<E>::rawValues[std::size_t(value)];
    return QString::fromLatin1(raw.data(), qsizetype(raw.size()));
}

// Exact, case-sensitive match of a raw string.
template <RawEnum E>
std::optional<E> fromRawValue(QStringView text)
{
    const auto& values = RawEnumTraits<E>::rawValues;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (text == QLatin1StringView(values[i].data(), qsizetype(values[i].size())))
            return E(i);
    }
    return std::nullopt;
}

// All cases in declaration order.
template <RawEnum E>
QList<E> allCases()
{
    QList<E> out;
    for (std::size_t i = 0; i < RawEnumTraits<E>::rawValues.size(); ++i)
        out.append(E(i));
    return out;
}

template <RawEnum E>
E readRawEnum(const JsonReader& reader)
{
    const QString text = reader.string();
    if (const auto value = fromRawValue<E>(text))
        return *value;
    reader.fail(DecodingError::Kind::dataCorrupted,
                QStringLiteral("\"%1\" is not an accepted value").arg(text));
}

template <RawEnum E>
QJsonValue writeRawEnum(E value)
{
    return QJsonValue(rawValue(value));
}

// Hashes the raw string, so equal cases hash alike across builds.
template <RawEnum E>
size_t qHash(E value, size_t seed = 0) noexcept
{
    const std::string_view raw = RawEnumTraits<E>::rawValues[std::size_t(value)];
    return qHashBits(raw.data(), raw.size(), seed);
}

} // namespace vostrel
