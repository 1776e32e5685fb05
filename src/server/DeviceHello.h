#pragma once

#include "model/Json.h"

#include <QString>

namespace vostrel {

// The first message of a device on every connection.
struct DeviceHello
{
    // Below 2 means the device speaks protocol version 1.
    qint64 protocolVersion = 0;
    // The device's own identifier; read but not used.
    QString deviceID;
    QString deviceName;

    static DeviceHello fromJson(const JsonReader& reader);
    QJsonObject toJson() const;
};

} // namespace vostrel
