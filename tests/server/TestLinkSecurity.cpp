/*
 * Tests the link-security layer. The pairing key derived from a displayed code is checked against
 * openssl's own HMAC. The TLS-PSK parameters stay fixed whatever the default TLS configuration
 * holds. Accepted sockets carry the expected TCP options, and a real PSK handshake runs between a
 * TlsListener and an openssl client. The shared secret is loaded or created through a fake secret
 * store. HandshakeServer records the accepted socket and the handshake outcome in flags that the
 * tests poll with QTRY_VERIFY, and LogCapture checks what is logged and that no code, key or
 * secret appears in the log.
 */
#include "server/LinkSecurity.h"
#include "server/ProtocolConstants.h"
#include "server/TlsListener.h"
#include "support/FakeSecretStore.h"
#include "support/LogCapture.h"
#include "support/OpensslClient.h"

#include <QProcess>
#include <QSslCipher>
#include <QSslKey>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTest>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

using namespace vostrel;
using namespace vostrel::test;
using namespace Qt::StringLiterals;

namespace {

QString openssl()
{
    // Returns an empty string when openssl is not on the path, which initTestCase turns into a
    // clear failure.
    return QStandardPaths::findExecutable(u"openssl"_s);
}

// HMAC-SHA256 of the label keyed with the code, computed by openssl.
QByteArray opensslPairingKey(const QString& code)
{
    QProcess p;
    p.start(openssl(), {u"dgst"_s, u"-sha256"_s, u"-hmac"_s, code, u"-r"_s});
    p.write(pairingKeyLabel.toByteArray());
    // Closing stdin marks the end of the input, so openssl can finish and print the digest.
    p.closeWriteChannel();
    // On a timeout the result is empty, so the key comparison fails instead of hanging.
    if (!p.waitForFinished(10000))
        return {};
    return QByteArray::fromHex(p.readAllStandardOutput().split(' ').first());
}

int socketOption(qintptr descriptor, int level, int option)
{
    // Stays -1 if getsockopt fails, so every expected value of 1, 2 or 3 then fails to match.
    int value = -1;
    socklen_t size = sizeof value;
    if (::getsockopt(int(descriptor), level, option, &value, &size) != 0)
        return -1;
    return value;
}

// Accepts connections and runs the server side of the TLS handshake on them.
struct HandshakeServer
{
    explicit HandshakeServer(const QByteArray& key) : listener(makeTLSParameters(key))
    {
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        // The lambda captures this, so the struct must stay at its address while the listener can
        // still emit.
        QObject::connect(&listener, &QTcpServer::newConnection, &listener, [this] {
            auto* socket = qobject_cast<QSslSocket*>(listener.nextPendingConnection());
            // Set before the handshake starts, so the TCP option test can read the descriptor
            // without any TLS taking place.
            accepted = socket;
            QObject::connect(socket, &QSslSocket::encrypted, socket, [this] { encrypted = true; });
            QObject::connect(socket, &QAbstractSocket::errorOccurred, socket,
                             [this] { failed = true; });
            // The handshake runs asynchronously and ends by setting encrypted or failed.
            socket->startServerEncryption();
        });
    }

    TlsListener listener;
    QSslSocket* accepted = nullptr;
    bool encrypted = false;
    bool failed = false;
};

} // namespace

