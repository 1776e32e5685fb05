/*
 * Maps MacWelcome to and from a JSON object with five keys. The edition goes through its raw enum
 * value in both directions, and the capabilities go through readCapabilities and
 * writeCapabilities.
 */
#include "server/MacWelcome.h"

using namespace Qt::StringLiterals;

namespace vostrel {

MacWelcome MacWelcome::fromJson(const JsonReader& reader)
{
    const JsonObjectReader o(reader.value(), reader.path());
    MacWelcome welcome;
    welcome.protocolVersion = o.integer<qint64>("protocolVersion"_L1);
    welcome.macID = o.string("macID"_L1);
    welcome.macName = o.string("macName"_L1);
    welcome.edition = o.required("edition"_L1, readRawEnum<MacEdition>);
    welcome.capabilities = o.required("capabilities"_L1, readCapabilities);
    return welcome;
}

QJsonObject MacWelcome::toJson() const
{
    // The key names here must match the ones fromJson reads, or a round trip fails.
    return {
        {u"protocolVersion"_s, QJsonValue(protocolVersion)},
        {u"macID"_s, macID},
        {u"macName"_s, macName},
        {u"edition"_s, writeRawEnum(edition)},
        {u"capabilities"_s, writeCapabilities(capabilities)},
    };
}

} // namespace vostrel
