// The real program, started in a temporary HOME without a display, a session
// bus or a system bus, and reached only through openssl s_client as a device:
// pairing with the printed code, a session, edits and pictures, and a clean end
// on SIGTERM. Then on an X server of the test's own without a tray, used as a
// person would through its accessible names over AT-SPI: the panel is there
// from the start, pairs, opens the editor and quits.

#include "server/FrameReader.h"
#include "server/KeypadMessage.h"
#include "server/LinkSecurity.h"
#include "support/AvahiDaemon.h"
#include "support/OpensslClient.h"
#include "support/PrivateBus.h"
#include "support/RunningProgram.h"
#include "support/TestEnvironment.h"
#include "support/XvfbServer.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSysInfo>
#include <QTest>
#include <QtEndian>

#include <memory>

using namespace vostrel;
using namespace vostrel::test;
using namespace Qt::StringLiterals;

namespace {

// openssl s_client as a device: frames in through its standard input, out
// through its standard output.
class OpensslDevice
{
public:
    bool start(quint16 port, const QByteArray& key)
    {
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { read(); });
        return startOpensslClient(m_process, port, key);
    }

    ~OpensslDevice()
    {
        m_process.kill();
        m_process.waitForFinished();
    }

    void send(const KeypadMessage& message) { m_process.write(encodeFrame(message.encode())); }

    // Waits until `count` messages arrived in all.
    bool waitFor(qsizetype count, int timeoutMs = 10000)
    {
        return QTest::qWaitFor([&] { return messages.size() >= count; }, timeoutMs);
    }

    QStringList kinds(qsizetype from = 0) const
    {
        QStringList out;
        for (qsizetype i = from; i < messages.size(); ++i)
            out.append(rawValue(messages.at(i).kind()));
        return out;
    }

    QList<KeypadMessage> messages;

private:
    void read()
    {
        m_buffer += m_process.readAllStandardOutput();
        while (m_buffer.size() >= 4) {
            const quint32 length = qFromBigEndian<quint32>(m_buffer.constData());
            if (m_buffer.size() < 4 + qsizetype(length))
                return;
            messages.append(KeypadMessage::decode(m_buffer.mid(4, length)));
            m_buffer.remove(0, 4 + length);
        }
    }

    QProcess m_process;
    QByteArray m_buffer;
};

KeypadMessage hello(const QString& name)
{
    return KeypadMessage::Hello{{2, u"device-1"_s, name}};
}

} // namespace

class TestVostrelProgram : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<RunningProgram> m_program;

    bool start(const QStringList& arguments)
    {
        m_program = std::make_unique<RunningProgram>(QStringLiteral(VOSTREL_PATH), m_home->path());
        return m_program->start(arguments);
    }