class TestLinkSecurity : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!openssl().isEmpty(), "openssl is needed (scripts/setup installs it)");
    }

    void protocolConstants()
    {
        // Pinned byte for byte, because a peer that computes the key on its own must use exactly
        // these strings.
        QCOMPARE(tlsIdentity.toByteArray(), QByteArray("vostrel-psk"));
        QCOMPARE(pairingKeyLabel.toByteArray(), QByteArray("vostrel-pairing-key"));
    }

    void derivesThePairingKey_data()
    {
        QTest::addColumn<QString>("code");
        // Codes with leading zeros show that the code is keyed as text.
        QTest::newRow("leading zeros") << u"000417"_s;
        QTest::newRow("all zeros") << u"000000"_s;
        QTest::newRow("plain") << u"593817"_s;
    }

    void derivesThePairingKey()
    {
        QFETCH(QString, code);
        const QByteArray key = derivePairingKey(code);
        // 32 bytes is the size of a SHA-256 output.
        QCOMPARE(key.size(), 32);
        QCOMPARE(key.toHex(), opensslPairingKey(code).toHex());
        // A second call must give the same key, so derivation is deterministic.
        QCOMPARE(derivePairingKey(code), key);
    }

    void keysTheCodeTextNotItsValue()
    {
        // "000417" and "417" have the same numeric value but different text, so their keys must
        // differ.
        QVERIFY(derivePairingKey(u"000417"_s) != derivePairingKey(u"417"_s));
        QVERIFY(derivePairingKey(u"000417"_s) != derivePairingKey(u"000418"_s));
    }

    void tlsParameters()
    {
        const QByteArray key(32, '\x2a');
        const TlsParameters parameters = makeTLSParameters(key);
        const QSslConfiguration& c = parameters.configuration;
        QCOMPARE(parameters.preSharedKey, key);
        // The settings are only TLS 1.2 with the single PSK cipher and no certificate, key or peer
        // verification, because the pre-shared key alone authenticates both sides.
        QCOMPARE(c.protocol(), QSsl::TlsV1_2);
        QCOMPARE(c.ciphers().size(), 1);
        QVERIFY(!c.ciphers().first().isNull());
        QCOMPARE(c.ciphers().first().name(), u"PSK-AES128-GCM-SHA256"_s);
        QCOMPARE(c.peerVerifyMode(), QSslSocket::VerifyNone);
        QVERIFY(c.localCertificate().isNull());
        QVERIFY(c.privateKey().isNull());
    }

    // Every call gives the same settings, whatever the program's default TLS
    // configuration has come to hold meanwhile.
    void tlsParametersIgnoreTheDefaultConfiguration()
    {
        const QByteArray key(32, '\x2a');
        const TlsParameters first = makeTLSParameters(key);
        const QSslConfiguration original = QSslConfiguration::defaultConfiguration();
        const auto restore =
            qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(original); });
        // Each field changed here is one that the checks below expect makeTLSParameters to ignore.
        QSslConfiguration changed = original;
        changed.setProtocol(QSsl::TlsV1_3OrLater);
        changed.setCiphers(QSslConfiguration::supportedCiphers());
        changed.setPeerVerifyMode(QSslSocket::VerifyPeer);
        changed.setCaCertificates(QSslConfiguration::systemCaCertificates());
        QSslConfiguration::setDefaultConfiguration(changed);

        const TlsParameters second = makeTLSParameters(key);
        QCOMPARE(second.configuration.protocol(), QSsl::TlsV1_2);
        QCOMPARE(second.configuration.ciphers(), first.configuration.ciphers());
        QCOMPARE(second.configuration.peerVerifyMode(), QSslSocket::VerifyNone);
        QVERIFY(second.configuration.caCertificates().isEmpty());
        QVERIFY(second.configuration == first.configuration);
        QCOMPARE(second.preSharedKey, key);
    }

    void acceptedSocketsCarryTheTcpOptions()
    {
        HandshakeServer server(QByteArray(32, '\x2a'));
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, server.listener.serverPort());
        // Spins the event loop until the newConnection handler has stored the socket, without
        // waiting for TLS.
        QTRY_VERIFY(server.accepted);
        const qintptr fd = server.accepted->socketDescriptor();
        QCOMPARE(socketOption(fd, IPPROTO_TCP, TCP_NODELAY), 1);
        QCOMPARE(socketOption(fd, SOL_SOCKET, SO_KEEPALIVE), 1);
        // With an idle time of 2 s, probes every 2 s and 3 probes, a silent peer is dropped after
        // about 2 + 2×3 = 8 seconds.
        QCOMPARE(socketOption(fd, IPPROTO_TCP, TCP_KEEPIDLE), 2);
        QCOMPARE(socketOption(fd, IPPROTO_TCP, TCP_KEEPINTVL), 2);
        QCOMPARE(socketOption(fd, IPPROTO_TCP, TCP_KEEPCNT), 3);
    }

    // A device that derived the key from the code on display completes the
    // handshake with a pairing listener; one that typed another code does not.
    // The client is openssl, keyed by openssl's own HMAC.
    void pairingHandshake_data()
    {
        QTest::addColumn<QString>("typedCode");
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("code on display") << u"593817"_s << true;
        QTest::newRow("another code") << u"593818"_s << false;
    }

    void pairingHandshake()
    {
        QFETCH(QString, typedCode);
        QFETCH(bool, succeeds);
        // The typed code in the failing row differs from this one by a single digit.
        const QString shownCode = u"593817"_s;
        LogCapture log;
        HandshakeServer server(derivePairingKey(shownCode));
        QProcess client;
        QVERIFY(
            startOpensslClient(client, server.listener.serverPort(), opensslPairingKey(typedCode)));
        // Waits for either outcome, since a mismatched key surfaces as a socket error on the
        // server.
        QTRY_VERIFY(server.encrypted || server.failed);
        QCOMPARE(server.encrypted, succeeds);
        if (succeeds)
            QCOMPARE(server.accepted->sessionCipher().name(), u"PSK-AES128-GCM-SHA256"_s);
        // Stops the openssl process so it does not outlive the test.
        client.kill();
        client.waitForFinished();

        // Neither the code nor the key shows up in any log line.
        QVERIFY(!log.mentions(shownCode));
        QVERIFY(!log.mentions(QString::fromLatin1(derivePairingKey(shownCode).toHex())));
    }

    void sharedSecretFromTheStore()
    {
        LogCapture log;
        FakeSecretStore store;
        const QByteArray stored(32, '\x07');
        store.items.insert(u"keypad.secret"_s, stored);
        const SharedSecret result = loadOrCreateSharedSecret(store);
        QCOMPARE(result.secret, stored);
        QVERIFY(result.error.isEmpty());
        // A secret that is present is only loaded, and nothing is saved.
        QCOMPARE(store.calls, QStringList{u"load keypad.secret"_s});
        QVERIFY(log.entries().isEmpty());
    }

    void sharedSecretMadeWhenMissing()
    {
        LogCapture log;
        FakeSecretStore store;
        const SharedSecret first = loadOrCreateSharedSecret(store);
        QVERIFY(first.secret);
        QCOMPARE(first.secret->size(), 32);
        // A missing secret leads to a load followed by a save of the new 32 bytes.
        QCOMPARE(store.calls, QStringList({u"load keypad.secret"_s, u"save keypad.secret"_s}));
        QCOMPARE(store.items.value(u"keypad.secret"_s), *first.secret);
        // Kept from then on.
        QCOMPARE(loadOrCreateSharedSecret(store).secret, first.secret);

        FakeSecretStore other;
        // A fresh store gets a different random secret.
        QVERIFY(loadOrCreateSharedSecret(other).secret != first.secret);
        QVERIFY(log.entries().isEmpty());
    }

    // A store that cannot be read must not lead to a new secret: saving one
    // would unpair every device.
    void noNewSecretWhenTheStoreIsUnavailable()
    {
        LogCapture log;
        FakeSecretStore store;
        store.unavailable = true;
        const SharedSecret result = loadOrCreateSharedSecret(store);
        QVERIFY(!result.secret);
        QCOMPARE(result.error, u"the fake store is unavailable"_s);
        // Only the load is attempted, and no new secret is saved over the unreadable one.
        QCOMPARE(store.calls, QStringList{u"load keypad.secret"_s});
        QCOMPARE(log.texts(u"vostrel.server"_s),
                 QStringList{u"Secret store unavailable: the fake store is unavailable"_s});
    }

    void newSecretServesTheRunWhenItCannotBeSaved()
    {
        LogCapture log;
        FakeSecretStore store;
        store.failSaves = true;
        // The unsaved secret is still returned for this run, and the warning omits it in both hex
        // and base64.
        const SharedSecret result = loadOrCreateSharedSecret(store);
        QVERIFY(result.secret);
        QCOMPARE(result.secret->size(), 32);
        QCOMPARE(
            log.texts(u"vostrel.server"_s),
            QStringList{u"Could not save the shared secret: the fake store refuses to save"_s});
        QVERIFY(!log.mentions(QString::fromLatin1(result.secret->toHex())));
        QVERIFY(!log.mentions(QString::fromLatin1(result.secret->toBase64())));
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestLinkSecurity)
#include "TestLinkSecurity.moc"
