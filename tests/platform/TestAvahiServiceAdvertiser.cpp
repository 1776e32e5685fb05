// Announces services through a real avahi-daemon on the loopback interface,
// reached over a private system bus the test starts, and reads them back with
// avahi-browse.

#include "platform/linux/AvahiServiceAdvertiser.h"
#include "support/AvahiDaemon.h"
#include "support/LogCapture.h"
#include "support/PrivateBus.h"

#include <QTest>
#include <QUuid>

#include <memory>

using namespace vostrel;
using namespace vostrel::test;
using namespace Qt::StringLiterals;

namespace {

// A name no other test uses.
QString uniqueName(const QString& base)
{
    // Id128 yields 32 hex digits without braces, and the first eight follow the base after a
    // space.
    return base + u' ' + QUuid::createUuid().toString(QUuid::Id128).left(8);
}

} // namespace

// All tests share one private system bus and one avahi-daemon, started in initTestCase and stopped
// in cleanupTestCase.
class TestAvahiServiceAdvertiser : public QObject
{
    Q_OBJECT

    std::unique_ptr<PrivateBus> m_bus;
    std::unique_ptr<AvahiDaemon> m_avahi;
    // Counts connections made so far, so each one gets its own name on the bus.
    int m_connections = 0;

    // The counter is raised before use, so names run advertiser-1, advertiser-2 and so on.
    QDBusConnection connect() { return m_bus->connect(u"advertiser-%1"_s.arg(++m_connections)); }

private Q_SLOTS:
    void initTestCase()
    {
        m_bus = std::make_unique<PrivateBus>(u"system"_s);
        QVERIFY2(m_bus->start(), qPrintable(m_bus->error()));
        m_avahi = std::make_unique<AvahiDaemon>(m_bus->address());
        QVERIFY2(m_avahi->start(), qPrintable(m_avahi->error()));
    }

    void cleanupTestCase()
    {
        // The daemon is stopped before the bus it is connected to.
        m_avahi.reset();
        m_bus.reset();
    }

    // A DNS-SD instance name may take at most 63 bytes of UTF-8, and longer names are cut at a
    // character boundary.
    void instanceNamesFitDnsSd_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("short") << u"Studio"_s << u"Studio"_s;
        QTest::newRow("63 bytes") << QString(63, u'a') << QString(63, u'a');
        // 64 one-byte characters lose one to fit in 63 bytes.
        QTest::newRow("64 bytes") << QString(64, u'a') << QString(63, u'a');
        // Two-byte characters are never split: 31 of them fit, not 31.5.
        QTest::newRow("two-byte") << QString(40, u'\u00E9') << QString(31, u'\u00E9');
        // A character outside the BMP (4 bytes) is kept or dropped whole.
        QTest::newRow("surrogates") << (QString(60, u'a') + u"\U0001F600"_s) << QString(60, u'a');
    }

    void instanceNamesFitDnsSd()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(AvahiServiceAdvertiser::instanceName(name), expected);
        // Checks the byte bound directly, apart from the expected string.
        QVERIFY(AvahiServiceAdvertiser::instanceName(name).toUtf8().size() <= 63);
    }

    void announcesAndWithdraws_data()
    {
        QTest::addColumn<QString>("type");
        QTest::newRow("main") << u"_vostrel._tcp"_s;
        QTest::newRow("pairing") << u"_vostrelpair._tcp"_s;
    }

    void announcesAndWithdraws()
    {
        QFETCH(QString, type);
        AvahiServiceAdvertiser advertiser(connect());
        const QString name = uniqueName(u"Studio"_s);
        const QByteArray mid = QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toUpper();
        // The returned handle keeps the service announced, and destroying it withdraws the
        // announcement.
        auto ad = advertiser.advertise({name, type, 4242, {{"mid", mid}}});

        const auto found = m_avahi->waitFor(type, name);
        QVERIFY(found);
        QCOMPARE(found->type, type);
        QCOMPARE(found->port, 4242);
        // avahi-browse prints each TXT entry as a quoted key=value string.
        QCOMPARE(found->txt, u"\"mid=%1\""_s.arg(QString::fromLatin1(mid)));

        ad.reset();
        // After the handle is reset, the service must no longer be found.
        QVERIFY(!m_avahi->waitFor(type, name, false));
    }

    // Two announcers of one name: the second takes Avahi's next name.
    void renamesOnClash()
    {
        AvahiServiceAdvertiser first(connect());
        AvahiServiceAdvertiser second(connect());
        const QString name = uniqueName(u"Desk"_s);
        auto a = first.advertise({name, u"_vostrel._tcp"_s, 5001, {{"mid", "A"}}});
        QVERIFY(m_avahi->waitFor(u"_vostrel._tcp"_s, name));
        auto b = second.advertise({name, u"_vostrel._tcp"_s, 5002, {{"mid", "B"}}});
        // Avahi gives the clashing service an alternative name made by appending " #2".
        const auto renamed = m_avahi->waitFor(u"_vostrel._tcp"_s, name + u" #2"_s);
        QVERIFY(renamed);
        QCOMPARE(renamed->port, 5002);
        // The first announcer keeps the plain name and its own port.
        QCOMPARE(m_avahi->waitFor(u"_vostrel._tcp"_s, name)->port, 5001);
    }

    // No daemon on the bus: one error however many services, and the
    // announcement follows when a daemon appears.
    void waitsForAMissingDaemon()
    {
        PrivateBus bus(u"empty"_s);
        QVERIFY2(bus.start(), qPrintable(bus.error()));
        LogCapture log;
        AvahiServiceAdvertiser advertiser(bus.connect(u"advertiser"_s));
        const QString name = uniqueName(u"Late"_s);
        auto main = advertiser.advertise({name, u"_vostrel._tcp"_s, 6001, {{"mid", "L"}}});
        auto pairing = advertiser.advertise({name, u"_vostrelpair._tcp"_s, 6002, {{"mid", "L"}}});
        // QTRY_COMPARE runs the event loop until the vostrel.server category has logged exactly
        // one line.
        QTRY_COMPARE(log.texts(u"vostrel.server"_s).size(), 1);
        QVERIFY(log.texts(u"vostrel.server"_s).constFirst().startsWith(u"Advertising unavailable"));
        // Lets pending events run, so that a late second error would show up in the next check.
        QCoreApplication::processEvents();
        QCOMPARE(log.texts(u"vostrel.server"_s).size(), 1);

        // A daemon started later on the same bus receives both services without advertise being
        // called again.
        AvahiDaemon late(bus.address());
        QVERIFY2(late.start(), qPrintable(late.error()));
        QCOMPARE(late.waitFor(u"_vostrel._tcp"_s, name)->port, 6001);
        QCOMPARE(late.waitFor(u"_vostrelpair._tcp"_s, name)->port, 6002);
    }

    void runsOnWithoutABus()
    {
        LogCapture log;
        // The socket path does not exist, so the connection never reaches a bus.
        AvahiServiceAdvertiser advertiser(QDBusConnection::connectToBus(
            u"unix:path=/nonexistent/vostrel-test-bus"_s, u"no-bus"_s));
        auto a = advertiser.advertise({u"Nowhere"_s, u"_vostrel._tcp"_s, 1, {}});
        auto b = advertiser.advertise({u"Nowhere"_s, u"_vostrelpair._tcp"_s, 2, {}});
        // Checked at once, with no wait: the single error is logged by the time the advertise
        // calls return.
        QCOMPARE(log.texts(u"vostrel.server"_s).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestAvahiServiceAdvertiser)
#include "TestAvahiServiceAdvertiser.moc"
