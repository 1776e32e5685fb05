// The real program, started in a temporary HOME without a display, a session
// bus or a system bus, and reached only through openssl s_client as a device:
// pairing with the printed code, a session, edits and pictures, and a clean end
// on SIGTERM.

#include "server/FrameReader.h"
#include "server/KeypadMessage.h"
#include "server/LinkSecurity.h"
#include "support/OpensslClient.h"
#include "support/TestEnvironment.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTest>
#include <QtEndian>

#include <memory>

#include <signal.h>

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
    std::unique_ptr<QProcess> m_program;
    QString m_output;
    quint16 m_port = 0;

    // Starts the program; waits until it serves (and, with --pair, shows a code).
    bool start(const QStringList& arguments)
    {
        m_output.clear();
        m_port = 0;
        m_program = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name :
             {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"})
            environment.remove(QString::fromLatin1(name));
        const QString nowhere = m_home->path() + u"/nowhere"_s;
        environment.insert(u"DBUS_SYSTEM_BUS_ADDRESS"_s, u"unix:path="_s + nowhere);
        environment.insert(u"USBMUXD_SOCKET_ADDRESS"_s, u"UNIX:"_s + nowhere);
        m_program->setProcessEnvironment(environment);
        m_program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(
            m_program.get(), &QProcess::readyReadStandardOutput, m_program.get(),
            [this] { m_output += QString::fromUtf8(m_program->readAllStandardOutput()); });
        m_program->start(QStringLiteral(VOSTREL_PATH), arguments);
        if (!m_program->waitForStarted())
            return false;
        const bool pairing = arguments.contains(u"--pair"_s);
        if (!QTest::qWaitFor(
                [&] {
                    return m_output.contains(u"Serving devices on port"_s) &&
                           (!pairing || m_output.contains(u"Pairing code"_s));
                },
                20000))
            return false;
        m_port = quint16(QRegularExpression(u"Serving devices on port (\\d+)"_s)
                             .match(m_output)
                             .captured(1)
                             .toUInt());
        return m_port != 0;
    }

    // SIGTERM, then the exit code.
    int stop()
    {
        ::kill(pid_t(m_program->processId()), SIGTERM);
        if (!m_program->waitForFinished(20000))
            return -1;
        return m_program->exitStatus() == QProcess::NormalExit ? m_program->exitCode() : -2;
    }

private Q_SLOTS:
    void initTestCase() { m_home = std::make_unique<TemporaryHome>(); }

    void cleanup()
    {
        if (m_program && m_program->state() != QProcess::NotRunning) {
            m_program->kill();
            m_program->waitForFinished();
        }
    }

    void pairsAndServesADevice()
    {
        QVERIFY2(start({u"--pair"_s}), qPrintable(m_output));
        const QRegularExpressionMatch pairing =
            QRegularExpression(u"Pairing code (\\d{6}) \\(port (\\d+)\\)"_s).match(m_output);
        QVERIFY(pairing.hasMatch());

        // Pairing: the key comes from the code; the answer is the shared secret.
        QByteArray secret;
        {
            OpensslDevice pairer;
            QVERIFY(pairer.start(quint16(pairing.captured(2).toUInt()),
                                 derivePairingKey(pairing.captured(1))));
            pairer.send(hello(u"Test Phone"_s));
            QVERIFY(pairer.waitFor(1));
            const auto* granted = pairer.messages.constFirst().get<KeypadMessage::PairingGranted>();
            QVERIFY(granted);
            secret = granted->grant.secret;
            QCOMPARE(secret.size(), 32);
            QTRY_VERIFY(m_output.contains(u"Paired with \u201CTest Phone\u201D."_s));
        }

        OpensslDevice device;
        QVERIFY(device.start(m_port, secret));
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
        QVERIFY(device.waitFor(seen + 2));
        QCOMPARE(device.kinds(seen), (QStringList{u"icon"_s, u"pong"_s}));
        QCOMPARE(device.messages.at(seen).get<KeypadMessage::Icon>()->png, png);
        QVERIFY(QFile::exists(m_home->vostrelData() + u"/Images/"_s + id.mid(6) + u".png"_s));

        // Choosing a profile answers with the list.
        seen = device.messages.size();
        device.send(KeypadMessage::SelectProfile{ProfileChoice::DefaultProfile{}});
        QVERIFY(device.waitFor(seen + 2));
        QCOMPARE(device.kinds(seen).mid(0, 2), (QStringList{u"profileList"_s, u"profileList"_s}));

        QCOMPARE(stop(), 0);
        // What it saved reads back whole.
        QVERIFY(!QJsonDocument::fromJson(library()).isNull());
    }

    // The next start is the same computer to devices: same identifier, same secret.
    void keepsItsIdentityAcrossRuns()
    {
        QVERIFY2(start({u"--pair"_s}), qPrintable(m_output));
        const QRegularExpressionMatch pairing =
            QRegularExpression(u"Pairing code (\\d{6}) \\(port (\\d+)\\)"_s).match(m_output);
        OpensslDevice pairer;
        QVERIFY(pairer.start(quint16(pairing.captured(2).toUInt()),
                             derivePairingKey(pairing.captured(1))));
        pairer.send(hello(u"Tablet"_s));
        QVERIFY(pairer.waitFor(1));
        const PairingGrant grant =
            pairer.messages.constFirst().get<KeypadMessage::PairingGranted>()->grant;
        QCOMPARE(stop(), 0);

        QVERIFY2(start({}), qPrintable(m_output));
        QVERIFY(!m_output.contains(u"Pairing code"_s));
        OpensslDevice device;
        QVERIFY(device.start(m_port, grant.secret));
        device.send(hello(u"Tablet"_s));
        QVERIFY(device.waitFor(1));
        QCOMPARE(device.messages.constFirst().get<KeypadMessage::Welcome>()->welcome.macID,
                 grant.macID);
        QCOMPARE(stop(), 0);
    }
};

QTEST_GUILESS_MAIN(TestVostrelProgram)
#include "TestVostrelProgram.moc"
