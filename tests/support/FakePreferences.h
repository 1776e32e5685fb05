/*
 * Preferences held in a hash, with every write or removal appended to `writes`.
 */
#pragma once

#include "platform/Preferences.h"

#include <QHash>
#include <QStringList>

namespace vostrel::test {

// Preferences kept in memory; records every key written.
class FakePreferences final : public Preferences
{
public:
    std::optional<QVariant> value(const QString& key) const override
    {
        // The contains check tells a missing key (nullopt) apart from a stored invalid QVariant.
        if (!values.contains(key))
            return std::nullopt;
        return values.value(key);
    }
    void setValue(const QString& key, const QVariant& value) override
    {
        values.insert(key, value);
        writes.append(key);
    }
    void remove(const QString& key) override
    {
        values.remove(key);
        // The key is recorded even when nothing was stored under it.
        writes.append(key);
    }

    QHash<QString, QVariant> values;
    QStringList writes;
};

} // namespace vostrel::test
