#pragma once

// Feeds the members of a value record into one hash, in the order equality
// compares them. Equal records give equal hashes: doubles hash 0.0 and -0.0
// alike, optionals add a presence marker, lists add their length first.

#include <QByteArray>
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QUuid>

#include <bit>
#include <cstdint>
#include <optional>

namespace vostrel {

class Hasher
{
public:
    explicit Hasher(size_t seed) : m_state(seed) {}

    Hasher& add(double value)
    {
        const double normalized = value == 0.0 ? 0.0 : value;
        return mix(size_t(std::bit_cast<std::uint64_t>(normalized)));
    }
    Hasher& add(bool value) { return mix(value ? 1 : 0); }
    Hasher& add(qint64 value) { return mix(size_t(value)); }
    Hasher& add(int value) { return mix(size_t(qint64(value))); }
    Hasher& add(quint16 value) { return mix(size_t(value)); }
    Hasher& add(const QString& value) { return mix(qHash(value)); }
    Hasher& add(const QByteArray& value) { return mix(qHash(value)); }
    Hasher& add(const QUuid& value)
    {
        // All 128 bits: Qt's own QUuid hash folds them with XOR and loses most.
        const QByteArray bytes = value.toRfc4122();
        return mix(qHashBits(bytes.constData(), size_t(bytes.size())));
    }

    template <typename T>
    Hasher& add(const std::optional<T>& value)
    {
        if (!value)
            return mix(0);
        mix(1);
        return add(*value);
    }

    template <typename T>
    Hasher& add(const QList<T>& values)
    {
        mix(size_t(values.size()));
        for (const T& v : values)
            add(v);
        return *this;
    }

    // Anything else with a qHash overload (records, enumerations).
    template <typename T>
    Hasher& add(const T& value) requires requires
    {
        qHash(value, size_t(0));
    }
    {
        return mix(qHash(value, size_t(0)));
    }

    size_t result() const { return m_state; }

private:
    Hasher& mix(size_t h)
    {
        // boost::hash_combine's mixing step, widened to 64 bits.
        m_state ^= h + 0x9e3779b97f4a7c15ULL + (m_state << 6) + (m_state >> 2);
        return *this;
    }

    size_t m_state;
};

} // namespace vostrel
