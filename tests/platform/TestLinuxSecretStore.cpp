#include "platform/DataLocation.h"
#include "platform/linux/LinuxSecretStore.h"
#include "server/LinkSecurity.h"
#include "support/LogCapture.h"
#include "support/PrivateBus.h"
#include "support/TestEnvironment.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace vostrel;
using namespace vostrel::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using Status = SecretStore::Loaded::Status;

// What secret-tool, a client of the Secret Service nobody here wrote, finds
// for an account: QtKeychain keeps binary values in base64.
QByteArray lookUpWithSecretTool(const QString& account)
{
    QProcess tool;
    tool.start(u"secret-tool"_s, {u"lookup"_s, u"server"_s, u"Vostrel"_s, u"user"_s, account});
    if (!tool.waitForFinished(10000) || tool.exitCode() != 0)
        return {};
    return QByteArray::fromBase64(tool.readAllStandardOutput().trimmed());
}

} // namespace

// The real store on a private session bus of the test's own: first with no
// Secret Service on it, the case of a machine without a keyring, then with
// one that refuses, then with a real one (gnome-keyring).
class TestLinuxSecretStore : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    PrivateBus m_bus{QStringLiteral("session")};
    QProcess m_keyring;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("HOME", QFile::encodeName(m_home.path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.path() + u"/data"_s));
        // Where gnome-keyring keeps its control socket.
        QVERIFY(QDir().mkdir(m_home.path() + u"/run"_s,
                             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_home.path() + u"/run"_s));

        // A bus that knows no services: nothing can be started on it.
        QVERIFY2(m_bus.start(), qPrintable(m_bus.error()));
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address());
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }

    void cleanupTestCase()
    {
        if (m_keyring.state() != QProcess::NotRunning) {
            m_keyring.terminate();
            m_keyring.waitForFinished();
        }
    }

    void keepsSecretsInPrivateFilesWithOneWarning()
    {
        LogCapture log;
        const QString folder = m_home.path() + u"/data/Vostrel/Secrets"_s;
        QCOMPARE(DataLocation::path(), m_home.path() + u"/data/Vostrel"_s);
        QCOMPARE(LinuxSecretStore::defaultFallbackFolder(), folder);
        QVERIFY(!LinuxSecretStore::secretServiceAnswers());

        LinuxSecretStore store;
        QCOMPARE(store.load(u"keypad.secret"_s).status, Status::missing);
        const QByteArray secret(32, '\x11');
        QVERIFY(store.save(secret, u"keypad.secret"_s).ok);
        QCOMPARE(store.load(u"keypad.secret"_s).value, secret);
        QVERIFY(store.save("next", u"keypad.secret"_s).ok);
        QCOMPARE(store.load(u"keypad.secret"_s).value, QByteArray("next"));

        // The data folder and everything made on the way belong to the owner alone.
        QCOMPARE(fileMode(m_home.path() + u"/data"_s), 0700);
        QCOMPARE(fileMode(m_home.path() + u"/data/Vostrel"_s), 0700);
        QCOMPARE(fileMode(folder), 0700);
        QCOMPARE(fileMode(folder + u"/keypad.secret"_s), 0600);

        store.remove(u"keypad.secret"_s);
        QCOMPARE(store.load(u"keypad.secret"_s).status, Status::missing);
        QVERIFY(!QFile::exists(folder + u"/keypad.secret"_s));

        const QStringList warnings = log.texts(u"vostrel.server"_s);
        QCOMPARE(warnings.size(), 1);
        QVERIFY(warnings.first().contains(folder));
        QCOMPARE(log.entries().first().type, QtWarningMsg);
    }

    // A Secret Service that is there but answers nothing useful is an
    // unavailable store, not an empty one: no new secret may replace the one
    // devices were paired with.
    void refusingSecretServiceIsNotAnEmptyStore()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY(bus.registerService(u"org.freedesktop.secrets"_s));
        const auto unregister =
            qScopeGuard([&bus] { bus.unregisterService(u"org.freedesktop.secrets"_s); });
        QVERIFY(LinuxSecretStore::secretServiceAnswers());

        LogCapture log;
        LinuxSecretStore store(u"Vostrel"_s, LinuxSecretStore::defaultFallbackFolder(), 3s);
        const SecretStore::Loaded loaded = store.load(u"keypad.secret"_s);
        QCOMPARE(loaded.status, Status::unavailable);
        QVERIFY(!loaded.error.isEmpty());
        QVERIFY(!store.save("x", u"keypad.secret"_s).ok);

        const SharedSecret shared = loadOrCreateSharedSecret(store);
        QVERIFY(!shared.secret);
        QVERIFY(!shared.error.isEmpty());
        QVERIFY(!QFile::exists(LinuxSecretStore::defaultFallbackFolder() + u"/keypad.secret"_s));

        // A secret kept in a file by a run without a Secret Service still counts.
        FileSecretStore files(LinuxSecretStore::defaultFallbackFolder());
        QVERIFY(files.save("kept", u"keypad.secret"_s).ok);
        QCOMPARE(loadOrCreateSharedSecret(store).secret, QByteArray("kept"));
        files.remove(u"keypad.secret"_s);
    }

    // Last, since it occupies the bus for good: gnome-keyring's Secret
    // Service, unlocked with a password of the test's own.
    void keepsSecretsInTheRealSecretService()
    {
        if (QStandardPaths::findExecutable(u"gnome-keyring-daemon"_s).isEmpty() ||
            QStandardPaths::findExecutable(u"secret-tool"_s).isEmpty())
            QFAIL("gnome-keyring and secret-tool are needed (scripts/setup installs them)");
        m_keyring.start(u"gnome-keyring-daemon"_s,
                        {u"--foreground"_s, u"--unlock"_s, u"--components=secrets"_s});
        QVERIFY(m_keyring.waitForStarted());
        m_keyring.write("keyring password of the test");
        m_keyring.closeWriteChannel();
        QTRY_VERIFY_WITH_TIMEOUT(LinuxSecretStore::secretServiceAnswers(), 20000);

        LogCapture log;
        LinuxSecretStore store;
        const QString account = u"keypad.secret"_s;
        QCOMPARE(store.load(account).status, Status::missing);

        QByteArray secret;
        for (int i = 0; i < 32; ++i)
            secret.append(char(i * 7));
        QVERIFY(store.save(secret, account).ok);
        QCOMPARE(store.load(account).value, secret);
        QCOMPARE(lookUpWithSecretTool(account), secret);

        // Saving again replaces the value instead of adding a second item.
        const QByteArray next(32, '\xee');
        QVERIFY(store.save(next, account).ok);
        const SecretStore::Loaded loaded = store.load(account);
        QCOMPARE(loaded.status, Status::found);
        QCOMPARE(loaded.value, next);
        QCOMPARE(lookUpWithSecretTool(account), next);
        QCOMPARE(loadOrCreateSharedSecret(store).secret, next);

        // Other accounts are apart, and nothing went to the fallback files.
        QCOMPARE(store.load(u"other.account"_s).status, Status::missing);
        QVERIFY(!QFile::exists(LinuxSecretStore::defaultFallbackFolder() + u'/' + account));

        store.remove(account);
        QCOMPARE(store.load(account).status, Status::missing);
        QVERIFY(lookUpWithSecretTool(account).isEmpty());
        QVERIFY(!log.mentions(QString::fromLatin1(secret.toHex())));
        QVERIFY(log.texts(u"vostrel.server"_s).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestLinuxSecretStore)
#include "TestLinuxSecretStore.moc"
