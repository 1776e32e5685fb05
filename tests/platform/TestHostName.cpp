// The computer's name from systemd-hostnamed, played by a small service on a
// private system bus the test starts, and the host name when it has none.

#include "platform/HostName.h"
#include "support/PrivateBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QSysInfo>
#include <QTest>
#include <QThread>

#include <memory>

using namespace vostrel;
using namespace vostrel::test;
using namespace Qt::StringLiterals;

namespace {

// The bus name the fake claims, which is also the interface name that Get must be asked about.
const QString hostnamedService = u"org.freedesktop.hostname1"_s;

// Answers Get(org.freedesktop.hostname1, PrettyHostname) and nothing else.
class FakeHostnamed final : public QDBusVirtualObject
{
public:
    // Runs on the test thread while handleMessage may run on the service thread, so the name is
    // guarded by the mutex.
    void setPrettyName(const QString& name)
    {
        QMutexLocker lock(&m_mutex);
        m_pretty = name;
    }

    // No introspection data is given, because handleMessage answers only that one Get call.
    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // Any other call returns false, so the message counts as unhandled.
        if (message.interface() != u"org.freedesktop.DBus.Properties" ||
            message.member() != u"Get" ||
            message.arguments() != QVariantList{hostnamedService, u"PrettyHostname"_s})
            return false;
        QMutexLocker lock(&m_mutex);
        // The name is wrapped in a variant, which is the form Properties.Get returns a property
        // in.
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(m_pretty))));
        return true;
    }

private:
    QMutex m_mutex;
    QString m_pretty;
};

} // namespace

class TestHostName : public QObject
{
    Q_OBJECT

    std::unique_ptr<PrivateBus> m_bus;
    // The service answers from a thread of its own: the name is asked for
    // with a blocking call on the main thread.
    QThread m_serviceThread;
    // Moved to m_serviceThread on first use; cleanupTestCase stops that thread before the members
    // are destroyed.
    FakeHostnamed m_hostnamed;

private Q_SLOTS:
    void initTestCase()
    {
        m_bus = std::make_unique<PrivateBus>(u"system"_s);
        QVERIFY2(m_bus->start(), qPrintable(m_bus->error()));
        // Has to be set before the first systemBus() call in the tests, so that the system bus is
        // the private one.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_bus->address());
        // The fallback rows compare against the machine host name, so it must not be empty.
        QVERIFY(!QSysInfo::machineHostName().isEmpty());
    }

    void cleanupTestCase()
    {
        m_serviceThread.quit();
        m_serviceThread.wait();
    }

    void withoutHostnamedTheHostName()
    {
        QVERIFY(QDBusConnection::systemBus().isConnected());
        // With no one holding the hostnamed name on the bus, the host name is the answer.
        QCOMPARE(hostDisplayName(), QSysInfo::machineHostName());
    }

    void prettyNameFirst_data()
    {
        QTest::addColumn<QString>("pretty");
        QTest::addColumn<QString>("expected");
        QTest::newRow("pretty") << u"Ann\u2019s Studio"_s << u"Ann\u2019s Studio"_s;
        QTest::newRow("trimmed") << u"  Desk  "_s << u"Desk"_s;
        // Empty and whitespace-only pretty names fall back to the host name.
        QTest::newRow("empty") << QString() << QSysInfo::machineHostName();
        QTest::newRow("blank") << u"   "_s << QSysInfo::machineHostName();
    }

    void prettyNameFirst()
    {
        QFETCH(QString, pretty);
        QFETCH(QString, expected);
        // The service starts once, on the first data row; later rows only change the name.
        if (!m_serviceThread.isRunning()) {
            m_hostnamed.moveToThread(&m_serviceThread);
            m_serviceThread.start();
            // A separate connection owns the service name, so the reply comes from a different
            // peer than the caller.
            QDBusConnection service = m_bus->connect(u"fake-hostnamed"_s);
            QVERIFY(service.registerVirtualObject(u"/org/freedesktop/hostname1"_s, &m_hostnamed));
            QVERIFY(service.registerService(hostnamedService));
            // Waits until the system bus connection that the test asks through sees the name as
            // registered.
            QTRY_VERIFY(
                QDBusConnection::systemBus().interface()->isServiceRegistered(hostnamedService));
        }
        m_hostnamed.setPrettyName(pretty);
        QCOMPARE(hostDisplayName(), expected);
    }
};

QTEST_GUILESS_MAIN(TestHostName)
#include "TestHostName.moc"
