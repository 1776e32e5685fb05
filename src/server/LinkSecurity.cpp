/*
 * Builds the security pieces of the device link. derivePairingKey turns a pairing code into a
 * 32-byte HMAC key, and makeTLSParameters wraps a key in a TLS 1.2 configuration that uses only a
 * pre-shared key. applyTLSParameters then sets the TCP options on each accepted socket, installs
 * that configuration and answers the socket's key request, all before the handshake starts.
 * loadOrCreateSharedSecret reads the long-lived secret from the secret store, and makes and saves
 * a new one when the store reports it missing.
 */
#include "server/LinkSecurity.h"

#include "platform/SecretStore.h"
#include "server/Logging.h"
#include "server/ProtocolConstants.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QSslCipher>
#include <QSslKey>
#include <QSslPreSharedKeyAuthenticator>
#include <QSslSocket>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace vostrel {

QByteArray derivePairingKey(const QString& code)
{
    // The code's UTF-8 bytes are the HMAC key and pairingKeyLabel is the message, so each distinct
    // code gives its own 32-byte key.
    return QMessageAuthenticationCode::hash(pairingKeyLabel.toByteArray(), code.toUtf8(),
                                            QCryptographicHash::Sha256);
}

TlsParameters makeTLSParameters(const QByteArray& key)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // Pinning TLS 1.2 and a single PSK suite means a peer that cannot use PSK-AES128-GCM-SHA256
    // fails the handshake instead of agreeing on something else.
    configuration.setProtocol(QSsl::TlsV1_2);
    configuration.setCiphers({QSslCipher(QStringLiteral("PSK-AES128-GCM-SHA256"), QSsl::TlsV1_2)});
    // The key is the authentication: no certificate on either side.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    // Emptying the chain, private key and CA list keeps anything the default configuration holds
    // out of the handshake.
    configuration.setLocalCertificateChain({});
    configuration.setPrivateKey({});
    configuration.setCaCertificates({});
    return TlsParameters{configuration, key};
}

void applyTLSParameters(QSslSocket& socket, const TlsParameters& parameters)
{
    // The socket must already hold its descriptor. The result is ignored, so a refused option does
    // not stop the connection.
    applyTcpOptions(socket.socketDescriptor());
    socket.setSslConfiguration(parameters.configuration);
    // Copied so the lambda owns its key and does not depend on how long `parameters` lives.
    const QByteArray key = parameters.preSharedKey;
    // With the socket as the context object, the connection goes away when the socket is
    // destroyed.
    QObject::connect(&socket, &QSslSocket::preSharedKeyAuthenticationRequired, &socket,
                     [key](QSslPreSharedKeyAuthenticator* authenticator) {
                         // Any other identity gets no key, which fails the handshake.
                         if (authenticator->identity() == tlsIdentity)
                             authenticator->setPreSharedKey(key);
                     });
}

bool applyTcpOptions(qintptr descriptor)
{
    const int fd = int(descriptor);
    const auto set = [fd](int level, int option, int value) {
        return ::setsockopt(fd, level, option, &value, sizeof value) == 0;
    };
    // Each call runs before `&& ok`, so every option is still attempted after one fails. If
    // TCP_NODELAY is refused, ok turns false, but keepalive is still set.
    bool ok = set(IPPROTO_TCP, TCP_NODELAY, 1);
    ok = set(SOL_SOCKET, SO_KEEPALIVE, 1) && ok;
    // A silent peer is given up after about 2 s idle plus 3 probes 2 s apart, which is roughly 8
    // s.
    ok = set(IPPROTO_TCP, TCP_KEEPIDLE, 2) && ok;
    ok = set(IPPROTO_TCP, TCP_KEEPINTVL, 2) && ok;
    ok = set(IPPROTO_TCP, TCP_KEEPCNT, 3) && ok;
    return ok;
}

SharedSecret loadOrCreateSharedSecret(SecretStore& store)
{
    const SecretStore::Loaded loaded = store.load(sharedSecretAccount);
    switch (loaded.status) {
    case SecretStore::Loaded::Status::found:
        return {loaded.value, {}};
    case SecretStore::Loaded::Status::unavailable:
        qCCritical(lcServer, "Secret store unavailable: %s", qUtf8Printable(loaded.error));
        // No secret is made here, because a fresh one would replace the one every paired device
        // holds.
        return {std::nullopt, loaded.error};
    case SecretStore::Loaded::Status::missing:
        break;
    }

    // The buffer is filled as quint32 words: 32 / 4 = 8 words. sharedSecretSize must stay a
    // multiple of 4, or the trailing bytes are left unwritten.
    QByteArray secret(sharedSecretSize, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(secret.data()),
                                          sharedSecretSize / qsizetype(sizeof(quint32)));
    const SecretStore::Saved saved = store.save(secret, sharedSecretAccount);
    // The new secret serves this run either way; devices pair again next time.
    if (!saved.ok)
        qCCritical(lcServer, "Could not save the shared secret: %s", qUtf8Printable(saved.error));
    // Returned even when saving failed, so this run still works.
    return {secret, {}};
}

} // namespace vostrel
