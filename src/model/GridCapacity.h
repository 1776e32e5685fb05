#pragma once

// The number of key slots of a grid. Stored profiles are not range-tested, so
// columns x rows may be zero, negative or beyond 64 bits; the product is
// computed without overflow and reported as nothing when it does not fit.

#include <QtGlobal>

#include <optional>

namespace vostrel {

inline std::optional<qint64> gridCapacity(qint64 columns, qint64 rows)
{
    qint64 capacity = 0;
    if (__builtin_mul_overflow(columns, rows, &capacity))
        return std::nullopt;
    return capacity;
}

// The number of slots when the grid has at least `minimum` of them and fits
// in 64 bits; nothing otherwise.
inline std::optional<qint64> usableGridCapacity(qint64 columns, qint64 rows, qint64 minimum = 1)
{
    const std::optional<qint64> capacity = gridCapacity(columns, rows);
    if (!capacity || *capacity < minimum)
        return std::nullopt;
    return capacity;
}

} // namespace vostrel
