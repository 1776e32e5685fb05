#pragma once

// What secures the device link: the pairing key derived from a pairing code,
// the TLS settings every device connection uses, and the shared secret kept
// in the secret store.

#include <QByteArray>
#include <QSslConfiguration>
#include <QString>

#include <optional>

class QSslSocket;

namespace vostrel {

class SecretStore;

// The secret store account of the shared secret.
inline const QString sharedSecretAccount = QStringLiteral("keypad.secret");
inline constexpr qsizetype sharedSecretSize = 32;

// HMAC-SHA256 of the pairing-key label, keyed with the UTF-8 bytes of `code`
// as they stand (leading zeros included): 32 bytes.
QByteArray derivePairingKey(const QString& code);

// The settings of a listener whose connections are TLS 1.2 with the pre-shared
// key `preSharedKey`, offered under the protocol's identity, with the single
// suite PSK-AES128-GCM-SHA256 and no certificate.
struct TlsParameters
{
    QSslConfiguration configuration;
    QByteArray preSharedKey;
};

TlsParameters makeTLSParameters(const QByteArray& key);

// Prepares an accepted server-mode socket that already holds its descriptor:
// the TCP options, the TLS configuration and the answer to the client's
// pre-shared-key request (the key only for the protocol's identity). Does not
// start the handshake.
void applyTLSParameters(QSslSocket& socket, const TlsParameters& parameters);

// Nagle off, keepalive on with 2 s idle time, 2 s probe interval and 3 probes.
// Returns false when the system refused one of them.
bool applyTcpOptions(qintptr descriptor);

// The shared secret for this run, read from `store`; made (32 random bytes)
// and saved when the store has none. A store that cannot be read yields no
// secret and the reason: a new secret then would unpair every device.
struct SharedSecret
{
    std::optional<QByteArray> secret;
    QString error;
};

SharedSecret loadOrCreateSharedSecret(SecretStore& store);

} // namespace vostrel
