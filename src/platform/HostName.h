#pragma once

#include <QString>

namespace vostrel {

// The name people know this computer by: the "pretty" host name systemd-hostnamed
// keeps, else the host name; empty when neither is known. Asks the system bus
// and waits at most `timeoutMs` for the answer.
QString hostDisplayName(int timeoutMs = 2000);

} // namespace vostrel
