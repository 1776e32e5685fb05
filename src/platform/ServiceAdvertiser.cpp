/*
 * Defines the virtual destructors of ServiceAdvertiser and Advertisement out of line.
 */
#include "platform/ServiceAdvertiser.h"

namespace vostrel {

ServiceAdvertiser::~ServiceAdvertiser() = default;
ServiceAdvertiser::Advertisement::~Advertisement() = default;

} // namespace vostrel
