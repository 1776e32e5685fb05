#pragma once

// The profiles a device can choose from: the app profiles by bundle identifier
// and name, which one is in use, and whether the choice follows the app in front.

#include "model/Json.h"

#include <QList>
#include <QString>

#include <optional>

namespace vostrel {

struct ProfileList
{
    struct Entry
    {
        QString bundleID;
        QString name;
        bool operator==(const Entry&) const = default;
    };

    bool followsFrontmostApp = true;
    std::optional<QString> activeBundleID;
    QList<Entry> apps;

    bool operator==(const ProfileList&) const = default;

    static ProfileList fromJson(const JsonReader& reader);
    QJsonObject toJson() const;
};

size_t qHash(const ProfileList::Entry& value, size_t seed = 0) noexcept;
size_t qHash(const ProfileList& value, size_t seed = 0) noexcept;

} // namespace vostrel
