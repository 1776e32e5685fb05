/*
 * Reads a stored setting as a Boolean: a stored Bool as it is, or the exact texts "true" and
 * "false".
 */
#include "platform/Preferences.h"

namespace vostrel {

std::optional<bool> Preferences::boolValue(const QString& key) const
{
    const std::optional<QVariant> v = value(key);
    if (!v)
        return std::nullopt;
    if (v->typeId() == QMetaType::Bool)
        return v->toBool();
    if (v->typeId() == QMetaType::QString) {
        const QString text = v->toString();
        // The text comparison is case-sensitive, so "True" or "1" reads as nothing.
        if (text == u"true")
            return true;
        if (text == u"false")
            return false;
    }
    return std::nullopt;
}

} // namespace vostrel
