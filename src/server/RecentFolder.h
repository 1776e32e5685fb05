#pragma once

#include "model/Json.h"

#include <QString>

namespace vostrel {

// One recent folder of the served profile's app, as a device shows it.
struct RecentFolder
{
    QString name;
    // The display name of the folder's parent folder.
    QString parent;
    // The display name of the most recent file used in the folder.
    QString fileName;

    bool operator==(const RecentFolder& other) const;

    static RecentFolder fromJson(const JsonReader& reader);
    QJsonObject toJson() const;
};

size_t qHash(const RecentFolder& value, size_t seed = 0) noexcept;

} // namespace vostrel