private Q_SLOTS:
    void initTestCase() { m_home = std::make_unique<TemporaryHome>(); }

    void cleanup() { m_program.reset(); }

    void pairsAndServesADevice()
    {
        QVERIFY2(start({u"--pair"_s}), qPrintable(m_program->output()));

        // Pairing: the key comes from the code; the answer is the shared secret.
        QByteArray secret;
        {
            OpensslDevice pairer;
            QVERIFY(pairer.start(m_program->pairingPort(), m_program->pairingKey()));
            pairer.send(hello(u"Test Phone"_s));
            QVERIFY(pairer.waitFor(1));
            const auto* granted = pairer.messages.constFirst().get<KeypadMessage::PairingGranted>();
            QVERIFY(granted);
            secret = granted->grant.secret;
            QCOMPARE(secret.size(), 32);
            QTRY_VERIFY(m_program->output().contains(u"Paired with \u201CTest Phone\u201D."_s));
        }

        OpensslDevice device;
        QVERIFY(device.start(m_program->port(), secret));
        device.send(hello(u"Test Phone"_s));
        QVERIFY(device.waitFor(5));
        QCOMPARE(device.kinds(), (QStringList{u"welcome"_s, u"profile"_s, u"profileList"_s,
                                              u"buttonStates"_s, u"live"_s}));
        const MacWelcome welcome = device.messages.at(0).get<KeypadMessage::Welcome>()->welcome;
        QCOMPARE(welcome.macName, QSysInfo::machineHostName());
        KeypadProfile profile = device.messages.at(1).get<KeypadMessage::Profile>()->profile;

        // A key press runs its action and answers: the default profile's key
        // that opens the Media folder (the device turns the page itself).
        QUuid folderKey;
        for (const KeypadButton& key : profile.pages.constFirst().buttons) {
            if (key.action.get<KeypadAction::OpenFolder>())
                folderKey = key.id;
        }
        QVERIFY(!folderKey.isNull());
        qsizetype seen = device.messages.size();
        device.send(KeypadMessage::Trigger{folderKey});
        QVERIFY(device.waitFor(seen + 1));
        const ActionResult result = device.messages.at(seen).get<KeypadMessage::Result>()->result;
        QCOMPARE(result.buttonID, folderKey);
        QVERIFY(result.success);

        // An edit from the device is kept on disk and echoed.
        device.send(KeypadMessage::Ping{});
        QVERIFY(QTest::qWaitFor([&] { return device.kinds(seen).contains(u"pong"_s); }, 10000));
        seen = device.messages.size();
        profile.name = u"Edited on the phone"_s;
        device.send(KeypadMessage::UpdateProfile{profile});
        QVERIFY(device.waitFor(seen + 1));
        QCOMPARE(device.messages.at(seen).get<KeypadMessage::Profile>()->profile.name,
                 u"Edited on the phone"_s);
        const auto library = [this] {
            QFile file(m_home->vostrelData() + u"/profiles.json"_s);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        QTRY_VERIFY(library().contains("Edited on the phone"));

        // A picture from the device is stored and served back.
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(Qt::green);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        const QString id =
            u"image:"_s +
            QString::fromLatin1(
                QCryptographicHash::hash(png, QCryptographicHash::Sha256).left(16).toHex());
        device.send(KeypadMessage::StoreImage{id, png});
        seen = device.messages.size();
        device.send(KeypadMessage::RequestIcons{{id}});
        device.send(KeypadMessage::Ping{});
        QVERIFY(QTest::qWaitFor([&] { return device.kinds(seen).contains(u"pong"_s); }, 10000));
        // What the edit above brought about (key states, the profile list) may
        // be pushed in between.
        QStringList answers = device.kinds(seen);
        answers.removeIf([](const QString& kind) { return kind != u"icon" && kind != u"pong"; });
        QCOMPARE(answers, (QStringList{u"icon"_s, u"pong"_s}));
        const qsizetype icon = seen + device.kinds(seen).indexOf(u"icon"_s);
        QCOMPARE(device.messages.at(icon).get<KeypadMessage::Icon>()->png, png);
        QVERIFY(QFile::exists(m_home->vostrelData() + u"/Images/"_s + id.mid(6) + u".png"_s));

        // Choosing a profile answers with the list.
        seen = device.messages.size();
        device.send(KeypadMessage::SelectProfile{ProfileChoice::DefaultProfile{}});
        QVERIFY(device.waitFor(seen + 2));
        QCOMPARE(device.kinds(seen).mid(0, 2), (QStringList{u"profileList"_s, u"profileList"_s}));

        QCOMPARE(m_program->stop(), 0);
        // What it saved reads back whole.
        QVERIFY(!QJsonDocument::fromJson(library()).isNull());
    }

    // Devices find it through Avahi: the main service all along, the pairing
    // service while the window is open, both naming this computer.
    void announcesItselfThroughAvahi()
    {
        PrivateBus bus(u"system"_s);
        QVERIFY2(bus.start(), qPrintable(bus.error()));
        AvahiDaemon avahi(bus.address());
        QVERIFY2(avahi.start(), qPrintable(avahi.error()));
        m_program = std::make_unique<RunningProgram>(QStringLiteral(VOSTREL_PATH), m_home->path());
        m_program->setSystemBus(bus.address());
        QVERIFY2(m_program->start({u"--pair"_s}), qPrintable(m_program->output()));

        const QString name = QSysInfo::machineHostName();
        const auto main = avahi.waitFor(u"_vostrel._tcp"_s, name);
        QVERIFY(main);
        QCOMPARE(main->port, m_program->port());
        const auto pairing = avahi.waitFor(u"_vostrelpair._tcp"_s, name);
        QVERIFY(pairing);
        QCOMPARE(pairing->port, m_program->pairingPort());
        QCOMPARE(pairing->txt, main->txt);
        const QSettings settings(m_home->path() + u"/config/Vostrel/Vostrel.conf"_s,
                                 QSettings::IniFormat);
        QCOMPARE(main->txt, u"\"mid=%1\""_s.arg(settings.value(u"macID"_s).toString()));

        QCOMPARE(m_program->stop(), 0);
        QVERIFY(!avahi.waitFor(u"_vostrel._tcp"_s, name, false));
    }

    // The next start is the same computer to devices: same identifier, same secret.
    void keepsItsIdentityAcrossRuns()
    {
        QVERIFY2(start({u"--pair"_s}), qPrintable(m_program->output()));
        OpensslDevice pairer;
        QVERIFY(pairer.start(m_program->pairingPort(), m_program->pairingKey()));
        pairer.send(hello(u"Tablet"_s));
        QVERIFY(pairer.waitFor(1));
        const PairingGrant grant =
            pairer.messages.constFirst().get<KeypadMessage::PairingGranted>()->grant;
        QCOMPARE(m_program->stop(), 0);

        QVERIFY2(start({}), qPrintable(m_program->output()));
        QVERIFY(!m_program->output().contains(u"Pairing code"_s));
        OpensslDevice device;
        QVERIFY(device.start(m_program->port(), grant.secret));
        device.send(hello(u"Tablet"_s));
        QVERIFY(device.waitFor(1));
        QCOMPARE(device.messages.constFirst().get<KeypadMessage::Welcome>()->welcome.macID,
                 grant.macID);
        QCOMPARE(m_program->stop(), 0);
    }

    // Without a tray the panel is a window from the start; "Pair Device…"
    // shows the code the server opened its pairing window with, "Open
    // Editor…" the editor window, and "Quit" ends the program, as SIGTERM
    // does, windows open or not.
    void usedThroughItsPanelWithoutATray_data()
    {
        QTest::addColumn<bool>("signal");
        QTest::newRow("Quit") << false;
        QTest::newRow("SIGTERM") << true;
    }

    void usedThroughItsPanelWithoutATray()
    {
        QFETCH(bool, signal);
        const QString driver = QStringLiteral(DESKTOP_DRIVER);
        const QString launcher = u"/usr/libexec/at-spi-bus-launcher"_s;
        if (!QFile::exists(launcher) ||
            QProcess::execute(u"/usr/bin/python3"_s, {u"-c"_s, u"import pyatspi"_s}) != 0)
            QSKIP("AT-SPI is needed: at-spi2-core and python3-pyatspi (scripts/setup)");
        XvfbServer x;
        QVERIFY2(x.start(), qPrintable(x.error()));
        PrivateBus bus(u"program-ui"_s);
        QVERIFY2(bus.start(), qPrintable(bus.error()));
        QProcessEnvironment desktop = QProcessEnvironment::systemEnvironment();
        desktop.insert(u"DISPLAY"_s, x.display());
        desktop.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, QString::fromUtf8(bus.address()));
        QProcess accessibility;
        accessibility.setProcessEnvironment(desktop);
        accessibility.start(launcher, {u"--launch-immediately"_s});
        QVERIFY(accessibility.waitForStarted());
        const auto stopAccessibility = qScopeGuard([&] {
            accessibility.kill();
            accessibility.waitForFinished();
        });
        const auto drive = [&](const QStringList& arguments) {
            QProcess process;
            process.setProcessEnvironment(desktop);
            process.start(driver, arguments);
            if (!process.waitForFinished(60000) || process.exitCode() != 0) {
                qWarning() << process.readAllStandardError();
                return false;
            }
            return true;
        };

        m_program = std::make_unique<RunningProgram>(QStringLiteral(VOSTREL_PATH), m_home->path());
        m_program->setEnvironment(u"DISPLAY"_s, x.display());
        m_program->setEnvironment(u"DBUS_SESSION_BUS_ADDRESS"_s, QString::fromUtf8(bus.address()));
        m_program->setEnvironment(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s, u"1"_s);
        QVERIFY2(m_program->start(), qPrintable(m_program->output()));

        QVERIFY(drive({u"wait"_s, u"label"_s, u"No device connected"_s}));
        QVERIFY(drive({u"press"_s, u"Pair Device…"_s}));
        QTRY_VERIFY(m_program->output().contains(u"Pairing code"_s));
        const QString code =
            QRegularExpression(u"Pairing code (\\d{6})"_s).match(m_program->output()).captured(1);
        QCOMPARE(code.size(), 6);
        const QString formatted = code.left(3) + u' ' + code.right(3);
        // The code is shown as two groups of three digits.
        QVERIFY(drive({u"wait"_s, u"label"_s, formatted}));
        QVERIFY(drive({u"press"_s, u"Cancel pairing"_s}));
        QVERIFY(drive({u"wait"_s, u"push button"_s, u"Pair Device…"_s}));

        QVERIFY(drive({u"press"_s, u"Open Editor…"_s}));
        QVERIFY(drive({u"wait"_s, u"frame"_s, u"Vostrel Editor"_s}));

        if (signal) {
            QCOMPARE(m_program->stop(), 0);
        } else {
            QVERIFY(drive({u"press"_s, u"Quit Vostrel"_s}));
            QCOMPARE(m_program->waitForExit(20000), 0);
        }
    }
};

QTEST_GUILESS_MAIN(TestVostrelProgram)
#include "TestVostrelProgram.moc"
