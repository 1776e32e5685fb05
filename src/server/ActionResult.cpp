/*
 * Reads and writes an action result as a JSON object with buttonID, success and an optional
 * message.
 */
#include "server/ActionResult.h"

using namespace Qt::StringLiterals;

namespace vostrel {

ActionResult ActionResult::fromJson(const JsonReader& reader)
{
    const JsonObjectReader o(reader.value(), reader.path());
    ActionResult result;
    result.buttonID = o.uuid("buttonID"_L1);
    result.success = o.boolean("success"_L1);
    result.message = o.optionalString("message"_L1);
    return result;
}

QJsonObject ActionResult::toJson() const
{
    QJsonObject o{{u"buttonID"_s, json::uuid(buttonID)}, {u"success"_s, success}};
    // Absent messages leave the key out rather than writing null, matching the optional read.
    if (message)
        o.insert(u"message"_s, *message);
    return o;
}

} // namespace vostrel
