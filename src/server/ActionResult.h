#pragma once

#include "model/Json.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace vostrel {

// The outcome of a key's action, for the device that pressed the key.
struct ActionResult
{
    QUuid buttonID;
    bool success = false;
    // The user text of the failure; absent on success.
    std::optional<QString> message;

    static ActionResult fromJson(const JsonReader& reader);
    QJsonObject toJson() const;
};

} // namespace vostrel
