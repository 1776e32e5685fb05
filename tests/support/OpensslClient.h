#pragma once

// openssl's s_client as an independent device: TLS 1.2, the single suite
// PSK-AES128-GCM-SHA256, the protocol's identity and the given pre-shared key.
// Frames pass through its standard input and output unchanged.

#include <QByteArray>
#include <QProcess>

namespace vostrel::test {

// Starts `process` as a client of 127.0.0.1:`port`; false when openssl is
// missing or does not start.
bool startOpensslClient(QProcess& process, quint16 port, const QByteArray& key);

} // namespace vostrel::test
