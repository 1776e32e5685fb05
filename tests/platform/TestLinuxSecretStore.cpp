#include "platform/DataLocation.h"
#include "platform/linux/LinuxSecretStore.h"
#include "server/LinkSecurity.h"
#include "support/LogCapture.h"
#include "support/PrivateBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace vostrel;
using namespace vostrel::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using Status = SecretStore::Loaded::Status;

int mode(const QString& path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

} // namespace

// The real store on a private session bus of the test's own, with no Secret
// Service installed: the case of a machine without a keyring.
class TestLinuxSecretStore : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    PrivateBus m_bus{QStringLiteral("session")};

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("HOME", QFile::encodeName(m_home.path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.path() + u"/data"_s));

        // A bus that knows no services: nothing can be started on it.
        QVERIFY2(m_bus.start(), qPrintable(m_bus.error()));
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address());
        QVERIFY(QDBusConnection::sessionBus().isConnected());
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
        QCOMPARE(mode(m_home.path() + u"/data"_s), 0700);
        QCOMPARE(mode(m_home.path() + u"/data/Vostrel"_s), 0700);
        QCOMPARE(mode(folder), 0700);
        QCOMPARE(mode(folder + u"/keypad.secret"_s), 0600);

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
};

QTEST_GUILESS_MAIN(TestLinuxSecretStore)
#include "TestLinuxSecretStore.moc"
