#pragma once

#include "model/Json.h"

#include <QList>
#include <QString>

#include <optional>

namespace vostrel {

// The profiles a device can choose from.
struct ProfileList
{
    // One app profile; identified by its bundle identifier.
    struct Entry
    {
        QString bundleID;
        QString name;

        bool operator==(const Entry& other) const;

        static Entry fromJson(const JsonReader& reader);
        QJsonObject toJson() const;
    };

    bool followsFrontmostApp = false;
    // The app profile in use; absent while the default profile is in use.
    std::optional<QString> activeBundleID;
    QList<Entry> apps;

    bool operator==(const ProfileList& other) const;

    static ProfileList fromJson(const JsonReader& reader);
    QJsonObject toJson() const;
};

size_t qHash(const ProfileList::Entry& value, size_t seed = 0) noexcept;
size_t qHash(const ProfileList& value, size_t seed = 0) noexcept;

} // namespace vostrel
