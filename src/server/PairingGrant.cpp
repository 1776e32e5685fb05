/*
 * Maps PairingGrant to and from a JSON object. The secret's raw bytes are carried as base64 text,
 * because JSON has no byte type, and o.base64 decodes them back.
 */
#include "server/PairingGrant.h"

using namespace Qt::StringLiterals;

namespace vostrel {

PairingGrant PairingGrant::fromJson(const JsonReader& reader)
{
    const JsonObjectReader o(reader.value(), reader.path());
    PairingGrant grant;
    grant.macID = o.string("macID"_L1);
    grant.macName = o.string("macName"_L1);
    grant.secret = o.base64("secret"_L1);
    return grant;
}

QJsonObject PairingGrant::toJson() const
{
    return {
        {u"macID"_s, macID},
        {u"macName"_s, macName},
        {u"secret"_s, json::base64(secret)},
    };
}

} // namespace vostrel
