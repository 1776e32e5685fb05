/*
 * Launches openssl s_client against a local port, with TLS 1.2 and one PSK cipher suite under the
 * protocol's identity. openssl takes the key as hex text, so the raw key bytes are hex-encoded.
 * -quiet keeps session details off standard output.
 */
#include "support/OpensslClient.h"

#include "server/ProtocolConstants.h"

#include <QStandardPaths>

namespace vostrel::test {

bool startOpensslClient(QProcess& process, quint16 port, const QByteArray& key)
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        return false;
    process.start(openssl,
                  {QStringLiteral("s_client"), QStringLiteral("-connect"),
                   QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("-tls1_2"),
                   QStringLiteral("-cipher"), QStringLiteral("PSK-AES128-GCM-SHA256"),
                   QStringLiteral("-psk"), QString::fromLatin1(key.toHex()),
                   QStringLiteral("-psk_identity"), QString::fromLatin1(tlsIdentity.toByteArray()),
                   QStringLiteral("-quiet")});
    return process.waitForStarted();
}

} // namespace vostrel::test
