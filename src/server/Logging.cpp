/*
 * Defines the two logging categories declared in Logging.h, so server and per-connection output
 * can be turned on or off separately by category name.
 */
#include "server/Logging.h"

namespace vostrel {

Q_LOGGING_CATEGORY(lcServer, "vostrel.server")
Q_LOGGING_CATEGORY(lcConnection, "vostrel.connection")

} // namespace vostrel
