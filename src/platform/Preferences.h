#pragma once

// The user's settings: small named values that outlive the process.

#include <QString>
#include <QVariant>

#include <optional>

namespace vostrel {

class Preferences
{
public:
    virtual ~Preferences() = default;

    // The stored value, or nothing when the key was never written.
    virtual std::optional<QVariant> value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;

    // A Boolean only when the stored value is one ("true"/"false" as text is
    // how settings files keep it); anything else reads as nothing.
    std::optional<bool> boolValue(const QString& key) const;
};

} // namespace vostrel
