/*
 * Declares the server and connection logging categories for use with qCDebug, qCCritical and the
 * related macros.
 */
#pragma once

#include <QLoggingCategory>

namespace vostrel {

Q_DECLARE_LOGGING_CATEGORY(lcServer)
Q_DECLARE_LOGGING_CATEGORY(lcConnection)

} // namespace vostrel
