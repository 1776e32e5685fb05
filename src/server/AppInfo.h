#pragma once

#include "model/Json.h"

#include <QString>

namespace vostrel {

// One installed app; identified by its bundle identifier.
struct AppInfo
{
    QString bundleID;
    QString name;

    bool operator==(const AppInfo& other) const;

    static AppInfo fromJson(const JsonReader& reader);
    QJsonObject toJson() const;
};

size_t qHash(const AppInfo& value, size_t seed = 0) noexcept;

} // namespace vostrel
