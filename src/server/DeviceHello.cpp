/*
 * Reads and writes a device's opening message as JSON: protocolVersion as an integer, deviceID and
 * deviceName as strings.
 */
#include "server/DeviceHello.h"

using namespace Qt::StringLiterals;

namespace vostrel {

DeviceHello DeviceHello::fromJson(const JsonReader& reader)
{
    const JsonObjectReader o(reader.value(), reader.path());
    DeviceHello hello;
    hello.protocolVersion = o.integer<qint64>("protocolVersion"_L1);
    hello.deviceID = o.string("deviceID"_L1);
    hello.deviceName = o.string("deviceName"_L1);
    return hello;
}

QJsonObject DeviceHello::toJson() const
{
    // Writes the same three keys fromJson reads, so a hello written here reads back.
    return {
        {u"protocolVersion"_s, QJsonValue(protocolVersion)},
        {u"deviceID"_s, deviceID},
        {u"deviceName"_s, deviceName},
    };
}

} // namespace vostrel
