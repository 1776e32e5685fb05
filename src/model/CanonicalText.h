#pragma once

// Text equality of the wire records: two strings are equal when they are
// canonically equivalent Unicode ("é" precomposed equals "e" followed by a
// combining acute accent). Hashes use the same composed form.

#include <QList>
#include <QString>

#include <optional>

namespace vostrel {

inline QString canonicalForm(const QString& text)
{
    return text.normalized(QString::NormalizationForm_C);
}

inline bool isCanonicallyEqual(const QString& a, const QString& b)
{
    return a == b || canonicalForm(a) == canonicalForm(b);
}

inline bool isCanonicallyEqual(const std::optional<QString>& a, const std::optional<QString>& b)
{
    if (!a || !b)
        return !a && !b;
    return isCanonicallyEqual(*a, *b);
}

inline std::optional<QString> canonicalForm(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    return canonicalForm(*text);
}

} // namespace vostrel
